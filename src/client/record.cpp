#include "client/record.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "util/json_writer.hpp"

namespace client::record {
namespace {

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

}  // namespace

util::Error wrongKind(std::string_view key, std::string_view want, const nlohmann::json& got) {
    if (key.empty()) return util::Error(fmt::format("json: cannot read {} as {}", kindName(got), want));
    return util::Error(fmt::format("json: cannot read {} as {} for key \"{}\"", kindName(got), want, key));
}

util::Error missingRequired(std::string_view key) {
    return util::Error(fmt::format("no value given for required property {}", key));
}

util::Result<nlohmann::json> parse(std::string_view text) {
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return util::failure(fmt::format("json: {}", e.what()));
    }
}

util::Result<const nlohmann::json*> asObject(const nlohmann::json& v, std::string_view key) {
    static const nlohmann::json kEmpty = nlohmann::json::object();
    if (v.is_null()) return &kEmpty;
    if (!v.is_object()) return std::unexpected(wrongKind(key, "object", v));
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
    if (!std::isfinite(v)) return util::failure("json: unsupported value: " + fmt::format("{}", v));
    return nlohmann::json(v);
}
util::Result<nlohmann::json> encode(const util::Timestamp& v) {
    auto text = util::formatRfc3339(v);
    if (!text) return std::unexpected(text.error());
    return nlohmann::json(std::move(*text));
}
util::Result<nlohmann::json> encode(KsefInvoiceVersion v) { return nlohmann::json(std::string(ToString(v))); }
util::Result<nlohmann::json> encode(const nlohmann::json& v) { return v; }

// --- reading; a required key given as null leaves the field at its empty value

util::Status decode(std::string& out, const nlohmann::json& v, std::string_view key) {
    if (v.is_null()) {
        out.clear();
        return {};
    }
    if (!v.is_string()) return std::unexpected(wrongKind(key, "text", v));
    out = v.get<std::string>();
    return {};
}

util::Status decode(bool& out, const nlohmann::json& v, std::string_view key) {
    if (v.is_null()) {
        out = false;
        return {};
    }
    if (!v.is_boolean()) return std::unexpected(wrongKind(key, "flag", v));
    out = v.get<bool>();
    return {};
}

util::Status decode(std::int32_t& out, const nlohmann::json& v, std::string_view key) {
    if (v.is_null()) {
        out = 0;
        return {};
    }
    // Only a number written without fraction or exponent is an integer to the parser.
    if (v.is_number_integer()) {
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u <= static_cast<std::uint64_t>(hi)) {
                out = static_cast<std::int32_t>(u);
                return {};
            }
        } else {
            const auto i = v.get<std::int64_t>();
            if (i >= lo && i <= hi) {
                out = static_cast<std::int32_t>(i);
                return {};
            }
        }
        return std::unexpected(util::Error(fmt::format("json: number {} out of range for int32 for key \"{}\"", v.dump(), key)));
    }
    return std::unexpected(wrongKind(key, "int32", v));
}

util::Status decode(double& out, const nlohmann::json& v, std::string_view key) {
    if (v.is_null()) {
        out = 0;
        return {};
    }
    if (!v.is_number()) return std::unexpected(wrongKind(key, "double", v));
    out = v.get<double>();
    return {};
}

util::Status decode(util::Timestamp& out, const nlohmann::json& v, std::string_view key) {
    if (v.is_null()) {
        out = util::Timestamp{};
        return {};
    }
    if (!v.is_string()) return std::unexpected(wrongKind(key, "timestamp", v));
    auto t = util::parseRfc3339(v.get_ref<const std::string&>());
    if (!t) return std::unexpected(util::Error::wrap(fmt::format("json: timestamp for key \"{}\"", key), t.error()));
    out = *t;
    return {};
}

util::Status decode(KsefInvoiceVersion& out, const nlohmann::json& v, std::string_view key) {
    if (v.is_null()) {
        out = KsefInvoiceVersion::UnknownDefaultOpenApi;
        return {};
    }
    if (!v.is_string()) return std::unexpected(wrongKind(key, "text", v));
    out = KsefInvoiceVersionFromText(v.get_ref<const std::string&>());
    return {};
}

util::Status decode(nlohmann::json& out, const nlohmann::json& v, std::string_view) {
    out = v;
    return {};
}

}  // namespace client::record
