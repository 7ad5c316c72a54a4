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

// Makes the standard streams safe to write, whatever the process was started
// with; it runs first, before anything opens a descriptor. A stream that the
// caller closed (as "2>&-" does) is opened on /dev/null, or the next
// descriptor, such as the X connection, would take its number and the
// program's lines would go into it; the standard output for reading only, so
// that an answer to --version still fails there, as other tools' does. A
// write to a pipe whose reader has gone, or past the file size limit (ulimit
// -f), fails with an error that the program words or drops, rather than end
// the process on SIGPIPE or SIGXFSZ.
void make_standard_streams_safe();

// Holds what the libraries write straight to the standard error stream
// while Qt connects: libxcb writes there the reason an X server turns a
// client away, as "Maximum number of clients reached", before Qt gives up
// with its own message, and the program's one line must carry it. Descriptor
// 2 is a file in memory meanwhile, which never blocks its writers. The real
// stream comes back, from any thread, with what was held written to it by
// pass_on_held_standard_error, as at exit (GTK's gtk_init exits where it
// finds no display), or returned by give_back_standard_error, for a process
// about to write its own line.
void hold_standard_error();
void pass_on_held_standard_error();
std::string give_back_standard_error();

// Watches a run where it depends on other processes, and ends each failure
// with one line: a start that stalls, until finish(); a lost display after
// it; a shut-down that hangs, as Qt 6.4's Wayland platform can deadlock
// closing its connection. There is one watch at a time, as Qt's messages go
// through one handler for the whole process.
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
// refusal stays one line; where the user made Qt's warnings fatal, they are
// passed on at once, after the held standard error. A fatal message during
// the start ends the run with display_unreachable_line and the display
// server's reason.
class RunWatch {
 public:
  // The session must outlast the watch.
  RunWatch(std::string_view program_name, const Session& session);
  ~RunWatch();
  RunWatch(const RunWatch&) = delete;
  RunWatch& operator=(const RunWatch&) = delete;

  // From now on, a start that waits on nobody waits for its window to appear.
  void window_shown() { window_shown_ = true; }
  // The start is over: the held messages are passed on.
  void finish();
  // The event loop has ended: a shut-down that hangs ends with exit_code.
  void watch_shut_down(int exit_code);
  // Drops the held messages, and Qt's from now on but a fatal one, as a
  // warning for each control that cannot be painted; writes line as
  // write_program_line does and returns error_exit_code.
  int refuse(std::string_view line);

 private:
  // The limit is for a stall and for the shut-down; a tick longer than
  // longest_tick was spent stopped, or waiting for a processor.
  static constexpr std::chrono::milliseconds limit{10'000}, tick{100}, longest_tick{250};

  enum class Phase { starting, running, shutting_down };

  // Its category is a string literal in Qt's code, and Qt's release builds
  // record no file, line or function.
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
  std::atomic<bool> window_shown_ = false;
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
