/*
 * Keeps one row per rule and serves the whole table, a single row or a finished message. messageOf
 * finds its row through rowOf and puts the detail into the text, which is how the invoice and
 * batch checks get their wording. Rows are found by their Rule value, not by position, so a new
 * rule needs an enumerator and a row of its own. The limits are written out in the texts, so a
 * change to the constants in rules.hpp must be repeated here.
 */
#include "invoice/rules.hpp"

#include <fmt/format.h>

#include <array>

namespace invoice {

namespace {

// In the order the rules are told for one file.
constexpr std::array kRules = std::to_array<RuleRow>({
    {Rule::byteOrderMark, "byte-order-mark", "UTF-8 without a byte-order mark",
     "the file starts with a byte-order mark"},
    {Rule::utf8, "utf-8", "every byte sequence is UTF-8", "not UTF-8: byte {}"},
    {Rule::discouragedCharacter, "discouraged-character",
     "none of U+007F-U+0084, U+0086-U+009F, U+FDD0-U+FDEF, U+nFFFE-U+nFFFF", "discouraged character {}"},
    {Rule::processingInstruction, "processing-instruction", "no processing instruction",
     "processing instruction <?{}"},
    {Rule::declaredEncoding, "declared-encoding", "an XML declaration declares UTF-8 and nothing else",
     "the XML declaration declares encoding {}, not UTF-8"},
    {Rule::wellFormed, "well-formed", "well-formed XML", "not well-formed XML: {}"},
    {Rule::root, "root", "the root element is Faktura in the FA(3) namespace",
     "the root element is {}, not Faktura in the namespace http://crd.gov.pl/wzor/2025/06/25/13775/"},
    {Rule::size, "size", "at most 1,000,000 bytes", "the file has {} bytes, more than 1000000"},
    {Rule::sizeWithAttachments, "size-with-attachments", "with attachments (Zalacznik) at most 3,000,000 bytes",
     "the file has {} bytes, more than 3000000 for an invoice with attachments"},
    {Rule::attachmentsInBatch, "attachments-in-batch", "an invoice with attachments (Zalacznik) goes in a batch",
     "an invoice with attachments (Zalacznik) is taken only in a batch"},
    {Rule::sellerNip, "seller-nip", "Podmiot1/DaneIdentyfikacyjne/NIP is given",
     "Podmiot1/DaneIdentyfikacyjne/NIP is missing"},
    {Rule::nip, "nip", "every NIP of Podmiot1, Podmiot2, Podmiot3 and PodmiotUpowazniony is valid",
     "{} is not a valid NIP"},
    {Rule::issueDate, "issue-date", "Fa/P_1 is given", "Fa/P_1 is missing"},
    {Rule::issueDateForm, "issue-date-form", "Fa/P_1 is a date yyyy-mm-dd", "Fa/P_1 is not a date yyyy-mm-dd: {}"},
    {Rule::issueDateNotLater, "issue-date-not-later", "Fa/P_1 is no later than today",
     "Fa/P_1 {} is later than today"},
    {Rule::number, "number", "Fa/P_2 is given and not blank", "Fa/P_2 is missing or blank"},
    {Rule::kind, "kind", "Fa/RodzajFaktury is given", "Fa/RodzajFaktury is missing"},
    {Rule::kindListed, "kind-listed", "Fa/RodzajFaktury is VAT, KOR, ZAL, ROZ, UPR, KOR_ZAL or KOR_ROZ",
     "Fa/RodzajFaktury {} is none of VAT, KOR, ZAL, ROZ, UPR, KOR_ZAL, KOR_ROZ"},
    {Rule::batchArchive, "batch-archive", "a batch is a ZIP archive whose entries can be read",
     "not a readable ZIP archive: {}"},
    {Rule::batchEmpty, "batch-empty", "a batch holds an invoice", "the batch holds no invoice"},
    {Rule::batchCount, "batch-count", "a batch holds at most 10,000 invoices",
     "the batch holds {} invoices, more than 10000"},
    {Rule::batchDuplicate, "batch-duplicate", "no two invoices of a batch share seller NIP, RodzajFaktury and P_2",
     "the same seller NIP, RodzajFaktury and P_2 as {}"},
});

}  // namespace

// A view of the table itself, which is constant and lives as long as the program.
std::span<const RuleRow> ruleTable() { return kRules; }

const RuleRow& rowOf(Rule rule) {
    for (const RuleRow& row : kRules)
        if (row.rule == rule) return row;
    return kRules.front();  // unreachable: every rule has its row (tested)
}

// The detail is passed as an argument and never read as a format, so braces in an entry name or an
// XML value come out unchanged.
std::string messageOf(Rule rule, std::string_view detail) {
    // fmt::runtime is needed because the message is chosen at run time; a malformed one would
    // throw here instead of failing to compile. A message without "{}" ignores the detail.
    // Rule::size with "1000001" gives "the file has 1000001 bytes, more than 1000000".
    return fmt::format(fmt::runtime(rowOf(rule).message), detail);
}

}  // namespace invoice
