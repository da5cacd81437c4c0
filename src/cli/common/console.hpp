#pragma once
// Console lines and Base64 shared by every command. Standard output carries progress and
// results, standard error the single "ERR: " line of a failure; both are unbuffered UTF-8
// (util::platform::initConsole, called once by Run).
#include <fmt/format.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.hpp"

namespace cli {

// Writes line and a newline to standard output.
void msg(std::string_view line);
// msg("Saved to: {}", path): fmt formatting, then a newline.
template <class... Args>
requires(sizeof...(Args) > 0) void msg(fmt::format_string<Args...> format, Args&&... args) {
    msg(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
}

// Writes line and a newline to standard error as it is (another run's line, passed on).
void errorLine(std::string_view line);

// Writes text to standard output without a newline ("Waiting for results", the dots).
void progress(std::string_view text);

// Writes "ERR: <message>" and a newline to standard error and returns 2, the failure status.
// When the error keeps a cause that its text does not show, "  cause: <text>" follows.
int fail(const util::Error& err);
int fail(std::string_view message);

// While one lives, every error line written on its thread is told to its listener as well,
// as shown: the line's text after "ERR: " and the cause line's after "  cause: " (none
// without one). A run's report keeps them; runs on other threads have listeners of their own.
class FailureListener {
public:
    using Listener = std::function<void(const std::string& text, const std::optional<std::string>& cause)>;
    explicit FailureListener(Listener listener);
    ~FailureListener();
    FailureListener(const FailureListener&) = delete;
    FailureListener& operator=(const FailureListener&) = delete;

    void tell(const std::string& text, const std::optional<std::string>& cause) const { listener_(text, cause); }

private:
    Listener listener_;
    FailureListener* outer_;  // the one it stands in for until it ends
};

// Standard padded Base64.
std::string b64e(std::string_view bytes);
// Strict padded Base64; CR and LF anywhere are skipped; errors name the offending position.
util::Result<std::string> b64d(std::string_view text);

}  // namespace cli
