#pragma once
// Writes a JSON tree with the program's text rules (json_text.hpp). Keys come in the
// iteration order of the tree's object type: ascending byte order for nlohmann::json,
// insertion order for nlohmann::ordered_json.
#include <nlohmann/json.hpp>
#include <string>

#include "util/error.hpp"
#include "util/json_text.hpp"

namespace util {

struct JsonLayout {
    int indent = -1;  // -1: compact; otherwise spaces per level, one key or element per line
};

namespace detail {

template <class Json>
Status writeJsonValue(std::string& out, const Json& v, JsonLayout layout, int depth) {
    const bool pretty = layout.indent >= 0;
    const auto newline = [&](int d) {
        if (!pretty) return;
        out.push_back('\n');
        out.append(static_cast<std::size_t>(d * layout.indent), ' ');
    };
    switch (v.type()) {
        case nlohmann::json::value_t::null: out += "null"; return {};
        case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; return {};
        case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); return {};
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); return {};
        case nlohmann::json::value_t::number_float: {
            auto text = formatJsonDouble(v.template get<double>());
            if (!text) return std::unexpected(text.error());
            out += *text;
            return {};
        }
        case nlohmann::json::value_t::string: appendJsonString(out, v.template get_ref<const std::string&>()); return {};
        case nlohmann::json::value_t::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& e : v) {
                if (!first) out.push_back(',');
                first = false;
                newline(depth + 1);
                if (auto st = writeJsonValue(out, e, layout, depth + 1); !st) return st;
            }
            if (!first) newline(depth);
            out.push_back(']');
            return {};
        }
        case nlohmann::json::value_t::object: {
            out.push_back('{');
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out.push_back(',');
                first = false;
                newline(depth + 1);
                appendJsonString(out, it.key());
                out += pretty ? ": " : ":";
                if (auto st = writeJsonValue(out, it.value(), layout, depth + 1); !st) return st;
            }
            if (!first) newline(depth);
            out.push_back('}');
            return {};
        }
        case nlohmann::json::value_t::binary:
        case nlohmann::json::value_t::discarded: return failure("json: unsupported value type");
    }
    return failure("json: unsupported value type");
}

}  // namespace detail

template <class Json>
Result<std::string> writeJson(const Json& v, JsonLayout layout = {}) {
    std::string out;
    if (auto st = detail::writeJsonValue(out, v, layout, 0); !st) return std::unexpected(st.error());
    return out;
}

}  // namespace util
