#include "runtime/forms/program.h"
#include "window/project.h"

int main() {
  return runtime::forms::run_program(window::project());
}
