#pragma once
// The program's colours (0x00BBGGRR) as Qt's and back: the one conversion that the
// result pictures and the windows paint with.
#include <QColor>

#include "base/Color.h"

namespace zs {

inline QColor ToQColor(TColor colour) { return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour)); }

inline TColor FromQColor(const QColor& colour) {
  return MakeColor(colour.red(), colour.green(), colour.blue());
}

}  // namespace zs
