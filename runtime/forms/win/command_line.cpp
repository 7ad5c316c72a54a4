/*
 * Goes over the whole command line once, only noting what it finds, and picks the answer after the
 * loop. Where an option stands among the others therefore doesn't decide the outcome, except that
 * a bare "--" turns all that follows into arguments. The wording helpers only build strings, and
 * nothing is printed here: the caller gets text and exit code back.
 */
#include "runtime/forms/win/command_line.h"

#include <vector>

#include "runtime/forms/exit_codes.h"

namespace runtime::forms::win {
namespace {

// The usage as Qt's QCommandLineParser words it for the Qt build, less the
// line about Qt's own options.
std::string usage(std::string_view name, std::string_view summary) {
  return "Usage: " + std::string(name) + " [options]\n" + std::string(summary) +
         ".\n\n"
         "Options:\n"
         "  -h, --help     Displays this help and exits.\n"
         "  -v, --version  Displays the version and exits.\n";
}

// The problem QCommandLineParser names for unknown options: one by its name,
// several in a list.
std::string unknown_options_problem(const std::vector<std::string>& names) {
  if (names.size() == 1) return "Unknown option '" + names.front() + "'.";
  std::string list;
  for (const std::string& option : names) {
    // The list is empty only before the first name, unless that name is itself empty, as "--=x"
    // gives.
    if (!list.empty()) list += ", ";
    list += option;
  }
  return "Unknown options: " + list + ".";
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv, std::string_view name,
                              std::string_view version, std::string_view summary) {
  bool help = false;
  bool version_asked = false;
  bool options_ended = false;
  std::vector<std::string> unknown;
  std::string value_problem;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A lone "-" counts as an argument, and the size test also keeps front() off an empty string.
    if (options_ended || argument.size() < 2 || argument.front() != '-') {
      arguments.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    const std::size_t dashes = argument.starts_with("--") ? 2 : 1;
    std::string_view option = argument.substr(dashes);
    // Counted from after the dashes: in "--help=x" equals is 4, option becomes "help", and dashes
    // + equals, 6, cuts the argument back to "--help" for the message.
    const std::size_t equals = option.find('=');
    const bool has_value = equals != std::string_view::npos;
    if (has_value) option = option.substr(0, equals);
    const bool is_help = option == "h" || option == "help";
    const bool is_version = option == "v" || option == "version";
    if (!is_help && !is_version) {
      // Kept without dashes or value, so "--foo=1" is named as foo; "-hv" is one unknown word, not
      // two options.
      unknown.emplace_back(option);
      continue;
    }
    // Neither option takes a value.
    if (has_value && value_problem.empty())
      value_problem =
          "Unexpected value after '" + std::string(argument.substr(0, dashes + equals)) + "'.";
    help = help || is_help;
    version_asked = version_asked || is_version;
  }

  CommandLine command_line;
  const std::string text = usage(name, summary);
  const auto refuse = [&](const std::string& problem) {
    command_line.answered = true;
    command_line.exit_code = usage_exit_code;
    command_line.text = std::string(name) + ": " + problem + "\n" + text;
    return command_line;
  };
  // Problems come before help and version: "--help extra" is refused.
  if (!unknown.empty()) return refuse(unknown_options_problem(unknown));
  if (!value_problem.empty()) return refuse(value_problem);
  if (!arguments.empty()) return refuse("Unexpected argument '" + arguments.front() + "'.");
  if (help || version_asked) {
    command_line.answered = true;
    // Help wins when both are asked for; exit_code keeps its 0.
    command_line.text = help ? text : std::string(name) + " " + std::string(version) + "\n";
  }
  return command_line;
}

}  // namespace runtime::forms::win
