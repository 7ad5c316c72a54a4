#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace runtime::forms {

// Writes "PROGRAM: LINE" on the standard error stream, the form of every
// line by which the program says why it cannot run, or runs without a part
// of the desktop.
void write_program_line(std::string_view program_name, std::string_view line);

// Bounds the program's start and words its failures, from its construction
// until finish(). The start goes through stages, each a wait on another
// process: the display server, the session bus. When a stage outlasts its
// limit, or Qt gives up with a fatal message during it, the watch writes the
// stage's line and ends the process with error_exit_code at once, as nothing
// can unwind Qt from inside a wait or an abort.
//
// Qt's other messages during the start are held back, and passed on as
// Qt would have written them when the start finishes, so that a refusal stays
// one line. After that, a message of Qt's that the connection to the display
// broke ends the run with the program's own line, where Qt would end it with
// its own English one.
//
// Once the event loop has ended, the watch can bound the shut-down as well:
// Qt 6.4's Wayland platform can deadlock as it closes its connection, its
// event thread waiting for a read that the main thread, waiting for that
// thread, never makes. The window is gone by then and the run's outcome
// known, so a shut-down that outlasts its limit ends the process with that
// outcome.
//
// Qt's messages go through one handler for the whole process, so there is
// one watch at a time.
class StartupWatch {
 public:
  struct Stage {
    // What the line says when the stage outlasts its limit, and when Qt gives
    // up during it.
    std::string not_answering;
    std::string failure;
    std::chrono::milliseconds limit;
  };

  explicit StartupWatch(std::string_view program_name);
  ~StartupWatch();
  StartupWatch(const StartupWatch&) = delete;
  StartupWatch& operator=(const StartupWatch&) = delete;

  // Ends the stage before, and starts stage with its limit counted from now.
  void enter(Stage stage);

  // The start is over: the held messages are passed on, and no stage is
  // watched any more.
  void finish();

  // The event loop has ended with exit_code: the shut-down is watched from
  // now, ten seconds at the most, and a hang ends the process with that code.
  void watch_shut_down(int exit_code);

  // The start ends in a refusal: the held messages are dropped, and so are
  // Qt's messages from now on but a fatal one, line is written as
  // write_program_line writes it, and error_exit_code returned.
  int refuse(std::string_view line);
};

}  // namespace runtime::forms
