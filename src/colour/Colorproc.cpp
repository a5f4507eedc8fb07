#include "colour/Colorproc.h"
