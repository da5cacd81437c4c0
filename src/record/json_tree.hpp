#pragma once
// Writes a generic tree with the program's text rules, through util::JsonWriter, with keys in
// the iteration order of the tree's object type: ascending byte order for Json, insertion
// order for nlohmann::ordered_json.
#include <cstdint>
#include <string>

#include "record/json.hpp"
#include "util/error.hpp"
#include "util/json_writer.hpp"

namespace record {

// Writes a tree's value through w.
template <class Tree>
util::Status writeJsonValue(util::JsonWriter& w, const Tree& v) {
    switch (v.type()) {
        case Json::value_t::null: w.null(); return {};
        case Json::value_t::boolean: w.boolean(v.template get<bool>()); return {};
        case Json::value_t::number_integer: w.integer(v.template get<std::int64_t>()); return {};
        case Json::value_t::number_unsigned: w.integer(v.template get<std::uint64_t>()); return {};
        case Json::value_t::number_float: return w.number(v.template get<double>());
        case Json::value_t::string: w.string(v.template get_ref<const std::string&>()); return {};
        case Json::value_t::array:
            w.beginArray();
            for (const auto& e : v) {
                if (auto st = writeJsonValue(w, e); !st) return st;
            }
            w.endArray();
            return {};
        case Json::value_t::object:
            w.beginObject();
            for (auto it = v.begin(); it != v.end(); ++it) {
                w.key(it.key());
                if (auto st = writeJsonValue(w, it.value()); !st) return st;
            }
            w.endObject();
            return {};
        case Json::value_t::binary:
        case Json::value_t::discarded: return util::failure("json: unsupported value type");
    }
    return util::failure("json: unsupported value type");
}

template <class Tree>
util::Result<std::string> writeJson(const Tree& v, util::JsonLayout layout = {}) {
    std::string out;
    util::JsonWriter w(out, layout);
    if (auto st = writeJsonValue(w, v); !st) return std::unexpected(st.error());
    return out;
}

}  // namespace record
