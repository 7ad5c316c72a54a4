#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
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

// Runs first. A closed standard stream is opened on /dev/null (the standard
// output for reading, so that --version still fails there), or the X
// connection could take its number and get the program's lines. A gone
// reader or `ulimit -f` then fails a write, not the process.
void make_standard_streams_safe();

// While Qt connects, descriptor 2 is a file in memory, as libxcb writes
// there why an X server turns a client away ("Maximum number of clients
// reached"), which the program's one line must carry. The real stream comes
// back, from any thread, with what was held written to it (also at exit, as
// GTK's gtk_init exits without a display) or returned.
void hold_standard_error();
void pass_on_held_standard_error();
std::string give_back_standard_error();

// Watches a run where it depends on other processes, and ends each failure
// with one line: a start that stalls, until finish(); a lost display after
// it; a shut-down that hangs, as Qt 6.4's Wayland platform can. One at a
// time, as Qt has one message handler.
//
// The start stalls only where no thread gets further (ThreadsLook) for the
// limit, however long its work takes; the line names the party waited on
// (stalled_line), and the process ends at once, as nothing can unwind Qt
// from inside a wait. No tick counts for more than longest_tick, so that a
// stopped process (SIGSTOP, a debugger, a suspend) is not taken for stalled.
//
// Qt's messages are held until the start finishes, so that a refusal stays
// one line, unless Qt's warnings were made fatal; a fatal one ends the start
// with display_unreachable_line and the display server's reason.
class RunWatch {
 public:
  // The session must outlast the watch.
  RunWatch(std::string_view program_name, const Session& session);
  ~RunWatch();
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // From now on, a start that waits on nobody waits for its window.
  void window_shown() { window_shown_ = true; }
  // Passes the held messages on.
  void finish() { enter(Phase::running, exit_code_); }
  // From now on a hung shut-down ends the run with exit_code.
  void watch_shut_down(int exit_code) { enter(Phase::shutting_down, exit_code); }
  // Writes line and returns the error exit code, dropping the held messages
  // and later ones but a fatal one, as a warning for each unpainted control.
  int refuse(std::string_view line);

 private:
  static constexpr std::chrono::milliseconds limit{10'000}, tick{100}, longest_tick{250};

  enum class Phase { starting, running, shutting_down };

  // Qt's category is a string literal; its release builds record no file,
  // line or function.
  struct HeldMessage {
    QtMsgType type;
    const char* category;
    QString text;
  };

  static void handle_message(QtMsgType type, const QMessageLogContext& context,
                             const QString& text);
  void enter(Phase phase, int exit_code);
  void watch_the_clock(const std::stop_token& stop);
  [[noreturn]] void end_with(const std::string& line);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  const std::string program_name_;
  const Session& session_;
  Phase phase_ = Phase::starting;
  std::atomic<bool> window_shown_ = false;
  bool refused_ = false;
  int exit_code_;
  std::vector<HeldMessage> held_;
  QtMessageHandler qt_handler_ = nullptr;
  // Last, so that it stops before the state it reads goes.
  std::jthread clock_;
};

// A party that a thread is blocked on, from its system call: a file it opens
// or reads (address: its name), as a FIFO without a writer; a socket it
// reads or polls (the peer's name, '@' first for an abstract one, and port,
// 0 for a Unix socket); or another thread's lock.
struct Wait {
  enum class On { file, socket, thread };
  On on;
  std::string address;
  int port = 0;
  // The process at a Unix socket's other end, or 0.
  int party_process = 0;
  bool main_thread = false;
};

// What the process's threads but the calling one are doing, as another
// process would see them; nothing where the system does not tell.
struct ThreadsLook {
  // By thread id, a count that grows as it gets anywhere: the processor
  // time and bytes moved of the thread and of a local process it waits on,
  // which is slow, not stuck, while it works on the answer.
  std::map<int, std::uint64_t> work;
  // A thread is ready to run or waits for a disk: slow, not stuck.
  bool runnable = false;
  std::vector<Wait> waits;

  bool got_further_than(const ThreadsLook& before) const { return runnable || work != before.work; }
};
ThreadsLook look_at_threads();

}  // namespace runtime::start
