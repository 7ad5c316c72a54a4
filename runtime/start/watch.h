#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "runtime/start/session.h"

namespace runtime::start {

// Watches a run where it depends on other processes, and words each failure
// in one line: a start that stalls, until finish(); a lost display after it;
// a shut-down that hangs, after watch_shut_down(). There is one watch at a
// time, as Qt's messages go through one handler for the whole process.
//
// However long its work takes (a cold font scan, a machine short of
// processors, the sanitizers' slow unwinding), the start stalls only where no
// thread gets further (ThreadsLook) for the limit. The line then names the
// party that the threads wait on (stalled_line in desktop.h), and the process
// ends at once, as nothing can unwind Qt from inside a wait. No tick counts
// for more than longest_tick, so that a process stopped by SIGSTOP, a
// debugger or a suspended machine never takes its stop for a stall.
//
// Qt's messages during the start are held back until it finishes, so that a
// refusal stays one line, but passed on at once, after the held standard
// error (streams.h), where the user made Qt's warnings fatal. A fatal message
// during the start ends the run with display_unreachable_line and the reason
// the display server gave.
//
// The shut-down is bounded as Qt 6.4's Wayland platform can deadlock closing
// its connection, its event thread waiting for a read that the main thread,
// waiting for it, never makes; the window is gone and the outcome known.
class RunWatch {
 public:
  // For a stall, and for the shut-down.
  static constexpr std::chrono::milliseconds limit{10'000};

  // The session must outlast the watch.
  RunWatch(std::string_view program_name, const Session& session);
  ~RunWatch();
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // From now on, a start that waits on nobody waits for its window to appear.
  void window_shown();
  // The start is over: the held messages are passed on.
  void finish();
  // The event loop has ended: a shut-down that hangs ends with exit_code.
  void watch_shut_down(int exit_code);
  // Drops the held messages, and Qt's from now on but a fatal one, writes
  // line as write_program_line does and returns error_exit_code.
  int refuse(std::string_view line);

 private:
  static constexpr std::chrono::milliseconds tick{100};
  // A longer tick was spent stopped, or waiting for a processor.
  static constexpr std::chrono::milliseconds longest_tick{250};

  enum class Phase { starting, running, shutting_down };

  // A message as Qt handed it over: its category is a string literal in
  // Qt's code, and Qt's release builds record no file, line or function.
  struct HeldMessage {
    QtMsgType type;
    const char* category;
    QString text;
  };

  static void handle_message(QtMsgType type, const QMessageLogContext& context,
                             const QString& text);

  void watch_the_clock(const std::stop_token& stop);
  [[noreturn]] void end_with(const std::string& line);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  const std::string program_name_;
  const Session& session_;
  Phase phase_ = Phase::starting;
  bool window_shown_ = false;
  // After a refusal, what Qt says, as a warning for each control that
  // cannot be painted, is dropped.
  bool refused_ = false;
  int exit_code_;
  std::vector<HeldMessage> held_;
  QtMessageHandler qt_handler_ = nullptr;
  // Last, so that it stops before the state it reads goes.
  std::jthread clock_;
};

// A party that one of the process's threads is blocked on, found from the
// system call it is blocked in: a file it opens or reads (address: its
// name), as a FIFO without a writer or a stalled mount keeps one; a socket it
// reads or polls (address: the peer's name, '@' first for an abstract one;
// port: 0 for a Unix socket); or a lock or condition another thread holds.
struct Wait {
  enum class On { file, socket, thread };
  On on;
  std::string address;
  int port = 0;
  // The process at a Unix socket's other end where the system shows it, or 0.
  int party_process = 0;
  bool main_thread = false;
};

// What the process's threads but the calling one are doing, read as another
// process would read them; where the system does not tell, as without
// Linux's /proc, no thread is seen.
struct ThreadsLook {
  // For each thread, by id, a count that grows whenever it gets anywhere:
  // the processor time it spends, the bytes it moves, and the processor
  // time of the local process it waits on, which is slow, not stuck, as long
  // as it works on the answer.
  std::map<int, std::uint64_t> work;
  // One of them is ready to run or waits for a disk: slow, not stuck.
  bool runnable = false;
  std::vector<Wait> waits;

  bool got_further_than(const ThreadsLook& before) const { return runnable || work != before.work; }
};
ThreadsLook look_at_threads();

}  // namespace runtime::start
