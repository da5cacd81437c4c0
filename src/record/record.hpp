#pragma once
// One reader and one writer for every record. A record is a plain struct that lists its
// fields once, in a table of (JSON key, presence, member); everything else happens here:
// required-key checks in table order, null handling, optional fields, nested records and
// lists, and the catch-all AdditionalProperties.
// Wire records are read strictly and written compact with sorted keys; the metadata files
// are read leniently and written indented in table order.
// Texts are parsed with simdjson; the values that the reader hands to the fields are views
// into the parsed text (Value), alive as long as its Document. Why a second JSON library
// holds unknown keys: json.hpp.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <simdjson.h>

#include "record/field_table.hpp"
#include "record/is_nil.hpp"
#include "record/json.hpp"
#include "record/json_tree.hpp"
#include "util/error.hpp"
#include "util/json_writer.hpp"
#include "util/timestamp.hpp"

namespace record {

enum class Presence { Required, Optional };

// Strict: a required key must be there, unknown keys are kept in AdditionalProperties, an
// error names the key. Lenient: any key may be missing, unknown keys are dropped, an error
// names the whole path to the value. In both, a value of the wrong kind fails the read.
enum class Mode { Strict, Lenient };

// Where a value is read from, for the error texts.
struct Place {
    static constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);
    // The key of the value; a list element has the list's key and its index.
    std::string_view key;
    std::size_t index = kNoIndex;
    const Place* parent = nullptr;  // null at the top, where key names the whole text
    Mode mode = Mode::Strict;
};

template <class R>
struct Field {
    std::string_view key;
    Presence presence;
    // Puts the member under key into object (an absent optional puts nothing).
    util::Status (*put)(const R&, Json& object, std::string_view key);
    // Decodes a present value (null included) into the member.
    util::Status (*get)(R&, Value value, const Place& at);
    // Writes the key, given as quoteJsonKey makes it, and the member (an absent optional
    // writes nothing).
    util::Status (*write)(const R&, util::JsonWriter& w, std::string_view quotedKey);
};

// A record is a type that publishes its field table.
template <class R>
concept Record = requires {
    { R::Fields() } -> std::convertible_to<std::span<const Field<R>>>;
};

// A record that keeps the keys it does not know.
template <class R>
concept KeepsUnknownKeys = requires(R r) {
    { r.AdditionalProperties } -> std::convertible_to<Json>;
};

// --- Value codecs. Scalars are plain functions (record.cpp); containers and records are
// templates. All are declared before any template uses them. A model's own value type (an
// enum) declares encode and decode beside it, in its namespace, where the templates find them.
util::Result<Json> encode(const std::string& v);
util::Result<Json> encode(bool v);
util::Result<Json> encode(std::int32_t v);
util::Result<Json> encode(double v);
util::Result<Json> encode(const util::Timestamp& v);
util::Result<Json> encode(const Json& v);
template <class T>
util::Result<Json> encode(const std::vector<T>& v);
template <Record R>
util::Result<Json> encode(const R& r);

util::Status decode(std::string& out, Value v, const Place& at);
util::Status decode(bool& out, Value v, const Place& at);
util::Status decode(std::int32_t& out, Value v, const Place& at);
util::Status decode(double& out, Value v, const Place& at);
util::Status decode(util::Timestamp& out, Value v, const Place& at);
util::Status decode(Json& out, Value v, const Place& at);
template <class T>
util::Status decode(std::vector<T>& out, Value v, const Place& at);
template <Record R>
util::Status decode(R& out, Value v, const Place& at);

// Writers straight into text; any other value is written as what encode makes of it.
inline util::Status emit(util::JsonWriter& w, const std::string& v) {
    w.string(v);
    return {};
}
inline util::Status emit(util::JsonWriter& w, bool v) {
    w.boolean(v);
    return {};
}
inline util::Status emit(util::JsonWriter& w, std::int32_t v) {
    w.integer(v);
    return {};
}
inline util::Status emit(util::JsonWriter& w, double v) { return w.number(v); }
template <class T>
util::Status emit(util::JsonWriter& w, const T& v);
template <class T>
util::Status emit(util::JsonWriter& w, const std::vector<T>& v);
template <Record R>
util::Status emit(util::JsonWriter& w, const R& r);

// A parsed JSON text. Its values live as long as it does; the parser it holds goes back to a
// per-thread spare when it ends, so that pages of a download reuse one parser's buffers.
class Document {
public:
    Document(Document&&) noexcept = default;
    Document& operator=(Document&&) noexcept = default;
    ~Document();
    Value root() const { return root_; }

private:
    friend util::Result<Document> parse(std::string_view text, Mode mode, std::size_t readableBeyond);
    Document() = default;
    std::unique_ptr<simdjson::dom::parser> parser_;
    Value root_;
};

// Parses text; the reader's error on malformed text (lenient: the parser's own words,
// strict: after "json: "). A text followed by kPadding readable bytes (readableBeyond) is
// parsed where it stands; any other is copied first.
inline constexpr std::size_t kPadding = simdjson::SIMDJSON_PADDING;
util::Result<Document> parse(std::string_view text, Mode mode = Mode::Strict, std::size_t readableBeyond = 0);
// The members of the object a record is read from: null reads as {} (no object), any other
// non-object fails.
util::Result<std::optional<simdjson::dom::object>> asObject(Value v, const Place& at);
// The value as a generic tree, for the keys that a record keeps without knowing them.
Json toJsonTree(Value v);
util::Error missingRequired(std::string_view key);
// A value of the wrong kind: want is the strict reader's name of the kind it reads, type
// the lenient reader's.
util::Error wrongKind(const Place& at, std::string_view want, std::string_view type, Value got);

// Which field of a table has a key. Built once per table, it looks at the one field that
// the key's length and first and last bytes point to, and compares once; only keys that
// share such a slot are looked for one by one.
class KeyIndex {
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    explicit KeyIndex(std::vector<std::string_view> keys);
    std::size_t find(std::string_view key) const {
        const std::uint8_t slot = slots_[slotOf(key)];
        if (slot == kNone) return npos;
        if (slot == kShared) return findShared(key);
        return keys_[slot] == key ? slot : npos;
    }

private:
    static constexpr std::uint8_t kNone = 0xFF;
    static constexpr std::uint8_t kShared = 0xFE;
    static std::size_t slotOf(std::string_view key) {
        const std::size_t ends =
            key.empty() ? 0 : static_cast<unsigned char>(key.front()) * 3u + static_cast<unsigned char>(key.back());
        return (key.size() * 7 + ends) % 128;
    }
    std::size_t findShared(std::string_view key) const;

    std::vector<std::string_view> keys_;
    std::array<std::uint8_t, 128> slots_;
};

template <Record R>
const KeyIndex& keyIndex() {
    static const KeyIndex index = [] {
        std::vector<std::string_view> keys;
        for (const auto& f : R::Fields()) keys.push_back(f.key);
        return KeyIndex(std::move(keys));
    }();
    return index;
}

// --- The record writer and reader.

template <Record R>
util::Result<Json> toTree(const R& r) {
    Json object = Json::object();
    for (const auto& f : R::Fields()) {
        if (auto st = f.put(r, object, f.key); !st) return std::unexpected(st.error());
    }
    // Unknown keys are written back; one that shares a field's key wins.
    if constexpr (KeepsUnknownKeys<R>) {
        if (r.AdditionalProperties.is_object()) {
            for (auto it = r.AdditionalProperties.begin(); it != r.AdditionalProperties.end(); ++it) {
                object[it.key()] = it.value();
            }
        }
    }
    return object;
}

// Reads the record at place at into fresh, a record as default-constructed (a member of a
// record being read, a new list element); on failure fresh is half read.
template <Record R>
util::Status readFresh(R& fresh, Value value, const Place& at) {
    auto object = asObject(value, at);
    if (!object) return std::unexpected(object.error());
    const auto fields = R::Fields();
    // One walk over the object hands each value to its field, or to the unknown keys; only
    // those are copied. Of a key given twice the last value counts.
    // (Room for the values, left unconstructed: only those present are ever read.)
    union Slot {
        Slot() {}
        Value value;
    };
    std::array<Slot, 32> values;
    std::array<bool, 32> present{};
    if (fields.size() > values.size()) return util::failure("record: too many fields");
    if (*object) {
        const KeyIndex& index = keyIndex<R>();
        for (const auto [key, member] : **object) {
            const std::size_t i = index.find(key);
            if (i != KeyIndex::npos) {
                values[i].value = member;
                present[i] = true;
            } else if constexpr (KeepsUnknownKeys<R>) {
                if (at.mode == Mode::Strict) fresh.AdditionalProperties[std::string(key)] = toJsonTree(member);
            }
        }
    }
    if (at.mode == Mode::Strict) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].presence == Presence::Required && !present[i])
                return std::unexpected(missingRequired(fields[i].key));
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!present[i]) continue;
        const Place place{.key = fields[i].key, .parent = &at, .mode = at.mode};
        if (auto st = fields[i].get(fresh, values[i].value, place); !st) return st;
    }
    return {};
}

// Reads the record at place at; on failure target is left as it was.
template <Record R>
util::Status fromObject(R& target, Value value, const Place& at) {
    R fresh{};
    if (auto st = readFresh(fresh, value, at); !st) return st;
    target = std::move(fresh);
    return {};
}

util::Result<std::string> writeCompact(const Json& tree);

template <Record R>
util::Result<std::string> marshal(const R& r) {
    auto tree = toTree(r);
    if (!tree) return std::unexpected(tree.error());
    return writeCompact(*tree);
}

template <Record R>
util::Status unmarshal(R& target, std::string_view text) {
    auto document = parse(text);
    if (!document) return std::unexpected(document.error());
    return fromObject(target, document->root(), {});
}

// Reads text leniently; an error about the whole text calls it name.
template <Record R>
util::Status unmarshalLenient(R& target, std::string_view text, std::string_view name) {
    auto document = parse(text, Mode::Lenient);
    if (!document) return std::unexpected(document.error());
    return fromObject(target, document->root(), Place{.key = name, .mode = Mode::Lenient});
}

template <class T>
util::Result<Json> encode(const std::vector<T>& v) {
    Json array = Json::array();
    for (const auto& e : v) {
        auto item = encode(e);
        if (!item) return item;
        array.push_back(std::move(*item));
    }
    return array;
}

template <Record R>
util::Result<Json> encode(const R& r) {
    return toTree(r);
}

template <class T>
util::Status decode(std::vector<T>& out, Value v, const Place& at) {
    out.clear();
    if (v.is_null()) return {};
    simdjson::dom::array array;
    if (v.get_array().get(array)) return std::unexpected(wrongKind(at, "array", "list", v));
    std::vector<T> items;
    items.reserve(array.size());
    for (const Value e : array) {
        // Read in place: a failure drops the whole list.
        const Place place{.key = at.key, .index = items.size(), .parent = &at, .mode = at.mode};
        if (auto st = decode(items.emplace_back(), e, place); !st) return st;
    }
    out = std::move(items);
    return {};
}

// out is as default-constructed: decode reads a member of a record being read, or a new
// list element, whose failure drops the whole record.
template <Record R>
util::Status decode(R& out, Value v, const Place& at) {
    return readFresh(out, v, at);
}

template <class T>
util::Status emit(util::JsonWriter& w, const T& v) {
    auto tree = encode(v);
    if (!tree) return std::unexpected(tree.error());
    return writeJsonValue(w, *tree);
}

template <class T>
util::Status emit(util::JsonWriter& w, const std::vector<T>& v) {
    w.beginArray();
    for (const auto& e : v) {
        if (auto st = emit(w, e); !st) return st;
    }
    w.endArray();
    return {};
}

// The keys of a record's field table as the writer writes them, quoted and escaped once.
template <Record R>
const std::vector<std::string>& quotedKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> quoted;
        for (const auto& f : R::Fields()) quoted.push_back(util::quoteJsonKey(f.key));
        return quoted;
    }();
    return keys;
}

// The record's fields in table order; unknown keys follow, except one that shares a
// field's key, whose value is written in the field's place (as the compact form does).
template <Record R>
util::Status emit(util::JsonWriter& w, const R& r) {
    w.beginObject();
    const auto fields = R::Fields();
    const std::string* quoted = quotedKeys<R>().data();
    for (const auto& f : fields) {
        const std::string_view quotedKey = *quoted++;
        if constexpr (KeepsUnknownKeys<R>) {
            if (r.AdditionalProperties.is_object()) {
                const auto known = r.AdditionalProperties.find(f.key);
                if (known != r.AdditionalProperties.end()) {
                    w.key(f.key);
                    if (auto st = writeJsonValue(w, *known); !st) return st;
                    continue;
                }
            }
        }
        if (auto st = f.write(r, w, quotedKey); !st) return st;
    }
    if constexpr (KeepsUnknownKeys<R>) {
        if (r.AdditionalProperties.is_object()) {
            for (auto it = r.AdditionalProperties.begin(); it != r.AdditionalProperties.end(); ++it) {
                if (std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.key == it.key(); }))
                    continue;
                w.key(it.key());
                if (auto st = writeJsonValue(w, it.value()); !st) return st;
            }
        }
    }
    w.endObject();
    return {};
}

// The record as indented JSON: keys in table order, two spaces per level unless said.
template <Record R>
util::Result<std::string> writeIndented(const R& r, int indent = 2) {
    std::string out;
    util::JsonWriter w(out, {indent});
    if (auto st = emit(w, r); !st) return std::unexpected(st.error());
    return out;
}

// --- Building field tables: field<&R::Member>("key", Presence::Required).

template <class M>
struct MemberOf;
template <class C, class V>
struct MemberOf<V C::*> {
    using Class = C;
    using Value = V;
};

template <class V>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};

template <auto Member>
util::Status putMember(const typename MemberOf<decltype(Member)>::Class& r, Json& object, std::string_view key) {
    using V = typename MemberOf<decltype(Member)>::Value;
    const V& value = r.*Member;
    if constexpr (IsOptional<V>::value) {
        if (IsNil(value)) return {};
        auto encoded = encode(*value);
        if (!encoded) return std::unexpected(encoded.error());
        object[std::string(key)] = std::move(*encoded);
    } else {
        auto encoded = encode(value);
        if (!encoded) return std::unexpected(encoded.error());
        object[std::string(key)] = std::move(*encoded);
    }
    return {};
}

template <auto Member>
util::Status getMember(typename MemberOf<decltype(Member)>::Class& r, Value v, const Place& at) {
    using V = typename MemberOf<decltype(Member)>::Value;
    V& value = r.*Member;
    if constexpr (IsOptional<V>::value) {
        // A null optional stays absent.
        if (v.is_null()) {
            value.reset();
            return {};
        }
        // Read in place: a failure drops the whole record.
        return decode(value.emplace(), v, at);
    } else {
        return decode(value, v, at);
    }
}

template <auto Member>
util::Status writeMember(const typename MemberOf<decltype(Member)>::Class& r, util::JsonWriter& w,
                         std::string_view quotedKey) {
    using V = typename MemberOf<decltype(Member)>::Value;
    const V& value = r.*Member;
    if constexpr (IsOptional<V>::value) {
        if (!value) return {};
        w.quotedKey(quotedKey);
        return emit(w, *value);
    } else if constexpr (std::is_same_v<V, std::string>) {
        w.member(quotedKey, value);
        return {};
    } else {
        w.quotedKey(quotedKey);
        return emit(w, value);
    }
}

template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::Class> field(std::string_view key, Presence presence) {
    return {key, presence, &putMember<Member>, &getMember<Member>, &writeMember<Member>};
}

inline constexpr Presence Required = Presence::Required;
inline constexpr Presence Optional = Presence::Optional;

}  // namespace record

// Defines, in a wire record's .cpp file, the three operations that BRISVAL_RECORD_OPERATIONS
// declares (wire_record.hpp).
#define BRISVAL_RECORD_DEFINITIONS(Type)                                                         \
    ::util::Result<::record::Json> Type::ToMap() const { return ::record::toTree(*this); }       \
    ::util::Result<::std::string> Type::MarshalJSON() const { return ::record::marshal(*this); } \
    ::util::Status Type::UnmarshalJSON(::std::string_view text) { return ::record::unmarshal(*this, text); }
