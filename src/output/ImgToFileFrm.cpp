#include "output/ImgToFileFrm.h"

// Placeholder until the dialog exists.
bool Execute(zs::TImgToFileOpt&, QWidget*) { return false; }
