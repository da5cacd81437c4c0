#include "util/json_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "util/json_text.hpp"

namespace util {

namespace {

// A new line and the spaces of an indent up to 63 wide, copied as one block of fixed size.
constexpr std::string_view kPad = "\n                                                               ";

char* copy(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

}  // namespace

std::string quoteJsonKey(std::string_view key) {
    std::string quoted;
    appendJsonString(quoted, key);
    return quoted;
}

// Appends the bytes that write puts at the pointer it is given and returns the end of, at
// most `most` of them: each piece is written in place, with no string of its own. Room is
// left beyond most for kPad, which newline copies whole and counts in part.
template <class Write>
void JsonWriter::put(std::size_t most, Write write) {
    const std::size_t size = out_.size();
    const std::size_t room = size + most + kPad.size();
    // Grown here, by doubling, so that resize_and_overwrite never allocates itself.
    if (room > out_.capacity()) out_.reserve(std::max(room, 2 * out_.capacity()));
    out_.resize_and_overwrite(
        room, [&](char* base, std::size_t) { return static_cast<std::size_t>(write(base + size) - base); });
}

// Room for the separator; put leaves kPad.size() more.
std::size_t JsonWriter::separatorRoom() const {
    return layout_.indent > 0 ? static_cast<std::size_t>(depth_ * layout_.indent) + 2 : 2;
}

// Writes at p what comes before a key or a value: the comma after the previous one and the
// new line, except for the value of a key and for a value outside any object or list.
char* JsonWriter::separator(char* p) {
    if (afterKey_) {
        afterKey_ = false;
        return p;
    }
    if (depth_ == 0) return p;
    if (!first_) *p++ = ',';
    return newline(p, depth_);
}

char* JsonWriter::newline(char* p, int depth) const {
    if (layout_.indent < 0) return p;
    const auto width = static_cast<std::size_t>(depth * layout_.indent);
    if (width < kPad.size()) {
        std::memcpy(p, kPad.data(), kPad.size());
        return p + width + 1;
    }
    *p++ = '\n';
    return std::fill_n(p, width, ' ');
}

// v in quotes at p, and the end, when v needs no escape; else nullptr (the caller takes the
// long way, appendJsonString, for such rare text).
char* JsonWriter::plainString(char* p, std::string_view v) {
    *p = '"';
    char* const end = copyPlainJsonText(p + 1, v);
    if (end == nullptr) return nullptr;
    *end = '"';
    return end + 1;
}

char* JsonWriter::colon(char* p) const {
    *p++ = ':';
    if (layout_.indent >= 0) *p++ = ' ';
    return p;
}

void JsonWriter::key(std::string_view k) {
    // A key that needs an escape is rare: it takes the long way.
    bool plain = true;
    put(separatorRoom() + k.size() + 4, [&](char* p) {
        p = separator(p);
        char* const end = plainString(p, k);
        plain = end != nullptr;
        return plain ? colon(end) : p;
    });
    if (!plain) {
        appendJsonString(out_, k);
        put(2, [&](char* p) { return colon(p); });
    }
    afterKey_ = true;
}

void JsonWriter::quotedKey(std::string_view quoted) {
    put(separatorRoom() + quoted.size() + 2, [&](char* p) { return colon(copy(separator(p), quoted)); });
    afterKey_ = true;
}

void JsonWriter::member(std::string_view quoted, std::string_view v) {
    bool plain = true;
    put(separatorRoom() + quoted.size() + v.size() + 4, [&](char* p) {
        p = colon(copy(separator(p), quoted));
        char* const end = plainString(p, v);
        plain = end != nullptr;
        return plain ? end : p;
    });
    if (!plain) appendJsonString(out_, v);
    first_ = false;
}

void JsonWriter::string(std::string_view v) {
    bool plain = true;
    put(separatorRoom() + v.size() + 2, [&](char* p) {
        p = separator(p);
        char* const end = plainString(p, v);
        plain = end != nullptr;
        return plain ? end : p;
    });
    if (!plain) appendJsonString(out_, v);
    first_ = false;
}

Status JsonWriter::number(double v) {
    if (!std::isfinite(v)) return std::unexpected(formatJsonDouble(v).error());
    put(separatorRoom() + kJsonDoubleRoom, [&](char* p) { return writeJsonDouble(separator(p), v); });
    first_ = false;
    return {};
}

void JsonWriter::scalar(std::string_view s) {
    put(separatorRoom() + s.size(), [&](char* p) { return copy(separator(p), s); });
    first_ = false;
}

void JsonWriter::open(char bracket) {
    put(separatorRoom() + 1, [&](char* p) {
        p = separator(p);
        *p++ = bracket;
        return p;
    });
    ++depth_;
    first_ = true;
}

void JsonWriter::close(char bracket) {
    --depth_;
    put(separatorRoom(), [&](char* p) {
        if (!first_) p = newline(p, depth_);
        *p++ = bracket;
        return p;
    });
    first_ = false;
}

}  // namespace util
