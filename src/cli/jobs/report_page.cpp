/*
 * Turns the JSON report of a run into one self-contained HTML page, returned as a string. The
 * report is first reduced to a list of companies, with a single run standing as its own one
 * company, and a series of writers then appends the page to a shared string in reading order:
 * head, introduction, failures, totals, one section per company, footer. The list and the sorted
 * invoice tables hold pointers into the report, which must stay alive and unchanged until the page
 * is built. Values are read through typed helpers that give none for an absent or mistyped key, so
 * each writer picks its own fallback.
 */
#include "cli/jobs/report_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "cli/jobs/report_keys.hpp"
#include "util/ascii.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/utf8.hpp"

namespace cli {

namespace {

using record::OrderedJson;

// ---- Reading the document: a key of the wrong type reads as absent, never as a fault.

// A key that the report writes: a name that is no row of the report's keys does not compile.
struct Key {
    // Implicit, so that a call such as member(j, "file") converts its literal while compiling;
    // reaching the throw there is a compile error. The check covers the rows of all the report's
    // objects together: a key of one object read from another still compiles and simply reads as
    // absent.
    consteval Key(const char* key) : name(key) {  // NOLINT: made from a literal at every read
        if (!report_keys::isReportKey(key)) throw "no row of the report's keys has this key";
    }
    const char* name;
};

// The pointer leads into j and lives no longer than it. A key that is there with the value null
// gives a pointer to that null, not nullptr, so callers still have to test the type.
const OrderedJson* member(const OrderedJson& j, Key key) {
    if (!j.is_object()) return nullptr;
    const auto it = j.find(key.name);
    return it == j.end() ? nullptr : &*it;
}

std::optional<std::string> textOf(const OrderedJson& j, Key key) {
    const OrderedJson* m = member(j, key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

// Only a number held as an integer counts: 5 is read, 5.0 is none. numberOf takes both.
std::optional<std::int64_t> integerOf(const OrderedJson& j, Key key) {
    const OrderedJson* m = member(j, key);
    if (!m || !m->is_number_integer()) return std::nullopt;
    return m->get<std::int64_t>();
}

std::optional<double> numberOf(const OrderedJson& j, Key key) {
    const OrderedJson* m = member(j, key);
    if (!m || !m->is_number()) return std::nullopt;
    return m->get<double>();
}

// The fallback is static so that the returned reference outlives the call; callers can loop over
// the result without testing whether the key was there.
const OrderedJson& listOf(const OrderedJson& j, Key key) {
    static const OrderedJson none = OrderedJson::array();
    const OrderedJson* m = member(j, key);
    return m && m->is_array() ? *m : none;
}

// ---- Writing: every text from the document is escaped; control characters become U+FFFD.

std::string html(std::string_view text) {
    // Both kinds of quote are escaped too, so the result fits inside a quoted attribute as well as
    // between tags. Pass raw text and only once: a second pass would escape the ampersands of the
    // first.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const util::DecodedRune decoded = util::decodeRune(text, i);
        i += decoded.size;
        char32_t rune = decoded.rune;
        switch (rune) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // Tab and line feed stay as they are; a carriage return does not, and neither do
                // DEL and the range 0x80 to 0x9f.
                if ((rune < 0x20 && rune != '\t' && rune != '\n') || (rune >= 0x7f && rune < 0xa0)) rune = 0xfffd;
                util::appendRune(out, rune);
        }
    }
    return out;
}

// An RFC 3339 time as a person reads it, its offset once: "2026-12-19 02:00:05 +01:00", and
// "2026-12-19 01:00:05 UTC" for "Z".
std::string shownTime(const std::string& t) {
    // Nineteen characters reach to the end of the seconds. Anything shorter comes back unchanged,
    // which lets callers pass "" or "?" for a time they lack.
    if (t.size() < 19) return t;
    std::size_t zone = 19;
    // Drops a fraction of a second: in "2026-12-19T02:00:05.123456+01:00" zone moves from 19 to
    // 26, so the offset is "+01:00". Without a fraction it stays at 19.
    if (zone < t.size() && t[zone] == '.')
        while (++zone < t.size() && util::isAsciiDigit(t[zone])) {}
    const std::string offset = t.substr(zone);
    return t.substr(0, 10) + " " + t.substr(11, 8) + (offset.empty() ? "" : offset == "Z" ? " UTC" : " " + offset);
}

// An amount as Polish invoices write it: groups of three digits apart, a decimal comma.
std::string shownAmount(double amount) {
    if (!std::isfinite(amount)) return "?";
    // Formatted without its sign, so that the grouping below counts digits alone. The sign is
    // decided from the rounded digits: -0.001 becomes "0.00" and gets no minus.
    const std::string digits = fmt::format("{:.2f}", std::fabs(amount));
    const std::string whole = digits.substr(0, digits.size() - 3);
    std::string out = amount < 0 && digits != "0.00" ? "-" : "";
    // A gap goes before a digit when the number of digits left is a multiple of three: "1234567"
    // has 7, so gaps fall before index 1 and 4 and 1234567.5 reads "1 234 567,50". The gaps are
    // no-break spaces, which keep an amount on one line.
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) out += "\u00a0";
        out += whole[i];
    }
    return out + "," + digits.substr(digits.size() - 2);
}

// One part of a relative URL: every byte but letters, digits and - . _ ~ escaped, so that no
// name becomes a scheme ("a:b"), a query or a fragment; ".." is the step up it means.
std::string urlPart(std::string_view part) {
    if (part == "..") return std::string(part);
    std::string out;
    for (const char c : part) {
        // Escaping works byte by byte, so a letter of two UTF-8 bytes gives two escapes: C5 BC
        // becomes "%C5%BC". The unsigned value keeps bytes above 0x7f from being formatted as
        // negative numbers.
        const auto u = static_cast<unsigned char>(c);
        if (util::isAsciiDigit(c) || (util::lowerAscii(c) >= 'a' && util::lowerAscii(c) <= 'z') || c == '-' ||
            c == '.' || c == '_' || c == '~')
            out += c;
        else out += fmt::format("%{:02X}", u);
    }
    return out;
}

// The parts of a path between its separators, each escaped, joined by "/" (an empty part stays
// empty, so a path that starts with a separator gives a URL path that starts with "/").
std::string urlPath(std::string_view path, util::PathRules rules) {
    std::string out;
    // The bound is <= so that an empty last part is still visited: "a/" gives "a" and then "",
    // joined again as "a/". An empty path is one empty part and gives "".
    for (std::size_t at = 0, end; at <= path.size(); at = end + 1) {
        end = at;
        while (end < path.size() && !util::isPathSeparator(path[end], rules)) ++end;
        if (at > 0) out += '/';
        out += urlPart(path.substr(at, end - at));
    }
    return out;
}

// The absolute file: address of an absolute path: "file:///C:/a/b", "file://server/share/a",
// "file:///a/b".
std::string fileUrl(std::string_view path, util::PathRules rules) {
    // The path must be absolute: without a leading separator or a volume, its first part would
    // land where an address has its host.
    const std::string_view volume = util::volumeOf(path, rules);
    std::string url = "file://";
    if (volume.size() == 2 && volume[1] == ':') {
        url += "/" + std::string(volume);
    } else if (!volume.empty()) {
        // A share, "\\server\share": its server is the address's host.
        url += urlPath(volume.substr(2), rules);
    }
    return url + urlPath(path.substr(volume.size()), rules);
}

// The link to a saved file, or its name alone when its path cannot be made absolute.
std::string fileCell(const std::string& file, const std::string& pageFolder) {
    // The title keeps the path as the report has it, while the visible text is only the base name.
    // The address goes through html as well, since it stands inside an attribute.
    auto absolute = util::absolutePath(file);
    const std::string name = util::baseName(file);
    if (!absolute) return fmt::format("<span title=\"{}\">{}</span>", html(file), html(name));
    return fmt::format("<a href=\"{}\" title=\"{}\">{}</a>",
                       html(fileAddress(*absolute, pageFolder, util::platform::pathRules())), html(file), html(name));
}

// ---- What the page shows of each company (or of the one run).

struct Company {
    std::string name;
    std::int64_t status = 0;
    std::optional<std::string> error;  // the error line's text
    std::optional<std::string> cause;
    // Points into the report, not at a copy. When set it is an object; the writers that follow it
    // need it set, and companySection returns before calling them when it is not.
    const OrderedJson* run = nullptr;  // its run's report, when there is one
};

// Gross amounts by currency, in the order of currency codes.
using Amounts = std::map<std::string, double>;

// Saved invoices are only counted; their amounts are not summed.
struct Counts {
    std::size_t fresh = 0;
    std::size_t saved = 0;
    Amounts amounts;  // of the new invoices
};

Company companyOf(const OrderedJson& c) {
    // A missing exit status reads as 2, so a company whose outcome is unknown is shown as failed
    // rather than done.
    Company company{textOf(c, "profile").value_or("?"), integerOf(c, "exitStatus").value_or(2), textOf(c, "error"),
                    std::nullopt, member(c, "report")};
    // member also returns a pointer for a null report; clearing it here lets later code test the
    // pointer alone.
    if (company.run && !company.run->is_object()) company.run = nullptr;
    // The message in the run's own report replaces the error text of the company's row, and the
    // cause comes from there alone. A null error has neither text, so the row's error then stays.
    if (const OrderedJson* e = company.run ? member(*company.run, "error") : nullptr) {
        if (auto message = textOf(*e, "message")) company.error = message;
        company.cause = textOf(*e, "cause");
    }
    return company;
}

// The companies of a run for many, or the run itself as its one company.
std::vector<Company> companiesOf(const OrderedJson& report) {
    std::vector<Company> companies;
    for (const OrderedJson& c : listOf(report, "companies")) companies.push_back(companyOf(c));
    if (!companies.empty()) return companies;
    // The report writes null for an empty profile or key id, which is why the name falls through
    // from one to the other and then to fixed words. This entry also guarantees that the list is
    // never empty, as intro needs.
    Company one{textOf(report, "profile").or_else([&] { return textOf(report, "keyId"); }).value_or("This run"),
                integerOf(report, "exitStatus").value_or(2), std::nullopt, std::nullopt, &report};
    if (const OrderedJson* e = member(report, "error")) {
        one.error = textOf(*e, "message");
        one.cause = textOf(*e, "cause");
    }
    companies.push_back(std::move(one));
    return companies;
}

// New: saved by this run; saved: there before it. Uploads' invoices are neither.
enum class Kind { fresh, saved, other };

// An absent or null alreadySaved must not read as false: that would count an upload's invoice as
// new and add its amount to the totals.
Kind kindOf(const OrderedJson& invoice) {
    const OrderedJson* there = member(invoice, "alreadySaved");
    if (!there || !there->is_boolean()) return Kind::other;
    return there->get<bool>() ? Kind::saved : Kind::fresh;
}

Counts countsOf(const Company& company) {
    Counts counts;
    if (!company.run) return counts;
    for (const OrderedJson& invoice : listOf(*company.run, "invoices")) {
        const Kind kind = kindOf(invoice);
        if (kind == Kind::saved) ++counts.saved;
        if (kind != Kind::fresh) continue;
        ++counts.fresh;
        // An invoice without an amount still counts as new but adds nothing. One without a
        // currency is summed under "", apart from the named currencies.
        if (auto amount = numberOf(invoice, "grossAmount"))
            counts.amounts[textOf(invoice, "currency").value_or("")] += *amount;
    }
    return counts;
}

// Returns finished markup with the currency codes already escaped; callers insert it as it is.
// Amounts of 10 EUR and 1234.5 PLN give two lines, "10,00 EUR" and "1 234,50 PLN"; no amounts give
// an empty cell.
std::string shownAmounts(const Amounts& amounts) {
    std::string out;
    for (const auto& [currency, sum] : amounts) {
        if (!out.empty()) out += "<br>";
        out += shownAmount(sum) + (currency.empty() ? "" : "\u00a0" + html(currency));
    }
    return out;
}

// Passed to the formatter as an argument, never as the format string, so its braces need no
// doubling. The writers build the class names status-done and status-failed from the outcome;
// renaming them here means changing those too.
const char* kStyle = R"(
body { font-family: "DejaVu Sans", "Segoe UI", Arial, sans-serif; color: #111; background: #fff;
       margin: 1.5em 2em; line-height: 1.35; }
h1 { font-size: 1.45em; margin: 0 0 .2em; }
h2 { font-size: 1.2em; margin: 1.4em 0 .4em; border-bottom: 1px solid #999; }
h3 { font-size: 1em; margin: 1em 0 .3em; }
p.run { margin: 0 0 1em; color: #333; }
table { border-collapse: collapse; width: 100%; margin: .3em 0 .8em; }
th, td { border: 1px solid #999; padding: .2em .45em; text-align: left; vertical-align: top; }
th { background: #eee; }
td.amount, th.amount, td.count, th.count { text-align: right; white-space: nowrap;
       font-variant-numeric: tabular-nums; }
td.date { white-space: nowrap; }
.nip { color: #444; font-size: .9em; }
.failure { border-left: .3em solid #b00; padding: .2em .8em; margin: .6em 0; }
.failure p { margin: .2em 0; }
.error, .status-failed { color: #b00; font-weight: bold; }
.status-done { color: #060; font-weight: bold; }
.cause { font-family: "DejaVu Sans Mono", Consolas, monospace; font-size: .9em; white-space: pre-wrap; }
tr.total td { font-weight: bold; }
@media print {
  body { margin: 0; }
  a { color: inherit; text-decoration: none; }
  section, .failure, tr { break-inside: avoid; }
}
)";

void head(std::string& out, const OrderedJson& report) {
    const std::string command = textOf(report, "command").value_or("");
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    // Forbids the page to load or run anything except styles written in the page itself. Without
    // the style exception the browser would drop the style element below; a script, image or font
    // added to the page would need its own exception here.
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += fmt::format("<title>brisval-cli {} {}</title>\n", html(command),
                       html(shownTime(textOf(report, "startedAt").value_or(""))));
    out += fmt::format("<style>{}</style>\n</head>\n<body>\n", kStyle);
}

std::string statusWord(std::int64_t status) { return status == 0 ? "done" : fmt::format("failed (status {})", status); }

void intro(std::string& out, const OrderedJson& report, const std::vector<Company>& companies) {
    out += fmt::format("<h1>brisval-cli {}</h1>\n", html(textOf(report, "command").value_or("")));
    std::size_t failed = 0;
    for (const Company& c : companies) failed += c.status != 0;
    // Leaves the paragraph open: both branches below end the sentence and close it.
    out += fmt::format("<p class=\"run\">Started {}, ended {}; environment {}. ",
                       html(shownTime(textOf(report, "startedAt").value_or(""))),
                       html(shownTime(textOf(report, "endedAt").value_or(""))),
                       html(textOf(report, "environment").value_or("")));
    // The single-company branch reads front(), which relies on companiesOf returning at least one
    // entry.
    if (companies.size() > 1)
        out +=
            fmt::format("{} companies: {} done, {} failed.</p>\n", companies.size(), companies.size() - failed, failed);
    else
        out += fmt::format("Outcome: <span class=\"status-{}\">{}</span>.</p>\n", failed ? "failed" : "done",
                           html(statusWord(companies.front().status)));
}

void failures(std::string& out, const std::vector<Company>& companies) {
    bool any = false;
    for (const Company& c : companies) {
        if (c.status == 0) continue;
        // The section opens at the first failed company and closes only if it was opened, so a run
        // without failures gets no empty heading.
        if (!any) out += "<section class=\"failures\">\n<h2>Failed</h2>\n";
        any = true;
        out += fmt::format("<div class=\"failure\">\n<h3>{}</h3>\n<p class=\"status-failed\">{}</p>\n", html(c.name),
                           html(statusWord(c.status)));
        if (c.error) out += fmt::format("<p class=\"error\">ERR: {}</p>\n", html(*c.error));
        if (c.cause) out += fmt::format("<p class=\"cause\">cause: {}</p>\n", html(*c.cause));
        out += "</div>\n";
    }
    if (any) out += "</section>\n";
}

// An invoice number's order as a person counts: runs of digits by their value ("FV/2" before
// "FV/10"), the rest by its bytes.
bool numberBefore(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (util::isAsciiDigit(a[i]) && util::isAsciiDigit(b[j])) {
            const std::size_t i0 = i, j0 = j;
            while (i < a.size() && util::isAsciiDigit(a[i])) ++i;
            while (j < b.size() && util::isAsciiDigit(b[j])) ++j;
            // Runs are compared as text, never converted, so a long run of digits cannot overflow.
            // With leading zeros gone the longer run is the larger number: "2" against "10" is
            // settled by 1 < 2 digits. One digit is kept, so "000" becomes "0".
            std::string_view x = a.substr(i0, i - i0), y = b.substr(j0, j - j0);
            while (x.size() > 1 && x.front() == '0') x.remove_prefix(1);
            while (y.size() > 1 && y.front() == '0') y.remove_prefix(1);
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            // Equal values go on after both runs, which may differ in length: for "FV/02/A" and
            // "FV/2/B" i is 5 and j is 4, and "A" against "B" decides later.
            continue;
        }
        // Compared unsigned so that bytes above 0x7f sort after ASCII whether or not char is
        // signed on the platform.
        if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    // One text has run out here, so the one with nothing left comes first. Texts that count alike
    // give false both ways, as a strict order requires.
    return a.size() - i < b.size() - j;
}

// The KSeF number stands in only when the invoice number is absent or null; an invoice number that
// is an empty text is kept.
std::string numberOfInvoice(const OrderedJson& invoice) {
    return textOf(invoice, "invoiceNumber").or_else([&] { return textOf(invoice, "ksefNumber"); }).value_or("");
}

// The invoices of a kind by issue date, then invoice number; those without a date last.
std::vector<const OrderedJson*> inIssueOrder(const Company& c, Kind kind) {
    // Needs c.run to be set. The result points into the report's own list, so no invoice is
    // copied.
    std::vector<const OrderedJson*> invoices;
    for (const OrderedJson& invoice : listOf(*c.run, "invoices"))
        if (kindOf(invoice) == kind) invoices.push_back(&invoice);
    // Stable, so invoices with the same date and number keep the report's order.
    std::ranges::stable_sort(invoices, [](const OrderedJson* a, const OrderedJson* b) {
        const std::string x = textOf(*a, "issueDate").value_or(""), y = textOf(*b, "issueDate").value_or("");
        // The empty date needs its own test because "" would sort first as text. With x
        // "2026-01-05" and y "" the result is true; the other way round y is not empty, x is, and
        // it is false.
        if (x != y) return y.empty() || (!x.empty() && x < y);
        const std::string m = numberOfInvoice(*a), n = numberOfInvoice(*b);
        // Numbers that count alike ("FV/2", "FV/02") by their bytes.
        return numberBefore(m, n) || (!numberBefore(n, m) && m < n);
    });
    return invoices;
}

// The title goes into the page unescaped, so pass fixed words, not text from the report.
void invoiceTable(std::string& out, const std::vector<const OrderedJson*>& invoices, const char* title,
                  const std::string& pageFolder) {
    std::string rows;
    for (const OrderedJson* invoice : invoices) {
        const auto seller = textOf(*invoice, "seller"), nip = textOf(*invoice, "sellerNip");
        const auto amount = numberOf(*invoice, "grossAmount");
        const auto file = textOf(*invoice, "file");
        // A missing value leaves its cell empty, so the columns stay aligned. The file cell is
        // finished markup from fileCell and must not be escaped again.
        rows += fmt::format(
            "<tr><td class=\"date\">{}</td><td>{}</td><td>{}{}</td><td class=\"amount\">{}</td><td>{}</td></tr>\n",
            html(textOf(*invoice, "issueDate").value_or("")), html(numberOfInvoice(*invoice)),
            html(seller.value_or("")),
            nip && !nip->empty() ? "<br><span class=\"nip\">NIP " + html(*nip) + "</span>" : "",
            amount ? shownAmount(*amount) + "\u00a0" + html(textOf(*invoice, "currency").value_or("")) : "",
            file ? fileCell(*file, pageFolder) : "");
    }
    out += fmt::format(
        "<h3>{} ({})</h3>\n<table>\n<thead><tr><th>Issued</th><th>Invoice number</th><th>Seller</th>"
        "<th class=\"amount\">Gross amount</th><th>File</th></tr></thead>\n<tbody>\n{}</tbody>\n</table>\n",
        title, invoices.size(), rows);
}

// An upload's invoices: their numbers, the service's status of each and when it was acquired.
void statusTable(std::string& out, const Company& c) {
    std::string rows;
    for (const OrderedJson& invoice : listOf(*c.run, "invoices")) {
        // New and saved invoices have their place in invoiceTable; listing them here would show a
        // download's invoices twice.
        if (kindOf(invoice) != Kind::other) continue;
        const auto code = integerOf(invoice, "statusCode");
        const auto acquired = textOf(invoice, "acquisitionDate");
        rows += fmt::format("<tr><td>{}</td><td>{}</td><td>{} {}</td><td class=\"date\">{}</td></tr>\n",
                            html(textOf(invoice, "invoiceNumber").value_or("")),
                            html(textOf(invoice, "ksefNumber").value_or("")), code ? std::to_string(*code) : "",
                            html(textOf(invoice, "statusDescription").value_or("")),
                            acquired ? html(shownTime(*acquired)) : "");
    }
    // Rows are gathered before the heading, so a run without such invoices writes nothing at all.
    if (rows.empty()) return;
    out +=
        "<h3>Invoices</h3>\n<table>\n<thead><tr><th>Invoice number</th><th>KSeF number</th><th>Status</th>"
        "<th>Acquired</th></tr></thead>\n<tbody>\n" +
        rows + "</tbody>\n</table>\n";
}

// The dates a download asked for, and whether they began where the run before ended.
void rangeLine(std::string& out, const Company& c) {
    const OrderedJson* range = member(*c.run, "range");
    // A run without a range has null under this key, which member still returns as a pointer.
    if (!range || !range->is_object()) return;
    const OrderedJson* since = member(*range, "sinceLast");
    out += fmt::format(
        "<p class=\"range\">Range fetched: {} to {}{}.</p>\n", html(shownTime(textOf(*range, "from").value_or("?"))),
        html(shownTime(textOf(*range, "to").value_or("?"))),
        since && since->is_boolean() && since->get<bool>() ? " (since the last run, with a day's overlap)" : "");
}

void companySection(std::string& out, const Company& c, const std::string& pageFolder) {
    out += fmt::format("<section class=\"company\">\n<h2>{} <span class=\"status-{}\">{}</span></h2>\n", html(c.name),
                       c.status == 0 ? "done" : "failed", html(statusWord(c.status)));
    // Has to return here, closing the section itself, because everything below dereferences c.run.
    if (!c.run) {
        out += "<p>Its run left no report.</p>\n</section>\n";
        return;
    }
    rangeLine(out, c);
    const auto fresh = inIssueOrder(c, Kind::fresh), saved = inIssueOrder(c, Kind::saved);
    const bool invoicesDownload = textOf(*c.run, "command") == "--download-invoices";
    // With nothing new, a download that ended well says so; a failed one says only that nothing
    // was saved, since it cannot vouch that there was nothing to find.
    if (!fresh.empty()) invoiceTable(out, fresh, "New", pageFolder);
    else if (invoicesDownload)
        out += c.status == 0 ? "<p class=\"nothing\">Nothing new.</p>\n" : "<p>Nothing saved.</p>\n";
    // What the run saved before (the day a chain of runs overlaps, say) is counted only, unless
    // it is all the run found.
    if (!saved.empty() && !fresh.empty())
        out += fmt::format("<p class=\"saved\">Saved already: {}</p>\n", saved.size());
    else if (!saved.empty()) invoiceTable(out, saved, "Saved already", pageFolder);
    statusTable(out, c);
    // The last line is for other commands without invoices or a row count; an invoices download
    // has already had its own line above.
    if (auto rows = integerOf(*c.run, "metadataRows")) out += fmt::format("<p>Metadata rows: {}</p>\n", *rows);
    else if (listOf(*c.run, "invoices").empty() && !invoicesDownload) out += "<p>No invoices.</p>\n";
    out += "</section>\n";
}

void totals(std::string& out, const std::vector<Company>& companies) {
    out +=
        "<section class=\"totals\">\n<h2>Totals</h2>\n<table>\n<thead><tr><th>Company</th><th>Outcome</th>"
        "<th class=\"count\">New</th><th class=\"count\">Saved already</th><th class=\"amount\">Gross amount of "
        "the new</th></tr></thead>\n<tbody>\n";
    Counts all;
    for (const Company& c : companies) {
        const Counts counts = countsOf(c);
        // Summed from the same counts as the company rows, so the last row agrees with them.
        // Currencies are added each to its own sum and never converted; a company without a report
        // adds zeros.
        all.fresh += counts.fresh;
        all.saved += counts.saved;
        for (const auto& [currency, sum] : counts.amounts) all.amounts[currency] += sum;
        out += fmt::format(
            "<tr><td>{}</td><td class=\"status-{}\">{}</td><td class=\"count\">{}</td><td class=\"count\">{}</td>"
            "<td class=\"amount\">{}</td></tr>\n",
            html(c.name), c.status == 0 ? "done" : "failed", html(statusWord(c.status)), counts.fresh, counts.saved,
            shownAmounts(counts.amounts));
    }
    // With one company this row would only repeat the one above it.
    if (companies.size() > 1)
        out += fmt::format(
            "<tr class=\"total\"><td>All</td><td></td><td class=\"count\">{}</td><td class=\"count\">"
            "{}</td><td class=\"amount\">{}</td></tr>\n",
            all.fresh, all.saved, shownAmounts(all.amounts));
    out += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

bool isReportPage(std::string_view file) {
    // Letter case does not matter: "RUN.HTML" is a page, "run.htm" is not. The length test comes
    // first because the subtraction would wrap for a shorter name.
    return file.size() >= 5 && util::equalNoCase(file.substr(file.size() - 5), ".html");
}

std::string fileAddress(const std::string& file, const std::string& pageFolder, util::PathRules rules) {
    // A relative address is preferred because it still works when the page and the files are moved
    // together; the absolute one serves where relativePath finds no way. A way of "../inv/1 a.xml"
    // becomes "../inv/1%20a.xml".
    if (auto way = util::relativePath(pageFolder, file, rules)) return urlPath(*way, rules);
    return fileUrl(file, rules);
}

std::string reportPage(const OrderedJson& report, const std::string& pageFolder) {
    const std::vector<Company> companies = companiesOf(report);
    std::string out;
    head(out, report);
    intro(out, report, companies);
    failures(out, companies);
    totals(out, companies);
    for (const Company& c : companies) companySection(out, c, pageFolder);
    // Closes the body and html elements that head opened, so it has to come last.
    out += fmt::format("<footer><p>{} {}</p></footer>\n</body>\n</html>\n",
                       html(textOf(report, "program").value_or("brisval-cli")),
                       html(textOf(report, "programVersion").value_or("")));
    return out;
}

}  // namespace cli
