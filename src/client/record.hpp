#pragma once
// One reader and one writer for every wire record. A record is a plain struct that lists its
// fields once, in a table of (JSON key, presence, member); everything else happens here:
// required-key checks in table order, null handling, optional fields, nested records and
// lists, and the catch-all AdditionalProperties.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_ksef_invoice_version.hpp"
#include "util/error.hpp"
#include "util/timestamp.hpp"

namespace client::record {

enum class Presence { Required, Optional };

template <class R>
struct Field {
    std::string_view key;
    Presence presence;
    // Puts the member under key into object (an absent optional puts nothing).
    util::Status (*put)(const R&, nlohmann::json& object, std::string_view key);
    // Decodes a present value (null included) into the member.
    util::Status (*get)(R&, const nlohmann::json& value, std::string_view key);
};

// A record is a type that publishes its field table.
template <class R>
concept Record = requires {
    { R::Fields() } -> std::convertible_to<std::span<const Field<R>>>;
};

// --- Value codecs. Scalars are plain functions (record.cpp); containers and records are
// templates. All are declared before any template uses them.
util::Result<nlohmann::json> encode(const std::string& v);
util::Result<nlohmann::json> encode(bool v);
util::Result<nlohmann::json> encode(std::int32_t v);
util::Result<nlohmann::json> encode(double v);
util::Result<nlohmann::json> encode(const util::Timestamp& v);
util::Result<nlohmann::json> encode(KsefInvoiceVersion v);
util::Result<nlohmann::json> encode(const nlohmann::json& v);
template <class T>
util::Result<nlohmann::json> encode(const std::vector<T>& v);
template <Record R>
util::Result<nlohmann::json> encode(const R& r);

util::Status decode(std::string& out, const nlohmann::json& v, std::string_view key);
util::Status decode(bool& out, const nlohmann::json& v, std::string_view key);
util::Status decode(std::int32_t& out, const nlohmann::json& v, std::string_view key);
util::Status decode(double& out, const nlohmann::json& v, std::string_view key);
util::Status decode(util::Timestamp& out, const nlohmann::json& v, std::string_view key);
util::Status decode(KsefInvoiceVersion& out, const nlohmann::json& v, std::string_view key);
util::Status decode(nlohmann::json& out, const nlohmann::json& v, std::string_view key);
template <class T>
util::Status decode(std::vector<T>& out, const nlohmann::json& v, std::string_view key);
template <Record R>
util::Status decode(R& out, const nlohmann::json& v, std::string_view key);

// Parses text as a generic JSON value; the reader's error on malformed text.
util::Result<nlohmann::json> parse(std::string_view text);
// The object a record is read from: null reads as {}, any other non-object fails.
// The object a record is read from, without copying it: null reads as {}, any other
// non-object fails.
util::Result<const nlohmann::json*> asObject(const nlohmann::json& v, std::string_view key);
util::Error missingRequired(std::string_view key);

// --- The record writer and reader.

template <Record R>
util::Result<nlohmann::json> toTree(const R& r) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& f : R::Fields()) {
        if (auto st = f.put(r, object, f.key); !st) return std::unexpected(st.error());
    }
    // Unknown keys are written back; one that shares a field's key wins.
    if (r.AdditionalProperties.is_object()) {
        for (auto it = r.AdditionalProperties.begin(); it != r.AdditionalProperties.end(); ++it) {
            object[it.key()] = it.value();
        }
    }
    return object;
}

template <Record R>
util::Status fromObject(R& target, const nlohmann::json& value, std::string_view key) {
    auto found = asObject(value, key);
    if (!found) return std::unexpected(found.error());
    const nlohmann::json& object = **found;
    const auto fields = R::Fields();
    // One walk over the object hands each value to its field, or to the unknown keys; only
    // those are copied, since pages of metadata are large.
    std::array<const nlohmann::json*, 32> values{};
    if (fields.size() > values.size()) return util::failure("record: too many fields");
    R fresh{};
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto f = std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.key == it.key(); });
        if (f == fields.end()) fresh.AdditionalProperties[it.key()] = it.value();
        else values[static_cast<std::size_t>(f - fields.begin())] = &it.value();
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].presence == Presence::Required && values[i] == nullptr) return std::unexpected(missingRequired(fields[i].key));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (values[i] == nullptr) continue;
        if (auto st = fields[i].get(fresh, *values[i], fields[i].key); !st) return st;
    }
    target = std::move(fresh);
    return {};
}

util::Result<std::string> writeCompact(const nlohmann::json& tree);

template <Record R>
util::Result<std::string> marshal(const R& r) {
    auto tree = toTree(r);
    if (!tree) return std::unexpected(tree.error());
    return writeCompact(*tree);
}

template <Record R>
util::Status unmarshal(R& target, std::string_view text) {
    auto value = parse(text);
    if (!value) return std::unexpected(value.error());
    return fromObject(target, *value, {});
}

template <class T>
util::Result<nlohmann::json> encode(const std::vector<T>& v) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& e : v) {
        auto item = encode(e);
        if (!item) return item;
        array.push_back(std::move(*item));
    }
    return array;
}

template <Record R>
util::Result<nlohmann::json> encode(const R& r) {
    return toTree(r);
}

util::Error wrongKind(std::string_view key, std::string_view want, const nlohmann::json& got);

template <class T>
util::Status decode(std::vector<T>& out, const nlohmann::json& v, std::string_view key) {
    out.clear();
    if (v.is_null()) return {};
    if (!v.is_array()) return std::unexpected(wrongKind(key, "array", v));
    std::vector<T> items;
    items.reserve(v.size());
    for (const auto& e : v) {
        T item{};
        if (auto st = decode(item, e, key); !st) return st;
        items.push_back(std::move(item));
    }
    out = std::move(items);
    return {};
}

template <Record R>
util::Status decode(R& out, const nlohmann::json& v, std::string_view key) {
    return fromObject(out, v, key);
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
util::Status putMember(const typename MemberOf<decltype(Member)>::Class& r, nlohmann::json& object,
                       std::string_view key) {
    using V = typename MemberOf<decltype(Member)>::Value;
    const V& value = r.*Member;
    if constexpr (IsOptional<V>::value) {
        if (!value) return {};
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
util::Status getMember(typename MemberOf<decltype(Member)>::Class& r, const nlohmann::json& v, std::string_view key) {
    using V = typename MemberOf<decltype(Member)>::Value;
    V& value = r.*Member;
    if constexpr (IsOptional<V>::value) {
        // A null optional stays absent.
        if (v.is_null()) {
            value.reset();
            return {};
        }
        typename V::value_type inner{};
        if (auto st = decode(inner, v, key); !st) return st;
        value = std::move(inner);
        return {};
    } else {
        return decode(value, v, key);
    }
}

template <auto Member>
constexpr Field<typename MemberOf<decltype(Member)>::Class> field(std::string_view key, Presence presence) {
    return {key, presence, &putMember<Member>, &getMember<Member>};
}

inline constexpr Presence Required = Presence::Required;
inline constexpr Presence Optional = Presence::Optional;

}  // namespace client::record

// Declares the three operations every record offers; they all go through the generic
// reader and writer above.
#define BRISVAL_RECORD_OPERATIONS(Type)                                                                  \
    static std::span<const ::client::record::Field<Type>> Fields();                                     \
    /* The record as the key-to-value object that is serialised. */                                     \
    ::util::Result<::nlohmann::json> ToMap() const { return ::client::record::toTree(*this); }         \
    /* Compact JSON, keys in ascending byte order. */                                                   \
    ::util::Result<::std::string> MarshalJSON() const { return ::client::record::marshal(*this); }     \
    /* Fills the record from JSON text; on failure the record is left as it was. */                     \
    ::util::Status UnmarshalJSON(::std::string_view text) { return ::client::record::unmarshal(*this, text); }
