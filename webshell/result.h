#pragma once
// Operations of the shell return results instead of throwing.
#include <expected>
#include <string>
#include <utility>

namespace webshell {

struct Error {
  std::string message;
  const std::string& describe() const { return message; }
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace webshell
