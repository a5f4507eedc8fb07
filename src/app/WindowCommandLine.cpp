/*
 * Turns the process's arguments into a WindowCommandLine, which tells the caller whether to run,
 * show a text or report an error. The first matching case decides: parse error, help, version,
 * more than one picture, then a single picture.
 */
#include "app/WindowCommandLine.h"

#include <QCommandLineParser>
#include <QFile>

QStringList DecodedArguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
  return arguments;
}

WindowCommandLine ParseWindowCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Turns a colour-coded thickness map picture into a table of numbers.\n"
      "The set-up is kept in Zendrasolt.cfg in the current directory.");
  const QCommandLineOption help(QStringList{"h", "help"}, "Show this text.");
  const QCommandLineOption version("version", "Show the version.");
  parser.addOption(help);
  parser.addOption(version);
  parser.addPositionalArgument("picture", "The picture to load at start.", "[PICTURE]");

  WindowCommandLine line;
  // parse() only records an error, where process() would print it and end the program, so the
  // caller keeps control of both.
  if (!parser.parse(arguments)) {
    line.action = WindowCommandLine::Action::Error;
    line.text = parser.errorText();
  } else if (parser.isSet(help)) {
    line.action = WindowCommandLine::Action::Help;
    // The usage line names the program, not the path it was started by.
    QString text = parser.helpText();
    // The count passed to replace() is the position of the first newline, so only the usage line
    // changes and the newline itself stays.
    text.replace(0, text.indexOf('\n'), "Usage: zendrasolt [options] [PICTURE]");
    line.text = text;
  } else if (parser.isSet(version)) {
    line.action = WindowCommandLine::Action::Version;
    line.text = "zendrasolt " ZENDRASOLT_VERSION "\n";
  } else if (parser.positionalArguments().size() > 1) {
    line.action = WindowCommandLine::Action::Error;
    line.text = "only one picture can be loaded";
  } else if (!parser.positionalArguments().isEmpty()) {
    // With no argument at all, the action stays Run and the picture stays empty.
    line.picture = parser.positionalArguments().constFirst();
  }
  return line;
}
