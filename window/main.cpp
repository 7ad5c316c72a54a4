/*
 * Hands the project's description to the forms runtime, whose result becomes the exit status.
 */
#include "runtime/forms/program.h"
#include "window/project.h"

int main(int argc, char** argv) {
  return runtime::forms::run_program(window::project(), argc, argv);
}
