#include "output/CalculationRun.h"
