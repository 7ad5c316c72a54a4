#include "runtime/start/watch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/forms/exit_codes.h"
#include "runtime/start/desktop.h"
#include "runtime/start/lines.h"

namespace runtime::start {

// Qt's message handler is a plain function: it finds the watch here.
static RunWatch* installed = nullptr;

RunWatch::RunWatch(std::string_view program_name, const Session& session)
    : program_name_(program_name),
      session_(session),
      exit_code_(forms::error_exit_code),
      clock_([this](const std::stop_token& stop) { watch_the_clock(stop); }) {
  installed = this;
  qt_handler_ = qInstallMessageHandler(handle_message);
}

RunWatch::~RunWatch() {
  qInstallMessageHandler(qt_handler_);
  installed = nullptr;
}

void RunWatch::enter(Phase phase, int exit_code) {
  std::unique_lock lock(mutex_);
  if (phase <= phase_) return;
  phase_ = phase;
  exit_code_ = exit_code;
  const std::vector<HeldMessage> held = std::exchange(held_, {});
  lock.unlock();
  changed_.notify_one();
  for (const HeldMessage& message : held)
    qt_handler_(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category),
                message.text);
}

int RunWatch::refuse(std::string_view line) {
  {
    const std::lock_guard lock(mutex_);
    held_.clear();
    refused_ = true;
  }
  finish();
  write_program_line(program_name_, line);
  return forms::error_exit_code;
}

void RunWatch::end_with(const std::string& line) {
  give_back_standard_error();
  if (!line.empty()) write_program_line(program_name_, line);
  std::fflush(stderr);
  // Qt may be inside a wait that never returns, or half way through an
  // abort: no destructor can be trusted to run.
  std::_Exit(exit_code_);
}

void RunWatch::handle_message(QtMsgType type, const QMessageLogContext& context,
                              const QString& text) {
  RunWatch& watch = *installed;
  std::unique_lock lock(watch.mutex_);
  if (watch.refused_ && type != QtFatalMsg) return;
  if (watch.phase_ == Phase::starting) {
    if (type == QtFatalMsg) {
      // The display server's reason is the last line that libxcb wrote.
      std::string reason = give_back_standard_error();
      reason.erase(reason.find_last_not_of("\r\n") + 1);
      reason.erase(0, reason.find_last_of("\r\n") + 1);
      const std::string line = display_unreachable_line(watch.session_);
      watch.end_with(reason.empty() ? line : line + ": " + reason);
    }
    if (!watch.session_.qt_messages_may_be_fatal) {
      watch.held_.push_back({type, context.category, text});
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
  // How long the watched phase has gone without progress; the running phase
  // is not watched, and a shut-down after a refusal has had its line.
  Phase watched = phase_;
  std::chrono::steady_clock::duration waited{};
  auto last = std::chrono::steady_clock::now();
  ThreadsLook look;
  for (;;) {
    if (phase_ == Phase::running)
      changed_.wait(lock, stop, [this] { return phase_ != Phase::running; });
    else
      changed_.wait_for(lock, stop, tick, [] { return false; });
    if (stop.stop_requested()) return;
    const auto now = std::chrono::steady_clock::now();
    waited +=
        std::min<std::chrono::steady_clock::duration>(longest_tick, now - std::exchange(last, now));
    if (phase_ == Phase::starting) {
      // Unlocked, as Qt's messages take the lock on every thread.
      lock.unlock();
      ThreadsLook next = look_at_threads();
      lock.lock();
      if (next.got_further_than(look)) waited = {};
      look = std::move(next);
    }
    if (std::exchange(watched, phase_) != phase_) waited = {};
    if (waited < limit) continue;
    end_with(phase_ == Phase::starting ? stalled_line(session_, look.waits, window_shown_)
             : refused_                ? std::string()
                                       : line_in(session_.language, lines::shut_down_hung));
  }
}

}  // namespace runtime::start
