// The program with a fault put in, for the Windows window test: Form1 whose
// f raises overflow from the third term on, as a factorial routine that
// overflowed would. The run-time error then takes the way every such error
// takes in the running program, through the event delivery's report, a
// message box, and the end of the run with the error exit code. Everything
// else is the program's own: its project description, its window, its run.

#include <memory>
#include <string_view>

#include "runtime/core/error.h"
#include "runtime/forms/program.h"
#include "series/term_index.h"
#include "window/form1.h"
#include "window/project.h"

namespace {

class Form1WithFailingF : public window::Form1 {
 public:
  using Form1::Form1;

  runtime::Variant f(const series::TermIndex& n) override {
    if (n.value() >= 3) runtime::raise_error(runtime::ErrorKind::overflow);
    return Form1::f(n);
  }
};

}  // namespace

int main(int argc, char** argv) {
  runtime::forms::ProjectDescription project = window::project();
  project.create_startup_form =
      [](runtime::forms::Form& form,
         std::string_view decimal_separator) -> std::unique_ptr<runtime::forms::FormCode> {
    return std::make_unique<Form1WithFailingF>(form, decimal_separator);
  };
  return runtime::forms::run_program(project, argc, argv);
}
