#pragma once
#include "output/ImgToFileOpt.h"

class QWidget;

// Runs the transformations dialog on the options; takes its values over and returns
// true when it is closed with OK, leaves them unchanged and returns false otherwise.
bool Execute(zs::TImgToFileOpt& options, QWidget* parent);
