/*
 * Converts the invoice version to and from its JSON text.
 */
#include "client/model_ksef_invoice_version.hpp"

#include <string>

#include "record/record.hpp"

namespace client {

util::Result<record::Json> encode(KsefInvoiceVersion v) { return record::Json(std::string(ToString(v))); }

util::Status decode(KsefInvoiceVersion& out, record::Value v, const record::Place& at) {
    if (v.is_null()) {
        out = KsefInvoiceVersion::UnknownDefaultOpenApi;
        return {};
    }
    std::string_view text;
    if (v.get_string().get(text)) return std::unexpected(record::wrongKind(at, "text", "string", v));
    // Unknown text is no error: "v4" becomes the catch-all, which encodes as
    // "unknown_default_open_api", so the text received is lost.
    out = KsefInvoiceVersionFromText(text);
    return {};
}

}  // namespace client
