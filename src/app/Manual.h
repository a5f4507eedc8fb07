#pragma once
// Help -> "Manual": the README as installed with the package (or beside the build
// tree), rendered in a window of its own that stays open beside the main window.
#include <QString>

class QWidget;

// The README's path; empty when none is found. It is looked for only relative to
// the running program's folder: where the package installs the documentation
// (CMake's data folder, doc/zendrasolt), then the source tree as seen from the
// build tree's programs.
QString FindManual();

// Opens (or raises) the manual's window; false, and nothing shown, without one.
bool ShowManual(QWidget* parent);
