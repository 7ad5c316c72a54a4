#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/start/session.h"
#include "runtime/start/waits.h"

namespace runtime::start {

// Watches a run where it depends on other processes, and words its failures
// in one line each: the start, until finish(); a lost display after it; a
// hung shut-down, from watch_shut_down().
//
// A start may take as long as its work takes: a first scan of thousands of
// fonts, a machine short of processors, the sanitizers' slow unwinding. It
// stalls only where none of the process's threads gets anywhere, spending no
// processor time and reading nothing, for stall_limit, while none of them is
// ready to run and no local process they wait on works on its answer (a
// display server short of processors answers late, but answers; a stopped
// or idle one is stuck, and so, as far as the watch can tell, is one in
// another namespace or across a network). Then the watch finds
// the party the threads are blocked on from their waits themselves (see
// waits.h), writes the line that names it, and ends the process with
// error_exit_code at once, as nothing can unwind Qt from inside a wait. The
// same stall so gives the same line, whatever the start was doing when it
// began. Where Qt gives up with a fatal message during the start, the watch
// writes the failure line it was made with.
//
// The time is counted as the watch's thread sees it pass, a tick of a tenth
// of a second at a time: a process that was stopped, by SIGSTOP, a debugger
// or a suspended machine, sees one long tick when it goes on, which counts
// as no more than a short one, so that a stop is never taken for a stall.
//
// Qt's other messages during the start are held back, and passed on as Qt
// would have written them when the start finishes, so that a refusal stays
// one line; where the user has made Qt's warnings fatal, they are passed on
// at once, as Qt ends the process right after the one it makes fatal. After that, a message of Qt's
// that the connection to the display broke ends the run with the program's own line, where Qt would
// end it with its own English one (see tells_display_lost in display.h).
//
// Once the event loop has ended, the watch can bound the shut-down as well:
// Qt 6.4's Wayland platform can deadlock as it closes its connection, its
// event thread waiting for a read that the main thread, waiting for that
// thread, never makes. The window is gone by then and the run's outcome
// known, so a shut-down that outlasts shut_down_limit ends the process with
// that outcome, whatever its threads are doing.
//
// Qt's messages go through one handler for the whole process, so there is
// one watch at a time.
class RunWatch {
 public:
  static constexpr std::chrono::milliseconds stall_limit{10'000};
  static constexpr std::chrono::milliseconds shut_down_limit{10'000};

  // failure: what the line says when Qt gives up during the start. The
  // session must outlast the watch.
  RunWatch(std::string_view program_name, const Session& session, std::string failure);
  ~RunWatch();
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // The window has been shown: from now on, a start that waits on nobody
  // waits for its window to appear.
  void window_shown();

  // The start is over: the held messages are passed on, and stalls are not
  // watched any more.
  void finish();

  // The event loop has ended with exit_code: the shut-down is watched from
  // now, for as long as the watch lasts, and a hang ends the process with
  // exit_code.
  void watch_shut_down(int exit_code);

  // The start ends in a refusal: the held messages are dropped, and so are
  // Qt's messages from now on but a fatal one, line is written as
  // write_program_line writes it, and error_exit_code returned.
  int refuse(std::string_view line);

 private:
  enum class Phase { starting, running, shutting_down };

  // A message as Qt handed it over. The context's texts are string literals
  // in Qt's code, which live as long as the process.
  struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
  };

  // Qt's message handler is a plain function: it finds the watch here.
  static RunWatch* installed_;
  static void handle_message(QtMsgType type, const QMessageLogContext& context,
                             const QString& text);

  void watch_the_clock(const std::stop_token& stop);
  [[noreturn]] void end_with(const std::string& line);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  const std::string program_name_;
  const Session& session_;
  // Qt's messages are passed on as they come, not held, when a warning may
  // end the process (QT_FATAL_WARNINGS).
  const bool pass_messages_on_;
  const std::string failure_;
  Phase phase_ = Phase::starting;
  bool window_shown_ = false;
  // After a refusal the run is over but for its end: what Qt says then, such
  // as a warning for each control that cannot be painted, is dropped.
  bool refused_ = false;
  // What the process ends with when the shut-down hangs.
  int exit_code_;
  std::vector<HeldMessage> held_;
  QtMessageHandler qt_handler_ = nullptr;
  // Last, so that it stops before the state it reads goes.
  std::jthread clock_;
};

}  // namespace runtime::start
