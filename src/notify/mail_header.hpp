#pragma once
// The words of a mail's header as mail requires them: text beyond ASCII as UTF-8 encoded
// words ("=?UTF-8?B?...?="), each short enough for a header line and never splitting a
// character, and the date in the mail's own form.
#include <string>
#include <string_view>

#include "util/timestamp.hpp"

namespace notify {

// text as it is when it is printable ASCII, else encoded words joined by "\r\n " (folded).
std::string encodedHeaderText(std::string_view text);

// "Tue, 05 Jan 2027 04:10:53 +0100".
std::string mailDate(const util::Timestamp& t);

}  // namespace notify
