#pragma once
// The small pictures of the window's flat buttons, drawn at 16 x 16 pixels.
#include <QIcon>

QIcon ThickFrameGlyph();    // reduce the field past blank margins
QIcon CornerArrowsGlyph();  // the field to the whole picture
QIcon HammerWrenchGlyph();  // the output options
