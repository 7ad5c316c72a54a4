/*
 * Parses a copy of the arguments with a parser that knows the program's two options and Qt's, and
 * turns the outcome into a CommandLine. Nothing is printed and the process is not ended here; the
 * answer is only returned. Refusals are settled first, then help and version, and only a line that
 * passes both fills in the platform and the X display.
 */
#include "runtime/start/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include "runtime/forms/qt/qt_text.h"
#include "runtime/start/qt_facts.h"

namespace runtime::start {

using forms::from_utf8;
using forms::usage_exit_code;

CommandLine read_command_line(int argc, const char* const* argv, const std::string& name,
                              const std::string& version, const std::string& summary) {
  QCommandLineParser parser;
  // -style is Qt's option "style", not -s -t -y -l -e.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      from_utf8(summary) +
      QStringLiteral(".\nQt's own options, such as -style, -platform and -reverse, are passed "
                     "to Qt; see %1(1).")
          .arg(from_utf8(name)));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays this help and exits."));
  const QCommandLineOption version_option({QStringLiteral("v"), QStringLiteral("version")},
                                          QStringLiteral("Displays the version and exits."));
  parser.addOption(help);
  parser.addOption(version_option);
  // Qt's own options, which the application object takes (qt_facts.h).
  for (const qt_facts::Option& qt_option : qt_facts::options) {
    QCommandLineOption option(
        QString::fromLatin1(qt_option.name.data(), static_cast<qsizetype>(qt_option.name.size())));
    // A value name makes the parser take a value for the option: in "-platform xcb", xcb would
    // otherwise be left as a positional argument and refused below.
    if (!qt_option.value.empty())
      option.setValueName(QString::fromLatin1(qt_option.value.data(),
                                              static_cast<qsizetype>(qt_option.value.size())));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  QStringList arguments;
  // argv[0] must go in too, as parse() skips the first entry as the program's name.
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  // parse() only reports an error, where process() would print it and exit.
  const bool parsed = parser.parse(arguments);
  // Without an application object the parser cannot know the program's name.
  const QString usage =
      parser.helpText().replace(QStringLiteral("<executable_name>"), from_utf8(name));

  CommandLine command_line;
  const auto refuse = [&](const QString& problem) {
    command_line.answered = true;
    command_line.exit_code = usage_exit_code;
    command_line.text =
        (from_utf8(name) + QStringLiteral(": ") + problem + u'\n' + usage).toStdString();
    return command_line;
  };
  if (!parsed) return refuse(parser.errorText());
  if (!parser.positionalArguments().isEmpty())
    return refuse(
        QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
  // Errors come first, so "--help extra" is refused; with both options given, help wins. exit_code
  // keeps its 0.
  if (parser.isSet(help) || parser.isSet(version_option)) {
    command_line.answered = true;
    command_line.text = parser.isSet(help) ? usage.toStdString() : name + " " + version + "\n";
    return command_line;
  }
  // value() gives the last one where an option is repeated, and finds only options added above.
  command_line.platform = parser.value(QStringLiteral("platform")).toStdString();
  command_line.x_display = parser.value(QStringLiteral("display")).toStdString();
  return command_line;
}

}  // namespace runtime::start
