#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorel {

// A broken internal invariant. Ordinary input never reaches one; the compile
// service catches it and reports it instead of bringing the editor down.
class InternalError : public std::logic_error {
  public:
    explicit InternalError(const std::string& message) : std::logic_error(message) {}
    explicit InternalError(const char* message) : std::logic_error(message) {}
};

// Throws InternalError with the message. Out of line so that callers stay small.
[[noreturn]] void throw_internal_error(std::string_view message);

}  // namespace quorel
