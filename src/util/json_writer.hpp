#pragma once
// Writes JSON with the program's text rules (json_text.hpp), compact or indented, piece by
// piece into a text, so that a long list needs no tree (record/json_tree.hpp writes a tree
// through it).
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/error.hpp"
#include "util/json_text.hpp"

namespace util {

struct JsonLayout {
    int indent = -1;  // -1: compact; otherwise spaces per level, one key or element per line
};

// Values, keys and the brackets around them, in the order they appear in the text. An
// indented layout puts each key and element on a line of its own and writes an empty
// object or list as {} or []; nothing follows the last closing bracket.
class JsonWriter {
public:
    // Where a writer stands in its text: a text may be written in parts, each part by a
    // writer that goes on from where the one before stopped.
    struct Position {
        int depth = 0;
        bool first = true;
        bool afterKey = false;
    };

    explicit JsonWriter(std::string& out, JsonLayout layout = {}) : out_(out), layout_(layout) {}
    JsonWriter(std::string& out, JsonLayout layout, Position from)
        : out_(out), layout_(layout), depth_(from.depth), first_(from.first), afterKey_(from.afterKey) {}

    Position position() const { return {depth_, first_, afterKey_}; }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // The key of the member whose value comes next.
    void key(std::string_view k) { piece(k, true, false); }
    // A key that needs no escape, as the keys of a program's own field tables: not scanned.
    void plainKey(std::string_view k) { piece(k, true, true); }

    void null() { scalar("null"); }
    void boolean(bool v) { scalar(v ? std::string_view("true") : std::string_view("false")); }
    void string(std::string_view v) { piece(v, false, false); }
    template <class Int>
        requires std::is_integral_v<Int>
    void integer(Int v) {
        char buf[24];
        scalar(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
    }
    // Fails for NaN and infinities, which JSON cannot hold.
    Status number(double v) {
        auto text = formatJsonDouble(v);
        if (!text) return std::unexpected(text.error());
        scalar(*text);
        return {};
    }

private:
    static constexpr std::string_view kPad = "\n                                                               ";
    static constexpr std::size_t kQuickText = 128;

    // A key or string with the separator before it and, for a key, the colon after it. A
    // short one that needs no escape goes out in one append: most of a document is such pieces.
    void piece(std::string_view text, bool isKey, bool knownPlain) {
        char buf[kPad.size() + kQuickText + 8];
        char* p = buf;
        if (text.size() <= kQuickText && separatorFits() && (knownPlain || isPlainJsonText(text))) {
            p = putSeparator(p);
            *p++ = '"';
            p = std::copy_n(text.data(), text.size(), p);
            *p++ = '"';
        } else {
            separate();
            appendJsonString(out_, text);
        }
        if (isKey) {
            *p++ = ':';
            if (layout_.indent >= 0) *p++ = ' ';
        }
        out_.append(buf, static_cast<std::size_t>(p - buf));
        afterKey_ = isKey;
        if (!isKey) first_ = false;
    }

    // Before a key or a value: the comma after the previous one and the new line, except
    // for the value of a key and for a value outside any object or list.
    void separate() {
        if (separatorFits()) {
            char buf[kPad.size() + 1];
            const char* const end = putSeparator(buf);
            if (end != buf) out_.append(buf, static_cast<std::size_t>(end - buf));
            return;
        }
        if (!first_) out_.push_back(',');
        newline(depth_);
    }
    // Whether the separator fits kPad.size() + 1 bytes, as all but a very deep indent does.
    bool separatorFits() const {
        const bool lineBreak = !afterKey_ && depth_ > 0 && layout_.indent >= 0;
        return !lineBreak || static_cast<std::size_t>(depth_ * layout_.indent) < kPad.size();
    }
    // Writes the separator at p, which separatorFits gives room for, and returns its end.
    char* putSeparator(char* p) {
        if (afterKey_) {
            afterKey_ = false;
            return p;
        }
        if (depth_ == 0) return p;
        if (!first_) *p++ = ',';
        if (layout_.indent >= 0) p = std::copy_n(kPad.data(), static_cast<std::size_t>(depth_ * layout_.indent) + 1, p);
        return p;
    }
    void scalar(std::string_view text) {
        separate();
        out_ += text;
        first_ = false;
    }
    void open(char bracket) {
        separate();
        out_.push_back(bracket);
        ++depth_;
        first_ = true;
    }
    void close(char bracket) {
        --depth_;
        if (!first_) newline(depth_);
        out_.push_back(bracket);
        first_ = false;
    }
    void newline(int depth) {
        if (layout_.indent < 0) return;
        // One append for the line end and the indent, as long as the indent fits the pad.
        const auto width = static_cast<std::size_t>(depth * layout_.indent);
        if (width < kPad.size()) {
            out_.append(kPad.data(), width + 1);
            return;
        }
        out_.push_back('\n');
        out_.append(width, ' ');
    }

    std::string& out_;
    JsonLayout layout_;
    int depth_ = 0;
    bool first_ = true;  // nothing written yet in the innermost open object or list
    bool afterKey_ = false;
};

}  // namespace util
