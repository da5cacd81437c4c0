#pragma once
// The link by which an invoice's buyer verifies it in KSeF (KOD I): the seller's NIP, the
// issue date (P_1) as DD-MM-YYYY and the SHA-256 of the file's bytes in Base64URL without
// padding, below https://qr.ksef.mf.gov.pl/invoice/ (qr-test.ksef.mf.gov.pl for the test
// environment). Pure: the same bytes give the same link.
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace invoice {

enum class LinkHost { prod, test };

// issueDate as the file gives it, "yyyy-mm-dd". Errors: "verification link: P_1 is not a date
// yyyy-mm-dd: %q".
util::Result<std::string> verificationLink(std::string_view sellerNip, std::string_view issueDate,
                                           std::string_view fileBytes, LinkHost host);

}  // namespace invoice
