#pragma once
// A closed list of values that are written as words (a switch's values, say): the list
// reads a word into its value once, and gives the word back for messages and requests.
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace util {

template <class E>
struct Named {
    std::string_view name;
    E value;
};

// The value named name, or nothing for a word not in the list (compared byte for byte).
template <class E, std::size_t N>
constexpr std::optional<E> valueNamed(const std::array<Named<E>, N>& list, std::string_view name) {
    const auto it = std::ranges::find(list, name, &Named<E>::name);
    if (it == list.end()) return std::nullopt;
    return it->value;
}

// The word of value; every value of E is in its list.
template <class E, std::size_t N>
constexpr std::string_view nameOf(const std::array<Named<E>, N>& list, E value) {
    const auto it = std::ranges::find(list, value, &Named<E>::value);
    return it == list.end() ? std::string_view() : it->name;
}

}  // namespace util
