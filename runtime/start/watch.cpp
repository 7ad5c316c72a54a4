#include "runtime/start/watch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/forms/exit_codes.h"
#include "runtime/start/desktop.h"
#include "runtime/start/lines.h"
#include "runtime/start/streams.h"

namespace runtime::start {

using forms::error_exit_code;

RunWatch* RunWatch::installed_ = nullptr;

RunWatch::RunWatch(std::string_view program_name, const Session& session, std::string failure)
    : program_name_(program_name),
      session_(session),
      failure_(std::move(failure)),
      exit_code_(error_exit_code),
      clock_([this](const std::stop_token& stop) { watch_the_clock(stop); }) {
  installed_ = this;
  qt_handler_ = qInstallMessageHandler(handle_message);
}

RunWatch::~RunWatch() {
  finish();
  clock_.request_stop();
  clock_.join();
  qInstallMessageHandler(qt_handler_);
  installed_ = nullptr;
}

void RunWatch::window_shown() {
  const std::lock_guard lock(mutex_);
  window_shown_ = true;
}

void RunWatch::finish() {
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(mutex_);
    if (phase_ != Phase::starting) return;
    phase_ = Phase::running;
    held.swap(held_);
  }
  changed_.notify_one();
  for (const HeldMessage& message : held)
    qt_handler_(message.type,
                QMessageLogContext(message.file, message.line, message.function, message.category),
                message.text);
}

void RunWatch::watch_shut_down(int exit_code) {
  finish();
  {
    const std::lock_guard lock(mutex_);
    exit_code_ = exit_code;
    phase_ = Phase::shutting_down;
  }
  changed_.notify_one();
}

int RunWatch::refuse(std::string_view line) {
  {
    const std::lock_guard lock(mutex_);
    held_.clear();
    refused_ = true;
  }
  finish();
  write_program_line(program_name_, line);
  return error_exit_code;
}

void RunWatch::end_with(const std::string& line) {
  give_back_standard_error();
  // A shut-down after a refusal has had its line.
  if (!line.empty()) write_program_line(program_name_, line);
  std::fflush(stderr);
  // Qt may be inside a wait that never returns, or half way through an
  // abort: no destructor of the process can be trusted to run.
  std::_Exit(exit_code_);
}

void RunWatch::handle_message(QtMsgType type, const QMessageLogContext& context,
                              const QString& text) {
  RunWatch& watch = *installed_;
  std::unique_lock lock(watch.mutex_);
  if (watch.refused_ && type != QtFatalMsg) return;
  if (watch.phase_ == Phase::starting) {
    // The reason a display server gave for turning Qt away is what libxcb
    // wrote just before.
    if (type == QtFatalMsg) watch.end_with(with_held_reason(watch.failure_));
    if (!watch.session_.qt_messages_may_be_fatal) {
      watch.held_.push_back(
          {type, context.file, context.line, context.function, context.category, text});
      return;
    }
    pass_on_held_standard_error();
  } else if (const std::optional<std::string> lost = display_lost_line(watch.session_, text)) {
    watch.end_with(*lost);
  }
  const QtMessageHandler qt_handler = watch.qt_handler_;
  lock.unlock();
  qt_handler(type, context, text);
}

void RunWatch::watch_the_clock(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  // The time without progress during the start, and since the shut-down
  // began, each as the ticks counted it.
  std::chrono::milliseconds stalled{0};
  std::chrono::milliseconds shutting_down{0};
  ThreadsLook look;
  auto last = std::chrono::steady_clock::now();
  while (!stop.stop_requested()) {
    if (phase_ == Phase::running) {
      changed_.wait(lock, stop, [this] { return phase_ != Phase::running; });
      last = std::chrono::steady_clock::now();
      continue;
    }
    changed_.wait_for(lock, stop, tick, [] { return false; });
    if (stop.stop_requested()) return;
    const auto now = std::chrono::steady_clock::now();
    const auto counted =
        std::min(longest_tick, std::chrono::duration_cast<std::chrono::milliseconds>(now - last));
    last = now;
    if (phase_ == Phase::shutting_down) {
      shutting_down += counted;
      if (shutting_down >= shut_down_limit)
        end_with(refused_ ? std::string() : line_in(session_.language, lines::shut_down_hung));
    } else if (phase_ == Phase::starting) {
      // The system's files are read without the lock, which Qt's messages
      // take on every thread.
      lock.unlock();
      ThreadsLook next = look_at_threads();
      lock.lock();
      stalled = next.got_further_than(look) ? std::chrono::milliseconds{0} : stalled + counted;
      look = std::move(next);
      if (phase_ == Phase::starting && stalled >= stall_limit)
        end_with(stalled_line(session_, look.waits, window_shown_));
    }
  }
}

}  // namespace runtime::start
