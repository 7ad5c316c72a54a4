// run_program with a start-up form that fails as the standard library fails
// when memory or threads run out, for the test of what a start says when an
// exception escapes it. START_FAILURE names the failure: "memory" and
// "thread" throw from the form's factory, through Qt's own frames;
// "noexcept" throws where the exception cannot pass, and "other thread"
// from a thread of its own, both of which end in std::terminate; "stream"
// throws a stream's failure, a system error that is not about a thread.

#include <cstdlib>
#include <ios>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

#include "runtime/forms/program.h"

namespace {

[[noreturn]] void fail_to_start_a_thread() {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

[[noreturn]] void run_out_of_memory() {
  throw std::bad_alloc();
}

// As C code and Qt's code built without exceptions are to an exception.
void call_without_exceptions(void (*function)()) noexcept {
  function();
}

std::unique_ptr<runtime::forms::FormCode> failing_form(runtime::forms::Form&, std::string_view) {
  const char* chosen = std::getenv("START_FAILURE");
  const std::string_view failure = chosen == nullptr ? "" : chosen;
  if (failure == "memory") run_out_of_memory();
  if (failure == "thread") fail_to_start_a_thread();
  if (failure == "stream") throw std::ios_base::failure("reading the file");
  if (failure == "noexcept") call_without_exceptions(run_out_of_memory);
  if (failure == "other thread") std::thread(fail_to_start_a_thread).join();
  return nullptr;
}

// A window with nothing in it: the start fails before it is shown.
constexpr runtime::forms::WindowDesign empty_design{
    .name = "Empty",
    .caption = "Empty",
    .client_width = 1500,
    .client_height = 1500,
    .background = runtime::forms::Colour::standard(),
    .text = runtime::forms::Colour::standard(),
    .controls = {},
};

}  // namespace

int main(int argc, char** argv) {
  static constexpr runtime::forms::ProjectDescription project{
      .name = "series-sum",
      .title = "start failure",
      .version = "1",
      .summary = "Fails to start",
      .desktop_file_name = "start-failure",
      .icon_pictures = {},
      .startup_design = empty_design,
      .create_startup_form = failing_form,
  };
  return runtime::forms::run_program(project, argc, argv);
}
