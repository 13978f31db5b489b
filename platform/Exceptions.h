// The exception classes every layer raises. A failure is an exception that carries its
// message; the application's error display shows what() and stays silent for EAbort.
#pragma once

#include <stdexcept>
#include <string>

namespace vx {

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }
  void SetMessage(std::string message) { message_ = std::move(message); }

private:
  std::string message_;
};

// A record-set or engine failure.
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

// A silent exception: it unwinds the current operation and shows no message.
class EAbort : public Exception {
public:
  EAbort() : Exception("Operation aborted") {}
  using Exception::Exception;
};

// Arithmetic failures of computations in extended precision.
class EOverflow : public Exception {
public:
  EOverflow() : Exception("Floating point overflow") {}
};

class EInvalidOp : public Exception {
public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};

// A general failure with a message (a faulty internal state, a conversion error).
[[noreturn]] void RaiseError(const std::string& message);
[[noreturn]] void RaiseDatabaseError(const std::string& message);

} // namespace vx
