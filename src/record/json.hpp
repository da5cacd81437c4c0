#pragma once
// The two JSON libraries, and why there are two. This is the one place that names them; the
// rest of the program sees them only as record::Value and record::Json, and only the record
// library (record.hpp, record.cpp) includes simdjson.h.
//
// - simdjson reads: every text the program reads (a service answer, a metadata page of
//   thousands of invoices, _metadata.json) is parsed once by it, and the record reader hands
//   each field a Value, a view into the parsed text, so that nothing is copied twice.
// - nlohmann-json holds what simdjson's views cannot: a tree that outlives its text. A wire
//   record keeps the keys it does not know in a Json (AdditionalProperties), ToMap gives the
//   record as a Json, and the compact form is written from one with its keys sorted. It is
//   also the fallback reader: a text that simdjson refuses is read by it, so that its error
//   words and its reading of the margins (a byte-order mark, integers beyond 64 bits) are
//   the ones that count.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace simdjson::dom {
class element;
}  // namespace simdjson::dom

namespace record {

// A generic tree: the unknown keys of a record, ToMap's object.
using Json = nlohmann::json;
// A tree whose objects keep their keys in the order read or inserted: a document read to be
// shown or written again as it was.
using OrderedJson = nlohmann::ordered_json;

// A text of the program's own (a report it wrote) as such a tree; none when it is not JSON.
inline std::optional<OrderedJson> parseOrdered(std::string_view text) {
    auto tree = OrderedJson::parse(text, nullptr, false);
    if (tree.is_discarded()) return std::nullopt;
    return tree;
}
// A value inside a parsed text, alive as long as its Document (record.hpp).
using Value = simdjson::dom::element;

}  // namespace record
