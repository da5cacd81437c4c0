#pragma once
// The media type of bytes told by their first bytes alone.
#include <string>
#include <string_view>

namespace client {

// The signatures of the MIME sniffing rules that matter for bodies this client could send:
// PDF, ZIP, gzip, XML and HTML, then binary or plain text; text types name UTF-8.
std::string sniffContentType(std::string_view bytes);

}  // namespace client
