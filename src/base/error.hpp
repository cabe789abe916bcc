#pragma once
// Failures are values: an engine returns its result or an Error whose message is already translated.
#include <expected>
#include <string>

namespace mrw {

struct Error {
    std::string Message;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

// The operating system's own text for an errno, worded like "open PATH: no such file or directory".
std::string osErrorText(const std::string& op, const std::string& path, int err);
inline std::unexpected<Error> failErrno(const std::string& op, const std::string& path, int err) {
    return fail(osErrorText(op, path, err));
}

}  // namespace mrw
