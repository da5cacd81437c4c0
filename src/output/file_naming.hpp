#pragma once
// Naming of downloaded invoices: the metadata index of an archive and the file name that a
// chosen pattern gives an invoice.
// All lengths and cuts count bytes of the UTF-8 form.
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "output/file_name_pattern.hpp"
#include "output/metadata.hpp"
#include "util/error.hpp"

namespace output {

// Legal-form endings of Polish company names, lower case, in the order they are tried.
extern const std::array<std::string_view, 22> legalFormSuffixes;

// Reads _metadata.json into an index by KSeF number; a later record with the same number
// replaces an earlier one.
util::Result<std::map<std::string, Invoice>> loadMetadata(const std::string& path);

// The full path of the invoice's file in the XML file's directory under the pattern with
// the extension format. A name longer than one file name may be (util::kMaxFileNameLength)
// loses the end of its invoice number. Fails when the record's IssueDate is not a valid
// yyyy-mm-dd date, whatever the pattern.
util::Result<std::string> newFileName(FileNamePattern pattern, std::string_view format, const std::string& xmlPath,
                                      const Invoice& invoice);

// The short form of a company name: lower-cased, cleaned, one legal-form ending cut, then
// the first word cut to 12 bytes or the first two words cut to 6 bytes each joined by "_";
// fallback when no word remains.
std::string shortCompany(std::string_view fallback, std::string_view name);
// Letters and decimal digits kept, every run of other characters turned into one space,
// no leading or trailing space.
std::string cleanSeparators(std::string_view text);
// The first maxWords words, each cut to maxBytes bytes, joined by "_".
std::string shortFromWords(const std::vector<std::string>& words, std::size_t maxBytes, std::size_t maxWords);
// A name safe on Windows: the reserved characters and control characters become "_",
// invalid UTF-8 becomes U+FFFD, white space is trimmed and trailing dots and spaces are
// cut; "file" when nothing is left.
std::string sanitizeFileName(std::string_view name);

}  // namespace output
