#pragma once
// Percent-encoding of the parts of a request's address: a path segment and a query.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// Names and their values, in ascending order of names.
using QueryParams = std::map<std::string, std::vector<std::string>>;

// One URL path segment: every byte but letters, digits and - . _ ~ $ & + : = @ is
// percent-encoded; "." and ".." are encoded too, so they stay a name and not a step.
std::string escapePathSegment(std::string_view segment);
// The request's text of a query: names in ascending order, brackets in names kept literal.
std::string encodeQuery(const QueryParams& params);

}  // namespace client
