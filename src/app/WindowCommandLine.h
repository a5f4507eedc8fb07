#pragma once
// The window program's command line: --help, --version and an optional picture
// to load at start (the desktop entry's "Open with" passes one).
#include <QString>
#include <QStringList>

struct WindowCommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  QString text;     // the help or version text, or the error message
  QString picture;  // empty when none is named
};

// The arguments decoded as the file system decodes names, so that a named file opens.
QStringList DecodedArguments(int argc, char** argv);

// `arguments` starts with the program's name, as argv does.
WindowCommandLine ParseWindowCommandLine(const QStringList& arguments);
