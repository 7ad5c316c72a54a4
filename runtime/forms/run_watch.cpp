#include "runtime/forms/run_watch.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/forms/display.h"
#include "runtime/forms/exit_codes.h"
#include "runtime/forms/program_line.h"
#include "runtime/start/fatal_messages.h"
#include "runtime/start/held_standard_error.h"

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
      pass_messages_on_(start::qt_messages_may_be_fatal()),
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
  for (const HeldMessage& message : held)
    qt_handler_(message.type,
                QMessageLogContext(message.file, message.line, message.function, message.category),
                message.text);
}

void RunWatch::watch_shut_down(int exit_code, Stage stage) {
  finish();
  {
    const std::lock_guard lock(mutex_);
    exit_code_ = exit_code;
    // A refused start has said why in its one line, and a shut-down that
    // hangs after it ends the process without another.
    if (refused_) stage.not_answering.clear();
  }
  // Not a scope: the shut-down goes on after run_program has returned, until
  // the watch goes.
  enter(std::move(stage));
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

[[noreturn]] void RunWatch::end_with(const std::string& line) {
  start::give_back_standard_error();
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
  if (watch.starting_) {
    // The reason a display server gave for turning Qt away is what libxcb
    // wrote just before.
    if (type == QtFatalMsg && watch.stage_)
      watch.end_with(start::with_held_reason(watch.stage_->failure));
    // Where the user made warnings fatal, the one that ends the run must be
    // on the standard error stream first, and so must those before it.
    if (type != QtFatalMsg && !watch.pass_messages_on_) {
      watch.held_.push_back(
          {type, context.file, context.line, context.function, context.category, text});
      return;
    }
  } else if (tells_display_lost(text)) {
    watch.end_with(display_lost_line());
  }
  // A message passed on during the start, where the user made warnings
  // fatal, goes on the real stream after what was held there.
  if (watch.starting_) start::pass_on_held_standard_error();
  const QtMessageHandler qt_handler = watch.qt_handler_;
  lock.unlock();
  qt_handler(type, context, text);
}

void RunWatch::watch_the_clock(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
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
