#include "runtime/forms/startup_watch.h"

#include <QString>
#include <QtGlobal>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/forms/display.h"
#include "runtime/forms/program.h"

namespace runtime::forms {
namespace {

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

// What the message handler and the watching thread share with the watch.
struct WatchState {
  std::mutex mutex;
  std::condition_variable changed;
  std::string program_name;
  std::optional<StartupWatch::Stage> stage;
  std::chrono::steady_clock::time_point deadline;
  bool starting = true;
  // After a refusal the run is over but for its end: what Qt says then, such
  // as a warning for each control that cannot be painted, is dropped.
  bool refused = false;
  bool stopping = false;
  // What the process ends with when a stage outlasts its limit: a refusal
  // during the start, the run's own outcome during the shut-down.
  int exit_code = error_exit_code;
  std::vector<HeldMessage> held;
  QtMessageHandler qt_handler = nullptr;
};

WatchState* state = nullptr;

// A shut-down that works takes a fraction of a second, even under the
// sanitizers on a loaded machine.
constexpr std::chrono::seconds shut_down_limit{10};

[[noreturn]] void end_with(const std::string& line) {
  write_program_line(state->program_name, line);
  std::fflush(stderr);
  // Qt may be inside a wait that never returns, or half way through an
  // abort: no destructor of the process can be trusted to run.
  std::_Exit(state->exit_code);
}

void handle_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  std::unique_lock lock(state->mutex);
  if (state->refused && type != QtFatalMsg) return;
  if (state->starting) {
    if (type == QtFatalMsg && state->stage) end_with(state->stage->failure);
    if (type != QtFatalMsg) {
      state->held.push_back(
          {type, context.file, context.line, context.function, context.category, text});
      return;
    }
  } else if (tells_display_lost(text)) {
    end_with(display_lost_line());
  }
  const QtMessageHandler qt_handler = state->qt_handler;
  lock.unlock();
  qt_handler(type, context, text);
}

void watch_the_clock() {
  std::unique_lock lock(state->mutex);
  while (!state->stopping) {
    if (state->stage) {
      if (std::chrono::steady_clock::now() >= state->deadline)
        end_with(state->stage->not_answering);
      state->changed.wait_until(lock, state->deadline);
    } else {
      state->changed.wait(lock);
    }
  }
}

std::thread watching_thread;

}  // namespace

void write_program_line(std::string_view program_name, std::string_view line) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program_name.size()), program_name.data(),
               static_cast<int>(line.size()), line.data());
}

StartupWatch::StartupWatch(std::string_view program_name) {
  state = new WatchState;
  state->program_name = program_name;
  state->qt_handler = qInstallMessageHandler(handle_message);
  watching_thread = std::thread(watch_the_clock);
}

StartupWatch::~StartupWatch() {
  finish();
  {
    const std::lock_guard lock(state->mutex);
    state->stopping = true;
  }
  state->changed.notify_one();
  watching_thread.join();
  qInstallMessageHandler(state->qt_handler);
  delete state;
  state = nullptr;
}

void StartupWatch::enter(Stage stage) {
  {
    const std::lock_guard lock(state->mutex);
    state->deadline = std::chrono::steady_clock::now() + stage.limit;
    state->stage = std::move(stage);
  }
  state->changed.notify_one();
}

void StartupWatch::finish() {
  std::vector<HeldMessage> held;
  {
    const std::lock_guard lock(state->mutex);
    if (!state->starting) return;
    state->starting = false;
    state->stage.reset();
    held.swap(state->held);
  }
  state->changed.notify_one();
  for (const HeldMessage& message : held)
    state->qt_handler(
        message.type,
        QMessageLogContext(message.file, message.line, message.function, message.category),
        message.text);
}

void StartupWatch::watch_shut_down(int exit_code) {
  finish();
  {
    const std::lock_guard lock(state->mutex);
    state->exit_code = exit_code;
  }
  enter({.not_answering = "завершение зависло, программа закрыта принудительно "
                          "(shutting down hung; the program was ended)",
         .failure = {},
         .limit = shut_down_limit});
}

int StartupWatch::refuse(std::string_view line) {
  {
    const std::lock_guard lock(state->mutex);
    state->held.clear();
    state->refused = true;
  }
  finish();
  write_program_line(state->program_name, line);
  return error_exit_code;
}

}  // namespace runtime::forms
