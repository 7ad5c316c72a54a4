/*
 * Gathers the command line and the environment into one Session. The command line is parsed first
 * and may set an answer; the language, platforms, displays, bus address and scale settings are
 * then filled in whatever it gave, so a refused command line still carries them. Some later steps
 * depend on values settled by earlier ones, so their order matters.
 */
#include "runtime/start/session.h"

#include <QCommandLineParser>
#include <cstdlib>

#include "runtime/forms/exit_codes.h"
#include "runtime/forms/qt/qt_text.h"
#include "runtime/start/desktop.h"
#include "runtime/start/qt_facts.h"

namespace runtime::start {
namespace {

using forms::from_utf8;

// Unset and empty both come back as an empty string; code below that must tell them apart calls
// getenv itself.
std::string environment(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : value;
}

// "1" and "yes" ask for it; "0", an empty value and an unset variable do not.
bool asks_fatal(const char* name) {
  bool is_number = false;
  const int count = qEnvironmentVariableIntValue(name, &is_number);
  return is_number ? count > 0 : !qEnvironmentVariableIsEmpty(name);
}

}  // namespace

Session read_session(int argc, const char* const* argv, std::string_view name,
                     std::string_view version, std::string_view summary) {
  Session session;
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
  parser.addOptions({help, version_option});
  // Declared so that the parser does not reject them as unknown. A value name makes the option
  // take the next argument: without it, the "xcb" of "-platform xcb" would count as positional and
  // be refused.
  const auto add_qt_option = [&parser](std::string_view option_name, const QString& value_name) {
    QCommandLineOption option(from_utf8(option_name), QString(), value_name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  };
  for (const std::string_view option_name : qt_facts::options_with_value)
    add_qt_option(option_name, QStringLiteral("value"));
  for (const std::string_view option_name : qt_facts::switches)
    add_qt_option(option_name, QString());

  // argv[0] goes in too, as the parser takes the first entry for the program's name and skips it.
  QStringList arguments;
  for (int i = 0; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  // parse only reports what it finds, where process would print and exit by itself.
  const bool parsed = parser.parse(arguments);
  // Without an application object the parser cannot know the program's name.
  const QString usage =
      parser.helpText().replace(QStringLiteral("<executable_name>"), from_utf8(name));
  // Only this sets an exit code; the help and version answers keep 0.
  const auto refuse = [&](const QString& problem) {
    session.exit_code = forms::usage_exit_code;
    session.answer =
        (from_utf8(name) + QStringLiteral(": ") + problem + u'\n' + usage).toStdString();
  };
  // Errors come before the answers, so "--help extra" is refused, and help wins where both it and
  // version are given.
  if (!parsed)
    refuse(parser.errorText());
  else if (!parser.positionalArguments().isEmpty())
    refuse(
        QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
  else if (parser.isSet(help))
    session.answer = usage.toStdString();
  else if (parser.isSet(version_option))
    session.answer = std::string(name) + " " + std::string(version) + "\n";

  // The messages locale as the C library picks it, an empty value passed
  // over. LANGUAGE only orders gettext's catalogues, of which there are none.
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (locale.empty()) locale = environment(variable);
  // "ru_RU.UTF-8", "ru.UTF-8" and plain "ru" all cut down to "ru"; "C" and an empty locale leave
  // English.
  if (locale.substr(0, locale.find_first_of("_.@")) == "ru") session.language = Language::russian;

  session.platform = parser.value(QStringLiteral("platform")).toStdString();
  if (session.platform.empty()) session.platform = environment(qt_facts::platform_variable);
  session.x_display = parser.value(QStringLiteral("display")).toStdString();
  if (session.x_display.empty()) session.x_display = environment("DISPLAY");
  session.wayland_display = environment("WAYLAND_DISPLAY");
  // "wayland:option;XCB" gives wayland, then xcb. An empty entry, or one of colons alone, has no
  // parts and adds nothing.
  for (const QString& entry : QString::fromStdString(session.platform).split(u';')) {
    const QStringList parts = entry.split(u':', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) session.platforms.push_back(parts.front().toLower().toStdString());
  }
  // Tests the text, not the list: a setting of ":" names nothing, yet still keeps the session's
  // platforms from being filled in.
  if (session.platform.empty()) {
    if (!session.wayland_display.empty() ||
        environment(qt_facts::wayland_session_variable) == "wayland")
      session.platforms.emplace_back("wayland");
    if (!session.x_display.empty()) session.platforms.emplace_back("xcb");
  }
  // The default must wait until the platforms are chosen, or wayland would be listed even where
  // WAYLAND_DISPLAY is unset.
  if (session.wayland_display.empty()) session.wayland_display = "wayland-0";
  const std::string runtime_directory = environment("XDG_RUNTIME_DIR");
  // front needs a name that is not empty, which the default ensures. With /run/user/1000 as the
  // directory, "wayland-0" gives /run/user/1000/wayland-0; with none, the socket stays empty.
  if (session.wayland_display.front() == '/')
    session.wayland_socket = session.wayland_display;
  else if (!runtime_directory.empty())
    session.wayland_socket = runtime_directory + "/" + session.wayland_display;
  session.bus_address =
      settled_session_bus_address(environment("DBUS_SESSION_BUS_ADDRESS"), runtime_directory);
  // A variable that is set but empty counts as well.
  session.announced = std::getenv("DESKTOP_STARTUP_ID") != nullptr ||
                      std::getenv("XDG_ACTIVATION_TOKEN") != nullptr;
  session.qt_messages_may_be_fatal =
      asks_fatal("QT_FATAL_WARNINGS") || asks_fatal("QT_FATAL_CRITICALS");
  // Listed in the table's order, not the environment's; a variable set to nothing still appears,
  // as "NAME=".
  for (const std::string_view scale_variable : qt_facts::scale_variables) {
    if (const char* value = std::getenv(std::string(scale_variable).c_str())) {
      if (!session.scale_settings.empty()) session.scale_settings += ' ';
      session.scale_settings.append(scale_variable).append("=").append(value);
    }
  }
  return session;
}

}  // namespace runtime::start
