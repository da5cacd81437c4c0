#pragma once
// Writes JSON with the program's text rules (json_text.hpp), compact or indented, piece by
// piece into a text, so that a long list needs no tree (record/json_tree.hpp writes a tree
// through it).
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/error.hpp"

namespace util {

struct JsonLayout {
    int indent = -1;  // -1: compact; otherwise spaces per level, one key or element per line
};

// A key as the writer writes it, quoted and escaped: a table of keys written again and
// again is escaped once (JsonWriter::quotedKey).
std::string quoteJsonKey(std::string_view key);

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
        : out_(out),
          layout_(layout),
          depth_(from.depth),
          first_(from.first),
          afterKey_(from.afterKey) {}

    Position position() const { return {depth_, first_, afterKey_}; }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // The key of the member whose value comes next.
    void key(std::string_view k);
    // The same for a key that quoteJsonKey has made: copied as it is.
    void quotedKey(std::string_view quoted);
    // quotedKey(quoted) and string(v) in one step, as most members of a record are written.
    void member(std::string_view quoted, std::string_view v);

    void null() { scalar("null"); }
    void boolean(bool v) { scalar(v ? std::string_view("true") : std::string_view("false")); }
    void string(std::string_view v);
    template <class Int>
    requires std::is_integral_v<Int>
    void integer(Int v) {
        char buf[24];
        scalar(std::string_view(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
    }
    // Fails for NaN and infinities, which JSON cannot hold.
    Status number(double v);

private:
    template <class Write>
    void put(std::size_t most, Write write);
    std::size_t separatorRoom() const;
    char* separator(char* p);
    char* newline(char* p, int depth) const;
    char* colon(char* p) const;
    static char* plainString(char* p, std::string_view v);
    void scalar(std::string_view s);
    void open(char bracket);
    void close(char bracket);

    std::string& out_;
    JsonLayout layout_;
    int depth_ = 0;
    bool first_ = true;  // nothing written yet in the innermost open object or list
    bool afterKey_ = false;
};

}  // namespace util
