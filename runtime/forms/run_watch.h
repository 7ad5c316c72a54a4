#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace runtime::forms {

// Watches a run where it depends on other processes, and words its failures
// in one line each: the start, until finish(); a lost display after it; a
// hung shut-down, from watch_shut_down().
//
// The start goes through stages, each a wait on another process: the
// display server, the screen readers' bus, the fonts. A stage lasts as long
// as the scope that stage() returns, or until the next stage or finish().
// When a stage outlasts its limit, or Qt gives up with a fatal message
// during it, the watch writes the stage's line and ends the process with
// error_exit_code at once, as nothing can unwind Qt from inside a wait or an
// abort.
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
// known, so a shut-down that outlasts its limit ends the process with that
// outcome.
//
// Qt's messages go through one handler for the whole process, so there is
// one watch at a time.
class RunWatch {
 public:
  struct Stage {
    // What the line says when the stage outlasts its limit, and when Qt gives
    // up during it.
    std::string not_answering;
    std::string failure;
    std::chrono::milliseconds limit;
  };

  // A stage in force: it ends when this goes, unless a later stage or the
  // end of the start has ended it first.
  class [[nodiscard]] StageScope {
   public:
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;
    ~StageScope();

   private:
    friend class RunWatch;
    StageScope(RunWatch& watch, std::uint64_t stage_number);

    RunWatch& watch_;
    std::uint64_t stage_number_;
  };

  explicit RunWatch(std::string_view program_name);
  ~RunWatch();
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // Ends the stage before, and starts stage with its limit counted from now.
  StageScope stage(Stage stage);

  // The start is over: the held messages are passed on, and no stage is
  // watched any more.
  void finish();

  // The event loop has ended with exit_code: the shut-down is watched from
  // now as stage, for as long as the watch lasts, and a hang ends the
  // process with exit_code.
  void watch_shut_down(int exit_code, Stage stage);

  // The start ends in a refusal: the held messages are dropped, and so are
  // Qt's messages from now on but a fatal one, line is written as
  // write_program_line writes it, and error_exit_code returned.
  int refuse(std::string_view line);

 private:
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

  std::uint64_t enter(Stage stage);
  void leave(std::uint64_t stage_number);
  void watch_the_clock(const std::stop_token& stop);
  [[noreturn]] void end_with(const std::string& line);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  const std::string program_name_;
  // Qt's messages are passed on as they come, not held, when a warning may
  // end the process (QT_FATAL_WARNINGS).
  const bool pass_messages_on_;
  std::optional<Stage> stage_;
  // Counts the stages entered, by which a scope knows its own.
  std::uint64_t stage_number_ = 0;
  // Counts the changes of stage, by which the clock knows it was told one.
  std::uint64_t changes_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  bool starting_ = true;
  // After a refusal the run is over but for its end: what Qt says then, such
  // as a warning for each control that cannot be painted, is dropped.
  bool refused_ = false;
  // What the process ends with when a stage outlasts its limit: a refusal
  // during the start, the run's own outcome during the shut-down.
  int exit_code_;
  std::vector<HeldMessage> held_;
  QtMessageHandler qt_handler_ = nullptr;
  // Last, so that it stops before the state it reads goes.
  std::jthread clock_;
};

}  // namespace runtime::forms
