/*
 * Builds the link from the NIP as given, the date parsed and written again day first, and the
 * hashed and encoded bytes of the file. A date that does not parse is reported before anything is
 * hashed.
 */
#include "invoice/verification_link.hpp"

#include <fmt/format.h>

#include "util/base64.hpp"
#include "util/quote.hpp"
#include "util/sha256.hpp"
#include "util/timestamp.hpp"

namespace invoice {

namespace {

// The digest's 32 bytes from its hexadecimal form.
std::string digestBytes(std::string_view bytes) {
    const std::string hex = util::sha256Hex(bytes);
    std::string out;
    out.reserve(hex.size() / 2);
    // Each pair of hex digits becomes one byte, "ff" giving 255, because the link carries Base64
    // of the raw digest and not of its hex text.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Base64 in the URL-safe alphabet ("-" and "_" for "+" and "/"), without "=" padding.
std::string base64Url(std::string_view bytes) {
    // A 32-byte digest makes 44 characters, the last of them "=", so 43 remain.
    std::string text = util::base64Encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

}  // namespace

util::Result<std::string> verificationLink(std::string_view sellerNip, std::string_view issueDate,
                                           std::string_view fileBytes, LinkHost host) {
    const auto date = util::parseDate(issueDate);
    if (!date) return util::failure("verification link: P_1 is not a date yyyy-mm-dd: " + util::quote(issueDate));
    return fmt::format("https://{}/invoice/{}/{:02}-{:02}-{:04}/{}",
                       host == LinkHost::test ? "qr-test.ksef.mf.gov.pl" : "qr.ksef.mf.gov.pl", sellerNip, date->day,
                       date->month, date->year, base64Url(digestBytes(fileBytes)));
}

}  // namespace invoice
