#pragma once
// The invoice number inside an invoice XML file.
#include <string>

#include "util/error.hpp"

namespace output {

// The text of the first element named P_2 (in any namespace) of an invoice XML file, in
// its declared encoding, converted to UTF-8: text and CDATA below it, untrimmed. No
// network access and no external entities are loaded. Missing element: "P_2 element not
// found in XML".
util::Result<std::string> getNumberFromXML(const std::string& path);

}  // namespace output
