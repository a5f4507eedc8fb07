#pragma once
// The font of the program's windows: the desktop's default family at the 8 points
// the fixed layouts are drawn for.
#include <QFont>

QFont FormFont();

class QWidget;
class QString;

// A fixed-size form in that font, with its title and, when given, its object name.
void SetUpFixedForm(QWidget* form, const char* objectName, const QString& title, int width, int height);
