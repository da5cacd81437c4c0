#pragma once
// The invoice version that a batch upload declares.
#include <string_view>

#include "record/field_table.hpp"
#include "record/json.hpp"
#include "util/error.hpp"

namespace client {

enum class KsefInvoiceVersion { V2, V3, UnknownDefaultOpenApi };

// "v2", "v3", "unknown_default_open_api".
constexpr std::string_view ToString(KsefInvoiceVersion v) {
    switch (v) {
        case KsefInvoiceVersion::V2: return "v2";
        case KsefInvoiceVersion::V3: return "v3";
        case KsefInvoiceVersion::UnknownDefaultOpenApi: break;
    }
    return "unknown_default_open_api";
}

// The version named by text; any text that is not one of the three reads as the catch-all.
constexpr KsefInvoiceVersion KsefInvoiceVersionFromText(std::string_view text) {
    if (text == "v2") return KsefInvoiceVersion::V2;
    if (text == "v3") return KsefInvoiceVersion::V3;
    return KsefInvoiceVersion::UnknownDefaultOpenApi;
}

// In JSON the version is its text. The record reader and writer find these two beside the
// type; a null reads as the catch-all.
util::Result<record::Json> encode(KsefInvoiceVersion v);
util::Status decode(KsefInvoiceVersion& out, record::Value v, const record::Place& at);

}  // namespace client
