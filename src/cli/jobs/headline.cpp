/*
 * Turns a run's JSON report into short text: a headline, and a plain summary that opens with that
 * headline and lists the new files. The invoice counts recurse from a report into the "report" of
 * each entry under "companies", so a single run and a run over several companies go through the
 * same code. Members are checked for presence and type before they are read, so a missing or
 * mistyped one adds nothing and raises no error.
 */
#include "cli/jobs/headline.hpp"

#include <fmt/format.h>

namespace cli {

namespace {

using record::OrderedJson;

// The result refers into j or to the one static empty array, so callers can loop over it unchecked
// as long as j lives.
const OrderedJson& listOf(const OrderedJson& j, const char* key) {
    static const OrderedJson none = OrderedJson::array();
    if (!j.is_object()) return none;
    const auto it = j.find(key);
    return it != j.end() && it->is_array() ? *it : none;
}

// A missing alreadySaved means new. One that is present but not a boolean makes the entry neither
// new here nor saved in wasSaved.
bool isNew(const OrderedJson& invoice) {
    if (!invoice.is_object() || !invoice.contains("file") || !invoice["file"].is_string()) return false;
    const auto saved = invoice.find("alreadySaved");
    return saved == invoice.end() || (saved->is_boolean() && !saved->get<bool>());
}

bool wasSaved(const OrderedJson& invoice) {
    if (!invoice.is_object() || !invoice.contains("file") || !invoice["file"].is_string()) return false;
    const auto saved = invoice.find("alreadySaved");
    return saved != invoice.end() && saved->is_boolean() && saved->get<bool>();
}

// For a value that is no object, status is end() itself, so the test below gives false. A missing
// or non-integer exitStatus is no failure either.
bool failed(const OrderedJson& run) {
    const auto status = run.is_object() ? run.find("exitStatus") : run.end();
    return status != run.end() && status->is_number_integer() && status->get<int>() != 0;
}

std::string counted(int n, const char* one, const char* many) { return fmt::format("{} {}", n, n == 1 ? one : many); }

}  // namespace

// Each true adds 1. A report with 2 new invoices of its own and two companies with 3 and 0 gives
// 5.
int newInvoices(const OrderedJson& report) {
    int n = 0;
    for (const OrderedJson& invoice : listOf(report, "invoices")) n += isNew(invoice);
    for (const OrderedJson& company : listOf(report, "companies"))
        if (company.is_object() && company.contains("report")) n += newInvoices(company["report"]);
    return n;
}

bool anyFailed(const OrderedJson& report) {
    if (failed(report)) return true;
    for (const OrderedJson& company : listOf(report, "companies"))
        if (failed(company)) return true;
    return false;
}

namespace {

void newFiles(std::string& out, const OrderedJson& report) {
    // isNew has already established that "file" is a string, so the get cannot throw.
    for (const OrderedJson& invoice : listOf(report, "invoices"))
        if (isNew(invoice)) out += "  " + invoice["file"].get<std::string>() + "\n";
}

}  // namespace

std::string plainSummary(const OrderedJson& report, const std::string& date) {
    std::string out = headline(report, date) + "\n\n";
    newFiles(out, report);
    for (const OrderedJson& company : listOf(report, "companies")) {
        if (!company.is_object()) continue;
        const auto summary = company.find("summary");
        // A company's summary line comes before its files, which keeps the files under the company
        // they belong to.
        if (summary != company.end() && summary->is_string()) out += summary->get<std::string>() + "\n";
        if (company.contains("report")) newFiles(out, company["report"]);
    }
    return out;
}

int savedAlready(const OrderedJson& report) {
    int n = 0;
    for (const OrderedJson& invoice : listOf(report, "invoices")) n += wasSaved(invoice);
    for (const OrderedJson& company : listOf(report, "companies"))
        if (company.is_object() && company.contains("report")) n += savedAlready(company["report"]);
    return n;
}

std::string headline(const OrderedJson& report, const std::string& date) {
    const int fresh = newInvoices(report);
    std::string line = fmt::format("KSeF {}: {}", date, fresh == 0 ? "nothing new" : counted(fresh, "new invoice", "new invoices"));
    const OrderedJson& companies = listOf(report, "companies");
    int companiesFailed = 0;
    for (const OrderedJson& company : companies) companiesFailed += failed(company);
    // One new invoice and two failed companies end the line with "1 new invoice, 2 companies
    // failed". The report's own exitStatus is mentioned only when it lists no companies.
    if (companiesFailed > 0) line += ", " + counted(companiesFailed, "company failed", "companies failed");
    else if (companies.empty() && failed(report)) line += ", the run failed";
    return line;
}

}  // namespace cli
