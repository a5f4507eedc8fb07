#include "colour/RangeFrm.h"
