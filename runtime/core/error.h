#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace runtime {

// The faults a running program can meet. Every failure travels as a
// RuntimeError raised by raise_error(); nothing else in the runtime throws.
enum class ErrorKind {
  overflow,          // a checked integer or a variant left every range it can hold
  floating_point,    // an invalid operation, division by zero or overflow flagged by the processor
  division_by_zero,  // a variant division by zero
  call_failed,       // a call on the window or a control reported failure
};

// The number a report shows for each kind: stable, so users can quote it.
int error_number(ErrorKind kind);

// The short description a report shows, in the language of the interface.
std::string_view error_description(ErrorKind kind);

class RuntimeError : public std::exception {
 public:
  RuntimeError(ErrorKind kind, std::string_view source);

  ErrorKind kind() const { return kind_; }
  int number() const { return error_number(kind_); }
  std::string_view description() const { return error_description(kind_); }
  // Where the error was raised, when the raiser said so ("Label2.Caption"); often empty.
  const std::string& source() const { return source_; }

  // "Ошибка 6: Переполнение", for logs and the default report.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorKind kind_;
  std::string source_;
  std::string message_;
};

// The one way to raise a run-time error. It unwinds the running procedure and
// every caller up to whoever handles RuntimeError, releasing what they hold.
[[noreturn]] void raise_error(ErrorKind kind, std::string_view source = {});

}  // namespace runtime
