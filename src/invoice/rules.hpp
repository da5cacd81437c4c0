#pragma once
// The rules an invoice file (or a batch of them) is checked by before it is sent: the ones
// KSeF applies itself that can be decided on this machine. One table: each rule's name, what
// it checks, and the message of a file that breaks it.
#include <span>
#include <string>
#include <string_view>

namespace invoice {

// The namespace of the FA(3) form.
inline constexpr std::string_view kFa3Namespace = "http://crd.gov.pl/wzor/2025/06/25/13775/";
inline constexpr std::size_t kMaxInvoiceBytes = 1'000'000;
inline constexpr std::size_t kMaxInvoiceWithAttachmentsBytes = 3'000'000;
inline constexpr std::size_t kMaxBatchInvoices = 10'000;

enum class Rule {
    byteOrderMark,
    utf8,
    discouragedCharacter,
    processingInstruction,
    declaredEncoding,
    wellFormed,
    root,
    size,
    sizeWithAttachments,
    attachmentsInBatch,
    sellerNip,
    nip,
    issueDate,
    issueDateForm,
    issueDateNotLater,
    number,
    kind,
    kindListed,
    batchArchive,
    batchEmpty,
    batchCount,
    batchDuplicate,
};

struct RuleRow {
    Rule rule;
    std::string_view name;
    std::string_view checks;
    // fmt's form; "{}" stands for the detail of the case (a value, a name, a count).
    std::string_view message;
};

std::span<const RuleRow> ruleTable();
const RuleRow& rowOf(Rule rule);
// The rule's message with detail in its place.
std::string messageOf(Rule rule, std::string_view detail = {});

}  // namespace invoice
