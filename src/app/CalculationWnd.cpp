#include "app/CalculationWnd.h"

// Placeholder until the run exists.
void CalculateField(CalculationHost&) {}
