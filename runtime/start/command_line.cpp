#include "runtime/start/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <array>

#include "runtime/forms/qt_text.h"

namespace runtime::forms {
namespace {

struct QtOption {
  const char* name;
  // What its value is, as the usage would name it; null for a switch.
  const char* value;
};

// The options that Qt reads from the command line, which the application
// object takes out of argv: this mirrors, for Qt 6.4 and 6.8, the argument
// loops of QGuiApplicationPrivate::init (-platform to -session, -reverse, and
// -display, -geometry, -title and -icon, which it keeps for the xcb
// platform), of QApplicationPrivate::process_cmdline (-style, -stylesheet,
// -widgetcount) and of the xcb platform (-name, -visual, -nograb, -dograb).
// Qt has no list of them to read before it starts, and --help must work
// without a display, so the list is kept here; the command-line test hands
// -platform, -display, -style and -reverse through to Qt on Debian 12 and
// 13, whose Qt is 6.4 and 6.8.
constexpr std::array qt_options{
    QtOption{"platform", "name[:options]"},
    QtOption{"platformpluginpath", "path"},
    QtOption{"platformtheme", "name"},
    QtOption{"plugin", "plugin"},
    QtOption{"qmljsdebugger", "options"},
    QtOption{"qwindowgeometry", "geometry"},
    QtOption{"qwindowicon", "icon"},
    QtOption{"qwindowtitle", "title"},
    QtOption{"session", "id"},
    QtOption{"reverse", nullptr},
    QtOption{"style", "style"},
    QtOption{"stylesheet", "file"},
    QtOption{"widgetcount", nullptr},
    QtOption{"display", "display"},
    QtOption{"geometry", "geometry"},
    QtOption{"title", "title"},
    QtOption{"icon", "icon"},
    QtOption{"name", "name"},
    QtOption{"visual", "id"},
    QtOption{"nograb", nullptr},
    QtOption{"dograb", nullptr},
};

}  // namespace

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
  for (const QtOption& qt_option : qt_options) {
    QCommandLineOption option(QString::fromLatin1(qt_option.name));
    if (qt_option.value != nullptr) option.setValueName(QString::fromLatin1(qt_option.value));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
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
  if (parser.isSet(help) || parser.isSet(version_option)) {
    command_line.answered = true;
    command_line.text = parser.isSet(help) ? usage.toStdString() : name + " " + version + "\n";
    return command_line;
  }
  command_line.platform = parser.value(QStringLiteral("platform")).toStdString();
  command_line.x_display = parser.value(QStringLiteral("display")).toStdString();
  return command_line;
}

}  // namespace runtime::forms
