#include "output/ImgToFileFrm.h"
