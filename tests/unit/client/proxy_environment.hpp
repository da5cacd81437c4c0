#pragma once
// The proxy variables of this process, set for one test and put back as they were after it.
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace unit {

class ProxyEnvironment {
public:
    // Every proxy variable is cleared; pairs of name and value set some again.
    explicit ProxyEnvironment(const std::vector<std::pair<const char*, std::string>>& values = {}) {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
            ::unsetenv(kNames[i]);
        }
        for (const auto& [name, value] : values) ::setenv(name, value.c_str(), 1);
    }
    ~ProxyEnvironment() {
        for (std::size_t i = 0; i < kNames.size(); ++i) {
            if (saved_[i]) ::setenv(kNames[i], saved_[i]->c_str(), 1);
            else ::unsetenv(kNames[i]);
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

private:
    static constexpr std::array kNames{"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    std::array<std::optional<std::string>, kNames.size()> saved_;
};

}  // namespace unit
