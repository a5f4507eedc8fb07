#include "output/ImgToFileOpt.h"
