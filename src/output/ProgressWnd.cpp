#include "output/ProgressWnd.h"
