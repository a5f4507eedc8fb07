#include "output/ResultFile.h"
