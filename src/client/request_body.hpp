#pragma once
// A request body before it has a content type: bytes, a text, or a record that writes itself
// as JSON once the content type asks for it.
#include <functional>
#include <string>

#include "record/record.hpp"
#include "util/error.hpp"

namespace client {

struct PostBody {
    enum class Kind { Bytes, Text, Record };
    Kind kind = Kind::Bytes;
    std::string bytes;
    std::function<util::Result<std::string>()> marshal;

    // The body keeps its own copy of the record: it may outlive the caller's.
    template <record::Record R>
    static PostBody ofRecord(const R& r) {
        return {Kind::Record, {}, [copy = r] { return copy.MarshalJSON(); }};
    }
};

// The content type of a body sent without one: JSON for a record, plain text for a text,
// and for bytes what their first bytes tell.
std::string detectContentType(const PostBody& body);
// The bytes sent for a body under contentType; a record is JSON followed by a line feed.
// Error: "invalid body type <contentType>\n" when nothing can be sent.
util::Result<std::string> setBody(const PostBody& body, const std::string& contentType);

}  // namespace client
