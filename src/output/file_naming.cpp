/*
 * Gives a downloaded invoice its file name from its metadata record. loadMetadata supplies the
 * records by number, and newFileName turns one of them into a path in the XML file's directory. A
 * company name goes through cleanSeparators, loses its legal form in shortCompany and is cut to
 * short words. The composed name is then sanitized and fitted to one file name, in that order. The
 * list of endings, cleaned once on first use, is the state that calls share.
 */
#include "output/file_naming.hpp"

#include <fmt/format.h>

#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/quote.hpp"
#include "util/timestamp.hpp"
#include "util/unicode.hpp"
#include "util/utf8.hpp"

namespace output {

// The size 22 also stands in the header's declaration and in cleanedSuffixes; all of them must
// change together.
const std::array<std::string_view, 22> legalFormSuffixes = {
    "prosta spółka akcyjna",
    "spółka akcyjna",
    "spółka cywilna",
    "spółka jawna",
    "spółka komandytowa",
    "spółka komandytowo-akcyjna",
    "s a",
    "s c",
    "s j",
    "s k",
    "sa",
    "sp a",
    "sp c",
    "sp j",
    "sp k",
    "sp jawna",
    "sp z oo",
    "sp z o o",
    "sp zoo",
    "spółka z ograniczoną odpowiedzialnoscią",
    "spółka z ograniczona odpowiedzialnoscią spółka komandytowa",
    "spółka z ograniczona odpowiedzialnoscią spółka komandytowo-akcyjna",
};

namespace {

// The issue date's calendar fields; the file name patterns use its year and month.
util::Result<util::CivilTime> parseIssueDate(std::string_view text) {
    auto date = util::parseDate(text);
    if (!date)
        return util::failure(fmt::format("parsing issue date {}: {}", util::quote(text), date.error().message()));
    return date;
}

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = std::min(text.find(' ', i), text.size());
        if (end > i) words.emplace_back(text.substr(i, end - i));
        i = end + 1;
    }
    return words;
}

// The endings pass through the same cleaning as the names, or "spółka komandytowo-akcyjna" could
// not match: its hyphen becomes a space in both.
const std::array<std::string, 22>& cleanedSuffixes() {
    static const std::array<std::string, 22> cleaned = [] {
        std::array<std::string, 22> out;
        for (std::size_t i = 0; i < legalFormSuffixes.size(); ++i) out[i] = cleanSeparators(legalFormSuffixes[i]);
        return out;
    }();
    return cleaned;
}

// A long invoice number gives way to the file system's limit for one name: the name is cut at
// a character boundary before its extension, which stays.
std::string fitToOneName(const std::string& name, std::string_view format) {
    const std::string extension = fmt::format(".{}", format);
    if (!name.ends_with(extension)) return util::fitFileName(name, "");
    return util::fitFileName(std::string_view(name).substr(0, name.size() - extension.size()), extension);
}

// A space counts as reserved, so it is already "_" when sanitizeFileName trims. The last range
// covers DEL and the C1 controls.
bool isReservedInFileName(char32_t r) {
    switch (r) {
        case ' ':
        case '"':
        case '*':
        case '/':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|': return true;
        default: return r <= 0x1F || (r >= 0x7F && r <= 0x9F);
    }
}

}  // namespace

// A space is written only after a kept character, so leading separators vanish and a run gives
// one: "A.B. - C" becomes "A B C". At most one space is left at the end to remove.
std::string cleanSeparators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const util::DecodedRune d = util::decodeRune(text, i);
        if (util::isLetter(d.rune) || util::isDecimalDigit(d.rune)) {
            out.append(text.substr(i, d.size));
        } else if (!out.empty() && out.back() != ' ') {
            out.push_back(' ');
        }
        i += d.size;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string shortFromWords(const std::vector<std::string>& words, std::size_t maxBytes, std::size_t maxWords) {
    std::string out;
    for (std::size_t i = 0; i < words.size() && i < maxWords; ++i) {
        if (i > 0) out.push_back('_');
        out.append(words[i], 0, maxBytes);
    }
    return out;
}

std::string shortCompany(std::string_view fallback, std::string_view name) {
    // Lower-casing comes first because the endings are lower case: "ABC Sp. z o.o." becomes "abc
    // sp z o o", loses "sp z o o" and leaves "abc ", whose trailing space the second cleaning
    // removes.
    std::string text = cleanSeparators(util::toLower(name));
    for (const std::string& suffix : cleanedSuffixes())
        if (text.ends_with(suffix)) text.resize(text.size() - suffix.size());
    const std::vector<std::string> words = splitWords(cleanSeparators(text));
    if (words.empty()) return std::string(fallback);
    if (words.size() == 1) return words[0].substr(0, 12);
    // "Alfa Bravissimo Trading" gives "alfa_bravis"; the third word is dropped.
    return shortFromWords(words, 6, 2);
}

std::string sanitizeFileName(std::string_view name) {
    // Characters with their start offsets, so that trimming can work on whole characters.
    std::string out;
    out.reserve(name.size());
    std::vector<std::size_t> starts;
    std::vector<char32_t> runes;
    for (std::size_t i = 0; i < name.size();) {
        const util::DecodedRune d = util::decodeRune(name, i);
        // Offsets count bytes of out, not of name, as the two can differ in length: an invalid
        // byte turns into U+FFFD, three bytes long.
        starts.push_back(out.size());
        if (isReservedInFileName(d.rune)) {
            runes.push_back('_');
            out.push_back('_');
        } else {
            runes.push_back(d.rune);
            util::appendRune(out, d.rune);
        }
        i += d.size;
    }
    std::size_t first = 0, last = runes.size();
    while (first < last && util::isUnicodeSpace(runes[first])) ++first;
    while (last > first && util::isUnicodeSpace(runes[last - 1])) --last;
    while (last > first && (runes[last - 1] == '.' || runes[last - 1] == ' ')) --last;
    if (first == last) return "file";
    // starts holds no entry past the last character, so an untrimmed end falls back to the size of
    // out.
    const std::size_t end = last < starts.size() ? starts[last] : out.size();
    return out.substr(starts[first], end - starts[first]);
}

util::Result<std::map<std::string, Invoice>> loadMetadata(const std::string& path) {
    auto text = util::readFile(path);
    if (!text) return std::unexpected(text.error());
    auto metadata = metadataFromJson(*text);
    if (!metadata) return std::unexpected(metadata.error());
    std::map<std::string, Invoice> index;
    for (Invoice& invoice : metadata->Invoices) {
        // The key is a copy, because the record keeps its own number when it moves into the map.
        std::string key = invoice.KsefNumber;
        index.insert_or_assign(std::move(key), std::move(invoice));
    }
    return index;
}

util::Result<std::string> newFileName(FileNamePattern pattern, std::string_view format, const std::string& xmlPath,
                                      const Invoice& invoice) {
    const std::string dir = util::dirName(xmlPath);
    auto issued = parseIssueDate(invoice.IssueDate);
    if (!issued) return std::unexpected(issued.error());
    const int year = issued->year, month = issued->month;

    std::string name;
    switch (pattern) {
        // The name comes from the XML file's own name with the extension exchanged, not from the
        // record's KsefNumber, and returns here without being sanitized or fitted.
        case FileNamePattern::ksefnum: {
            std::string base = util::baseName(xmlPath);
            base.resize(base.size() - util::extension(base).size());
            return util::joinPath(dir, base + "." + std::string(format));
        }
        case FileNamePattern::yyyyMmKsefnum:
            name = fmt::format("{:04d}-{:02d}-{}.{}", year, month, invoice.KsefNumber, format);
            break;
        case FileNamePattern::sellerNum:
            name = fmt::format("{}-{}.{}", shortCompany("seller", invoice.Seller.Name), invoice.InvoiceNumber, format);
            break;
        case FileNamePattern::buyerNum:
            name = fmt::format("{}-{}.{}", shortCompany("buyer", invoice.Buyer.Name), invoice.InvoiceNumber, format);
            break;
        case FileNamePattern::yyyyMmSellerNum:
            name = fmt::format("{:04d}-{:02d}-{}-{}.{}", year, month, shortCompany("seller", invoice.Seller.Name),
                               invoice.InvoiceNumber, format);
            break;
        case FileNamePattern::yyyyMmBuyerNum:
            name = fmt::format("{:04d}-{:02d}-{}-{}.{}", year, month, shortCompany("buyer", invoice.Buyer.Name),
                               invoice.InvoiceNumber, format);
            break;
    }
    // The directory is joined last, so that its separators survive while a "/" in an invoice
    // number cannot start a new folder: "FV/1/2024" of seller "ABC Sp. z o.o." under sellerNum
    // gives "abc-FV_1_2024.pdf". Fitting follows sanitizing, which can make the name longer.
    return util::joinPath(dir, fitToOneName(sanitizeFileName(name), format));
}

}  // namespace output
