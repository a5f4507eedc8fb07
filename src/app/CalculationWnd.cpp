#include "app/CalculationWnd.h"
