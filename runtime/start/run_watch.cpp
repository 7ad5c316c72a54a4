/*
 * Sets a deadline on each stage of the run and filters Qt's messages meanwhile. A thread of its
 * own sleeps until the stage changes or its limit passes, and in the latter case ends the process
 * with the stage's text. Until finish, messages that are not fatal are held, then given to the
 * handler installed before. The thread and the message handler share the stage and the flags under
 * mutex_, and the handler finds the watch through installed_.
 */
#include "runtime/start/run_watch.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/forms/exit_codes.h"
#include "runtime/start/display.h"
#include "runtime/start/program_line.h"

namespace runtime::forms {

RunWatch* RunWatch::installed_ = nullptr;

RunWatch::StageScope::StageScope(RunWatch& watch, std::uint64_t stage_number)
    : watch_(watch), stage_number_(stage_number) {
}

RunWatch::StageScope::~StageScope() {
  watch_.leave(stage_number_);
}

RunWatch::RunWatch(std::string_view program_name)
    : program_name_(program_name),
      exit_code_(error_exit_code),
      clock_([this](const std::stop_token& stop) { watch_the_clock(stop); }) {
  // Set before the handler is installed, as handle_message dereferences it unchecked.
  installed_ = this;
  qt_handler_ = qInstallMessageHandler(handle_message);
}

// The handler is put back before installed_ is cleared, for the same reason; finish comes first so
// that held messages still go out.
RunWatch::~RunWatch() {
  finish();
  clock_.request_stop();
  clock_.join();
  qInstallMessageHandler(qt_handler_);
  installed_ = nullptr;
}

// The caller must keep the scope this returns: dropped, it leaves the stage at once.
RunWatch::StageScope RunWatch::stage(Stage stage) {
  return StageScope(*this, enter(std::move(stage)));
}

std::uint64_t RunWatch::enter(Stage stage) {
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(mutex_);
    deadline_ = std::chrono::steady_clock::now() + stage.limit;
    stage_ = std::move(stage);
    number = ++stage_number_;
    ++changes_;
  }
  changed_.notify_one();
  return number;
}

void RunWatch::leave(std::uint64_t stage_number) {
  {
    const std::lock_guard lock(mutex_);
    // A scope may end after a newer stage has begun: leaving 1 while 2 is current must not lift
    // the deadline of 2. finish may also have cleared the stage already.
    if (stage_number != stage_number_ || !stage_) return;
    stage_.reset();
    ++changes_;
  }
  changed_.notify_one();
}

void RunWatch::finish() {
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(mutex_);
    if (!starting_) return;
    starting_ = false;
    stage_.reset();
    ++changes_;
    held.swap(held_);
  }
  changed_.notify_one();
  // Passed on with the mutex released, so that a message logged by the handler itself can take it.
  for (const HeldMessage& message : held)
    qt_handler_(message.type,
                QMessageLogContext(message.file, message.line, message.function, message.category),
                message.text);
}

// finish must come before enter, as it clears the current stage and would take the shut-down's
// deadline with it. From here on a timeout exits with exit_code.
void RunWatch::watch_shut_down(int exit_code, Stage stage) {
  finish();
  {
    const std::lock_guard lock(mutex_);
    exit_code_ = exit_code;
  }
  // Not a scope: the shut-down goes on after run_program has returned, until
  // the watch goes.
  enter(std::move(stage));
}

// The held messages are dropped and later ones that are not fatal ignored, so that the line stands
// without Qt's own beside it. The process goes on; the caller returns the code.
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

[[noreturn]] void RunWatch::end_with(const std::string& line) {
  write_program_line(program_name_, line);
  std::fflush(stderr);
  // Qt may be inside a wait that never returns, or half way through an
  // abort: no destructor of the process can be trusted to run.
  std::_Exit(exit_code_);
}

// During the start a fatal message inside a stage ends the run with that stage's failure text;
// outside one it goes to Qt's handler.
void RunWatch::handle_message(QtMsgType type, const QMessageLogContext& context,
                              const QString& text) {
  RunWatch& watch = *installed_;
  std::unique_lock lock(watch.mutex_);
  if (watch.refused_ && type != QtFatalMsg) return;
  if (watch.starting_) {
    if (type == QtFatalMsg && watch.stage_) watch.end_with(watch.stage_->failure);
    if (type != QtFatalMsg) {
      watch.held_.push_back(
          {type, context.file, context.line, context.function, context.category, text});
      return;
    }
  } else if (tells_display_lost(text)) {
    watch.end_with(display_lost_line());
  }
  const QtMessageHandler qt_handler = watch.qt_handler_;
  lock.unlock();
  qt_handler(type, context, text);
}

void RunWatch::watch_the_clock(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // Read under the lock that the wait releases, so no change is missed between the two. After a
    // wake the loop reads stage_ and deadline_ afresh, as several stages may have passed
    // meanwhile.
    const std::uint64_t seen = changes_;
    const auto changed = [this, seen] { return changes_ != seen; };
    if (stage_) {
      if (std::chrono::steady_clock::now() >= deadline_) end_with(stage_->not_answering);
      changed_.wait_until(lock, stop, deadline_, changed);
    } else {
      changed_.wait(lock, stop, changed);
    }
  }
}

}  // namespace runtime::forms
