#pragma once
// The font of the program's windows: the desktop's default family at the 8 points
// the fixed layouts are drawn for.
#include <QFont>

QFont FormFont();
