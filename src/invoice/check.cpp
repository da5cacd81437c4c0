/*
 * Runs the rules over one invoice's bytes and returns the broken ones with their positions, plus
 * the fields of the duplicate key. checkInvoice scans the raw bytes first, then parses them once
 * and hands the resulting Document to the size and content checks. They all report into one
 * Problems, which keeps the order of reporting and turns byte offsets into lines and columns only
 * when take is called at the end.
 */
#include "invoice/check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "invoice/document.hpp"
#include "invoice/nip.hpp"
#include "util/ascii.hpp"
#include "util/quote.hpp"
#include "util/utf8.hpp"

namespace invoice {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::array<std::string_view, 7> kKinds{"VAT", "KOR", "ZAL", "ROZ", "UPR", "KOR_ZAL", "KOR_ROZ"};
// The NIPs checked when given, beside the seller's.
constexpr std::array kOtherNips{kBuyerNipPath, kThirdPartyNipPath, kAuthorizedNipPath};

// The mask test matches the last two code points of every plane: 0x1FFFE and 0x1FFFF both give
// 0xFFFE. U+0085 lies between the first two ranges and passes.
bool discouraged(char32_t c) {
    return (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F) || (c >= 0xFDD0 && c <= 0xFDEF) ||
           (c & 0xFFFE) == 0xFFFE;
}

// The problems of one file; those found at a byte offset get their line and column in one
// walk over the bytes at the end, however many there are.
class Problems {
public:
    explicit Problems(std::string_view bytes) : bytes_(bytes) {}
    void add(Rule rule, std::size_t offset, std::string_view detail = {}) {
        // The index is taken before the add below appends, so it names the entry about to be made.
        // Clamping the offset keeps the walk in take within the bytes.
        atOffsets_.emplace_back(std::min(offset, bytes_.size()), list_.size());
        add(rule, Position{}, detail);
    }
    void add(Rule rule, Position at, std::string_view detail = {}) {
        list_.push_back({rule, at, messageOf(rule, detail)});
    }
    std::vector<Problem> take() {
        std::ranges::sort(atOffsets_);
        Position at;
        std::size_t pos = 0;
        for (const auto& [offset, index] : atOffsets_) {
            while (pos < offset) {
                if (bytes_[pos] == '\n') {
                    ++at.line;
                    at.column = 1;
                    ++pos;
                } else {
                    ++at.column;
                    pos += util::decodeRune(bytes_, pos).size;
                }
            }
            list_[index].at = at;
        }
        // The list is moved out while atOffsets_ still holds indexes into it, so take may be
        // called only once.
        return std::move(list_);
    }

private:
    // Only a view: the file's bytes must outlive this object.
    std::string_view bytes_;
    std::vector<Problem> list_;
    std::vector<std::pair<std::size_t, std::size_t>> atOffsets_;  // (offset, index in list_)
};

void checkBytes(std::string_view bytes, Problems& problems) {
    if (bytes.starts_with(kByteOrderMark)) problems.add(Rule::byteOrderMark, std::size_t{0});
    bool invalidTold = false;
    bool discouragedTold = false;
    // Each of the two rules is told once, so the scan ends early when both have been.
    for (std::size_t pos = 0; pos < bytes.size() && !(invalidTold && discouragedTold);) {
        const auto byte = static_cast<unsigned char>(bytes[pos]);
        // A byte below 0x7F is a whole character that breaks neither rule. 0x7F itself must go on
        // to the decoder, being the first discouraged character.
        if (byte < 0x7F) {
            ++pos;
            continue;
        }
        const util::DecodedRune r = util::decodeRune(bytes, pos);
        if (!r.valid && !invalidTold) {
            problems.add(Rule::utf8, pos, fmt::format("0x{:02X}", byte));
            invalidTold = true;
        } else if (r.valid && discouraged(r.rune) && !discouragedTold) {
            problems.add(Rule::discouragedCharacter, pos, fmt::format("U+{:04X}", static_cast<std::uint32_t>(r.rune)));
            discouragedTold = true;
        }
        pos += r.size;
    }
}

void checkNip(const Element& e, Problems& problems) {
    if (!validNip(e.text)) problems.add(Rule::nip, e.offset, std::string(e.path) + " " + util::quote(e.text));
}

// Where a missing element would stand: in the first of its would-be parents the file has.
std::size_t missingAt(const Document& d, std::string_view parent) {
    const Element* e = d.first(parent);
    // With no Fa in the file, a missing Fa/P_1 is placed at the root's start tag.
    return e ? e->offset : d.rootOffset;
}

void checkIssueDate(const Document& d, const util::CivilTime& today, Problems& problems) {
    const Element* e = d.first(kIssueDatePath);
    if (!e) return problems.add(Rule::issueDate, missingAt(d, kFaPath));
    // xs:date: blanks around the value do not count.
    const std::string_view value = util::trimBlanks(e->text);
    const auto date = util::parseDate(value);
    if (!date) return problems.add(Rule::issueDateForm, e->offset, util::quote(e->text));
    // The tuples compare year, then month, then day, and the comparison is strict, so an invoice
    // dated today passes.
    if (std::tie(date->year, date->month, date->day) > std::tie(today.year, today.month, today.day))
        problems.add(Rule::issueDateNotLater, e->offset, value);
}

void checkContent(const Document& d, const util::CivilTime& today, Problems& problems) {
    if (const Element* seller = d.first(kSellerNipPath)) checkNip(*seller, problems);
    else problems.add(Rule::sellerNip, missingAt(d, kSellerPath));
    // Walks all elements instead of asking for the first, so that the NIP of every repeated
    // Podmiot3 is checked.
    for (const Element& e : d.elements)
        if (std::ranges::find(kOtherNips, e.path) != kOtherNips.end()) checkNip(e, problems);
    checkIssueDate(d, today, problems);
    const Element* number = d.first(kNumberPath);
    if (!number || util::trimBlanks(number->text).empty())
        problems.add(Rule::number, number ? number->offset : missingAt(d, kFaPath));
    const Element* kind = d.first(kKindPath);
    if (!kind) problems.add(Rule::kind, missingAt(d, kFaPath));
    else if (std::ranges::find(kKinds, kind->text) == kKinds.end())
        problems.add(Rule::kindListed, kind->offset, util::quote(kind->text));
}

void checkSize(std::string_view bytes, const Document& d, Place place, Problems& problems) {
    // One Zalacznik moves the whole file to the larger limit: 2,000,000 bytes break Rule::size
    // without it and break no size rule with it. Exactly the limit is still allowed.
    const Element* attachment = d.first(kAttachmentPath);
    if (!attachment) {
        if (bytes.size() > kMaxInvoiceBytes) problems.add(Rule::size, Position{}, std::to_string(bytes.size()));
        return;
    }
    if (bytes.size() > kMaxInvoiceWithAttachmentsBytes)
        problems.add(Rule::sizeWithAttachments, Position{}, std::to_string(bytes.size()));
    if (place == Place::alone) problems.add(Rule::attachmentsInBatch, attachment->offset);
}

// Called for any file, even one that is not well-formed, so fields may be empty; BatchCheck leaves
// such a key out of its search for duplicates.
KeyFields keyOf(std::string_view bytes, const Document& d) {
    KeyFields key;
    if (const Element* e = d.first(kSellerNipPath)) key.sellerNip = e->text;
    if (const Element* e = d.first(kKindPath)) key.kind = e->text;
    if (const Element* e = d.first(kNumberPath)) {
        key.number = e->text;
        key.numberAt = positionAt(bytes, e->offset);
    }
    return key;
}

}  // namespace

// Counts as Problems::take does, but for a single offset: only the line that holds it is decoded.
// An offset on a newline belongs to the line that the newline ends.
Position positionAt(std::string_view bytes, std::size_t offset) {
    offset = std::min(offset, bytes.size());
    const std::string_view before = bytes.substr(0, offset);
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    Position at;
    at.line = 1 + static_cast<int>(std::ranges::count(before, '\n'));
    for (std::size_t pos = lineStart; pos < offset; ++at.column) pos += util::decodeRune(bytes, pos).size;
    return at;
}

Checked checkInvoice(std::string_view bytes, const util::CivilTime& today, Place place) {
    Problems problems(bytes);
    checkBytes(bytes, problems);
    const Document d = readDocument(bytes);
    for (const Instruction& pi : d.instructions) problems.add(Rule::processingInstruction, pi.offset, pi.target);
    // The name is compared without regard to case, so "utf-8" passes. The problem is placed at the
    // start of the text, which is column 2 after a byte-order mark, as the mark counts as one
    // character.
    if (d.declaredEncoding && !util::equalNoCase(*d.declaredEncoding, "UTF-8"))
        problems.add(Rule::declaredEncoding, bytes.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0,
                     util::quote(*d.declaredEncoding));
    // The parser gives a line and column of its own here, so this problem needs no offset. The
    // root is judged only in a well-formed file.
    if (!d.wellFormed) problems.add(Rule::wellFormed, Position{d.errorLine, d.errorColumn}, d.error);
    else if (!d.rootIsFaktura) problems.add(Rule::root, d.rootOffset, d.rootName);
    checkSize(bytes, d, place, problems);
    if (d.wellFormed && d.rootIsFaktura) checkContent(d, today, problems);
    return {problems.take(), keyOf(bytes, d)};
}

}  // namespace invoice
