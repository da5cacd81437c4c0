/*
 * Turns scalar values into JSON and back, and words the errors for values that do not fit. The
 * scalar decode overloads check the kind of a value before they convert it, so a mismatch becomes
 * a returned error from wrongKind and not an exception of the JSON library. Place carries the key,
 * the index, the link to the parent and the mode down to these functions; the mode picks between
 * two wordings of the same failure.
 */
#include "client/record.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "util/json_writer.hpp"

namespace client::record {
namespace {

// The parser stores 5 as unsigned and -5 as signed, so both integer kinds must share one word
// here.
std::string_view kindName(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "flag";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer";
        case nlohmann::json::value_t::number_float: return "number";
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::array: return "array";
        case nlohmann::json::value_t::object: return "object";
        default: return "value";
    }
}

// The lenient reader's words for the kind of a value.
std::string lenientKindName(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::boolean: return "bool";
        case nlohmann::json::value_t::array: return "array";
        case nlohmann::json::value_t::object: return "object";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        // The number itself is part of the message: 1.5 gives "number 1.5".
        case nlohmann::json::value_t::number_float: return "number " + v.dump();
        // Null ends up here and takes the library's own name for it.
        default: return v.type_name();
    }
}

// The path from the top to at, as in invoices[0].seller; the top itself is named by its key.
void appendPath(std::string& out, const Place& at) {
    // The top adds nothing, so a path starts with the first key below it.
    if (at.parent == nullptr) return;
    // Parents are written first, which puts the outermost key in front.
    appendPath(out, *at.parent);
    if (at.index != Place::kNoIndex) {
        out += fmt::format("[{}]", at.index);
    } else {
        // The dot only separates: "invoices" goes into an empty string without one, "[0]" is
        // attached directly, and then ".seller" follows.
        if (!out.empty()) out.push_back('.');
        out += at.key;
    }
}

// Falls back to the place's own key when the walk yields nothing, as it does for the top.
std::string pathOf(const Place& at) {
    std::string path;
    appendPath(path, at);
    return path.empty() ? std::string(at.key) : path;
}

}  // namespace

// Lenient mode reports the whole path and uses type; the other wording names just the innermost
// key and uses want.
util::Error wrongKind(const Place& at, std::string_view want, std::string_view type, const nlohmann::json& got) {
    if (at.mode == Mode::Lenient)
        return util::Error(fmt::format("json: cannot unmarshal {} into field {} of type {}", lenientKindName(got), pathOf(at), type));
    if (at.key.empty()) return util::Error(fmt::format("json: cannot read {} as {}", kindName(got), want));
    return util::Error(fmt::format("json: cannot read {} as {} for key \"{}\"", kindName(got), want, at.key));
}

util::Error missingRequired(std::string_view key) {
    return util::Error(fmt::format("no value given for required property {}", key));
}

util::Result<nlohmann::json> parse(std::string_view text, Mode mode) {
    // The library throws on malformed text, including empty text and anything left over after the
    // first value; the exception stops here and becomes a returned error.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        if (mode == Mode::Lenient) return util::failure(e.what());
        return util::failure(fmt::format("json: {}", e.what()));
    }
}

// The result points into v or at the shared empty object, so the caller must keep v alive while
// using it and has nothing to free.
util::Result<const nlohmann::json*> asObject(const nlohmann::json& v, const Place& at) {
    // Static, because the pointer handed out for null has to outlive this call.
    static const nlohmann::json kEmpty = nlohmann::json::object();
    if (v.is_null()) return &kEmpty;
    if (!v.is_object()) return std::unexpected(wrongKind(at, "object", "object", v));
    return &v;
}

util::Result<std::string> writeCompact(const nlohmann::json& tree) {
    return util::writeJson(tree);
}

// --- writing

util::Result<nlohmann::json> encode(const std::string& v) { return nlohmann::json(v); }
util::Result<nlohmann::json> encode(bool v) { return nlohmann::json(v); }
util::Result<nlohmann::json> encode(std::int32_t v) { return nlohmann::json(v); }
util::Result<nlohmann::json> encode(double v) {
    // JSON has no form for NaN or infinity, and the library's own dump would turn them into null
    // without an error.
    if (!std::isfinite(v)) return util::failure("json: unsupported value: " + fmt::format("{}", v));
    return nlohmann::json(v);
}
util::Result<nlohmann::json> encode(const util::Timestamp& v) {
    auto text = util::formatRfc3339(v);
    if (!text) return std::unexpected(text.error());
    return nlohmann::json(std::move(*text));
}
util::Result<nlohmann::json> encode(const nlohmann::json& v) { return v; }

// --- reading; a required key given as null leaves the field at its empty value

util::Status decode(std::string& out, const nlohmann::json& v, const Place& at) {
    if (v.is_null()) {
        out.clear();
        return {};
    }
    if (!v.is_string()) return std::unexpected(wrongKind(at, "text", "string", v));
    out = v.get<std::string>();
    return {};
}

util::Status decode(bool& out, const nlohmann::json& v, const Place& at) {
    if (v.is_null()) {
        out = false;
        return {};
    }
    if (!v.is_boolean()) return std::unexpected(wrongKind(at, "flag", "bool", v));
    out = v.get<bool>();
    return {};
}

util::Status decode(std::int32_t& out, const nlohmann::json& v, const Place& at) {
    if (v.is_null()) {
        out = 0;
        return {};
    }
    // Only a number written without fraction or exponent is an integer to the parser.
    if (v.is_number_integer()) {
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        // Unsigned values need their own branch: 18446744073709551615 read as a signed 64-bit
        // number would become -1 and pass the range test.
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(hi)) {
                out = static_cast<std::int32_t>(u);
                return {};
            }
        } else {
            const auto i = v.get<std::int64_t>();
            // Both bounds are included: -2147483648 is accepted, while 2147483648 arrives in the
            // unsigned branch, exceeds 2147483647 and falls through to the errors below.
            if (i >= lo && i <= hi) {
                out = static_cast<std::int32_t>(i);
                return {};
            }
        }
        // Lenient mode has no separate range error; a number that is too large is reported like a
        // value of the wrong kind.
        if (at.mode == Mode::Lenient) return std::unexpected(wrongKind(at, "int32", "int32", v));
        return std::unexpected(util::Error(fmt::format("json: number {} out of range for int32 for key \"{}\"", v.dump(), at.key)));
    }
    // Besides texts, flags and the like, 1.0 and 1e3 end here, even though their values are whole.
    return std::unexpected(wrongKind(at, "int32", "int32", v));
}

util::Status decode(double& out, const nlohmann::json& v, const Place& at) {
    if (v.is_null()) {
        out = 0;
        return {};
    }
    // Integers pass as well, so 5 reads as 5.0; beyond 2^53 the conversion may round.
    if (!v.is_number()) return std::unexpected(wrongKind(at, "double", "float64", v));
    out = v.get<double>();
    return {};
}

util::Status decode(util::Timestamp& out, const nlohmann::json& v, const Place& at) {
    if (v.is_null()) {
        out = util::Timestamp{};
        return {};
    }
    if (!v.is_string()) return std::unexpected(wrongKind(at, "timestamp", "timestamp", v));
    auto t = util::parseRfc3339(v.get_ref<const std::string&>());
    // The parser's error is wrapped with the key, and out is assigned only after a successful
    // parse.
    if (!t) return std::unexpected(util::Error::wrap(fmt::format("json: timestamp for key \"{}\"", at.key), t.error()));
    out = *t;
    return {};
}

// Accepts every kind, and null stays a JSON null instead of becoming an empty value.
util::Status decode(nlohmann::json& out, const nlohmann::json& v, const Place&) {
    out = v;
    return {};
}

}  // namespace client::record
