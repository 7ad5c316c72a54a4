/*
 * Maps each ErrorKind to a number and a Russian description, which the RuntimeError constructor
 * joins into one stored message, so what() only hands out a pointer.
 */
#include "runtime/core/error.h"

namespace runtime {

int error_number(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::overflow:
      return 6;
    case ErrorKind::division_by_zero:
      return 11;
    case ErrorKind::floating_point:
      return 16;
    case ErrorKind::call_failed:
      return 440;
  }
  // Reached only when kind holds a value outside the enumerators.
  return 0;
}

std::string_view error_description(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::overflow:
      return "Переполнение";
    case ErrorKind::division_by_zero:
      return "Деление на ноль";
    case ErrorKind::floating_point:
      return "Ошибка вычислений с плавающей точкой";
    case ErrorKind::call_failed:
      return "Сбой обращения к элементу окна";
  }
  return {};
}

RuntimeError::RuntimeError(ErrorKind kind, std::string_view source) : kind_(kind), source_(source) {
  // number() and description() read kind_, so it must be initialized by now; division_by_zero from
  // "X" ends as "Ошибка 11: Деление на ноль (X)".
  message_ = "Ошибка " + std::to_string(number()) + ": " + std::string(description());
  if (!source_.empty()) message_ += " (" + source_ + ")";
}

void raise_error(ErrorKind kind, std::string_view source) {
  throw RuntimeError(kind, source);
}

}  // namespace runtime
