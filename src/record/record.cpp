#include "record/record.hpp"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "record/json_tree.hpp"

namespace record {
namespace {

using simdjson::dom::element_type;

// simdjson refuses deeper texts, and so does the fallback: the tree of unknown keys is
// built recursively.
constexpr std::size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;

std::string_view kindName(Value v) {
    switch (v.type()) {
        case element_type::NULL_VALUE: return "null";
        case element_type::BOOL: return "flag";
        case element_type::INT64:
        case element_type::UINT64: return "integer";
        case element_type::DOUBLE: return "number";
        case element_type::STRING: return "string";
        case element_type::ARRAY: return "array";
        case element_type::OBJECT: return "object";
    }
    return "value";
}

// A number as the generic tree writes it.
std::string numberText(Value v) {
    switch (v.type()) {
        case element_type::INT64: return fmt::format("{}", v.get_int64().value_unsafe());
        case element_type::UINT64: return fmt::format("{}", v.get_uint64().value_unsafe());
        default: return Json(v.get_double().value_unsafe()).dump();
    }
}

// The lenient reader's words for the kind of a value.
std::string lenientKindName(Value v) {
    switch (v.type()) {
        case element_type::STRING: return "string";
        case element_type::BOOL: return "bool";
        case element_type::ARRAY: return "array";
        case element_type::OBJECT: return "object";
        case element_type::INT64:
        case element_type::UINT64:
        case element_type::DOUBLE: return "number " + numberText(v);
        case element_type::NULL_VALUE: break;
    }
    return "null";
}

// The path from the top to at, as in invoices[0].seller; the top itself is named by its key.
void appendPath(std::string& out, const Place& at) {
    if (at.parent == nullptr) return;
    appendPath(out, *at.parent);
    if (at.index != Place::kNoIndex) {
        out += fmt::format("[{}]", at.index);
    } else {
        if (!out.empty()) out.push_back('.');
        out += at.key;
    }
}

std::string pathOf(const Place& at) {
    std::string path;
    appendPath(path, at);
    return path.empty() ? std::string(at.key) : path;
}

util::Error parseError(Mode mode, std::string_view what) {
    if (mode == Mode::Lenient) return util::Error(std::string(what));
    return util::Error(fmt::format("json: {}", what));
}

// Spare parsers of this thread, so that the buffers grown for one text serve the next.
std::vector<std::unique_ptr<simdjson::dom::parser>>& spareParsers() {
    thread_local std::vector<std::unique_ptr<simdjson::dom::parser>> spare;
    return spare;
}

std::unique_ptr<simdjson::dom::parser> takeParser() {
    auto& spare = spareParsers();
    if (spare.empty()) return std::make_unique<simdjson::dom::parser>();
    auto parser = std::move(spare.back());
    spare.pop_back();
    return parser;
}

// The generic reader's view of a text that simdjson refused: its own error for malformed
// text, or the text written anew in a form simdjson reads the same way (a byte-order mark
// dropped, integers beyond 64 bits as the floating-point numbers they read as).
util::Result<std::string> normalizedByTreeReader(std::string_view text, Mode mode, simdjson::error_code refusal) {
    const auto tooDeep = [&] {
        return std::unexpected(parseError(mode, simdjson::error_message(simdjson::DEPTH_ERROR)));
    };
    try {
        // accept builds nothing, so that a malformed text gets the generic reader's words
        // however deep it is nested.
        if (!Json::accept(text)) return Json::parse(text).dump();  // throws the reader's error
        if (refusal == simdjson::DEPTH_ERROR) return tooDeep();
        const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t, Json&) {
            if (static_cast<std::size_t>(depth) > kMaxDepth) throw std::length_error("too deep");
            return true;
        };
        return Json::parse(text, limitDepth).dump();
    } catch (const Json::exception& e) {
        return std::unexpected(parseError(mode, e.what()));
    } catch (const std::length_error&) {
        return tooDeep();
    }
}

}  // namespace

Document::~Document() {
    if (parser_) spareParsers().push_back(std::move(parser_));
}

util::Result<Document> parse(std::string_view text, Mode mode, std::size_t readableBeyond) try {
    Document document;
    document.parser_ = takeParser();
    const bool copy = readableBeyond < kPadding;
    auto error = document.parser_->parse(text.data(), text.size(), copy).get(document.root_);
    if (error == simdjson::SUCCESS) return document;
    // The two readers differ at the margins; the generic reader has the last word there.
    auto normalized = normalizedByTreeReader(text, mode, error);
    if (!normalized) return std::unexpected(normalized.error());
    error = document.parser_->parse(*normalized).get(document.root_);
    if (error != simdjson::SUCCESS) return std::unexpected(parseError(mode, simdjson::error_message(error)));
    return document;
} catch (const std::bad_alloc&) {
    // A record of tens of megabytes needs several times its size while it is read.
    return util::failure("out of memory reading a record of " + std::to_string(text.size()) + " bytes");
}

KeyIndex::KeyIndex(std::vector<std::string_view> keys) : keys_(std::move(keys)) {
    slots_.fill(kNone);
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        std::uint8_t& slot = slots_[slotOf(keys_[i])];
        slot = slot == kNone ? static_cast<std::uint8_t>(i) : kShared;
    }
}

std::size_t KeyIndex::findShared(std::string_view key) const {
    const auto f = std::find(keys_.begin(), keys_.end(), key);
    return f == keys_.end() ? npos : static_cast<std::size_t>(f - keys_.begin());
}

util::Result<std::optional<simdjson::dom::object>> asObject(Value v, const Place& at) {
    if (v.is_null()) return std::nullopt;
    simdjson::dom::object object;
    if (v.get_object().get(object)) return std::unexpected(wrongKind(at, "object", "object", v));
    return object;
}

Json toJsonTree(Value v) {
    switch (v.type()) {
        case element_type::NULL_VALUE: return nullptr;
        case element_type::BOOL: return v.get_bool().value_unsafe();
        case element_type::INT64: {
            // The generic reader keeps integers that are not negative as unsigned.
            const std::int64_t i = v.get_int64().value_unsafe();
            if (i >= 0) return static_cast<std::uint64_t>(i);
            return i;
        }
        case element_type::UINT64: return v.get_uint64().value_unsafe();
        case element_type::DOUBLE: return v.get_double().value_unsafe();
        case element_type::STRING: return std::string(v.get_string().value_unsafe());
        case element_type::ARRAY: {
            const simdjson::dom::array items = v.get_array().value_unsafe();
            Json array = Json::array();
            for (const Value e : items) array.push_back(toJsonTree(e));
            return array;
        }
        case element_type::OBJECT: {
            const simdjson::dom::object members = v.get_object().value_unsafe();
            Json object = Json::object();
            for (const auto [key, member] : members) object[std::string(key)] = toJsonTree(member);
            return object;
        }
    }
    return nullptr;
}

util::Error wrongKind(const Place& at, std::string_view want, std::string_view type, Value got) {
    if (at.mode == Mode::Lenient)
        return util::Error(
            fmt::format("json: cannot unmarshal {} into field {} of type {}", lenientKindName(got), pathOf(at), type));
    if (at.key.empty()) return util::Error(fmt::format("json: cannot read {} as {}", kindName(got), want));
    return util::Error(fmt::format("json: cannot read {} as {} for key \"{}\"", kindName(got), want, at.key));
}

util::Error missingRequired(std::string_view key) {
    return util::Error(fmt::format("no value given for required property {}", key));
}

util::Result<std::string> writeCompact(const Json& tree) { return writeJson(tree); }

// --- writing

util::Result<Json> encode(const std::string& v) { return Json(v); }
util::Result<Json> encode(bool v) { return Json(v); }
util::Result<Json> encode(std::int32_t v) { return Json(v); }
util::Result<Json> encode(double v) {
    if (!std::isfinite(v)) return util::failure("json: unsupported value: " + fmt::format("{}", v));
    return Json(v);
}
util::Result<Json> encode(const util::Timestamp& v) {
    auto text = util::formatRfc3339(v);
    if (!text) return std::unexpected(text.error());
    return Json(std::move(*text));
}
util::Result<Json> encode(const Json& v) { return v; }

// --- reading; a required key given as null leaves the field at its empty value

util::Status decode(std::string& out, Value v, const Place& at) {
    if (v.is_null()) {
        out.clear();
        return {};
    }
    std::string_view text;
    if (v.get_string().get(text)) return std::unexpected(wrongKind(at, "text", "string", v));
    // Made anew rather than assigned: the fields read are fresh, and a new string costs less.
    out = std::string(text);
    return {};
}

util::Status decode(bool& out, Value v, const Place& at) {
    if (v.is_null()) {
        out = false;
        return {};
    }
    if (v.get_bool().get(out)) return std::unexpected(wrongKind(at, "flag", "bool", v));
    return {};
}

util::Status decode(std::int32_t& out, Value v, const Place& at) {
    if (v.is_null()) {
        out = 0;
        return {};
    }
    // Only a number written without fraction or exponent is an integer to the parser.
    const auto type = v.type();
    if (type != element_type::INT64 && type != element_type::UINT64)
        return std::unexpected(wrongKind(at, "int32", "int32", v));
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (type == element_type::INT64) {
        const std::int64_t i = v.get_int64().value_unsafe();
        if (i >= lo && i <= hi) {
            out = static_cast<std::int32_t>(i);
            return {};
        }
    }
    if (at.mode == Mode::Lenient) return std::unexpected(wrongKind(at, "int32", "int32", v));
    return std::unexpected(
        util::Error(fmt::format("json: number {} out of range for int32 for key \"{}\"", numberText(v), at.key)));
}

util::Status decode(double& out, Value v, const Place& at) {
    if (v.is_null()) {
        out = 0;
        return {};
    }
    if (!v.is_number()) return std::unexpected(wrongKind(at, "double", "float64", v));
    // A zero is read without its sign: the parser reads "-0" as the integer 0, so a negative
    // zero ("-0.0", "-0e20") kept here would be written "-0" and read back as another number.
    const double read = v.get_double().value_unsafe();
    out = read == 0 ? 0.0 : read;
    return {};
}

util::Status decode(util::Timestamp& out, Value v, const Place& at) {
    if (v.is_null()) {
        out = util::Timestamp{};
        return {};
    }
    std::string_view text;
    if (v.get_string().get(text)) return std::unexpected(wrongKind(at, "timestamp", "timestamp", v));
    auto t = util::parseRfc3339(text);
    if (!t) return std::unexpected(util::Error::wrap(fmt::format("json: timestamp for key \"{}\"", at.key), t.error()));
    out = *t;
    return {};
}

util::Status decode(Json& out, Value v, const Place&) {
    out = toJsonTree(v);
    return {};
}

}  // namespace record
