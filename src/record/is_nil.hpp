#pragma once
// The presence test of the record rules: ToMap writes an optional field only when it is not nil.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>

namespace record {

// True for an absent value (empty optional, null pointer) and for a fixed-size array whose
// elements are all zero; false for every other value, whatever it holds.
template <class T>
bool IsNil(const std::optional<T>& v) {
    return !v.has_value();
}
template <class T>
bool IsNil(const T* p) {
    return p == nullptr;
}
template <class T>
bool IsNil(const std::shared_ptr<T>& p) {
    return p == nullptr;
}
template <class T, std::size_t N>
bool IsNil(const std::array<T, N>& a) {
    for (const auto& e : a) {
        if (e != T{}) return false;
    }
    return true;
}
template <class T>
bool IsNil(const T&) {
    return false;
}

}  // namespace record
