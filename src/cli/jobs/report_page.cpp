/*
 * Turns the JSON document of a run into one HTML page held in a string. The document is reduced to
 * a list of Company values, at least one, which point into it and so must not outlive it. Each
 * writer then appends its piece to the same string in page order and closes the tags it opens,
 * except that head leaves the body open for reportPage to close. New, saved and uploaded invoices
 * are told apart by one test, kindOf, which the tables and the counts share.
 */
#include "cli/jobs/report_page.hpp"

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "util/ascii.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/utf8.hpp"

namespace cli {

namespace {

using record::OrderedJson;

// ---- Reading the document: a key of the wrong type reads as absent, never as a fault.

const OrderedJson* member(const OrderedJson& j, const char* key) {
    if (!j.is_object()) return nullptr;
    const auto it = j.find(key);
    // The pointer leads into j and lasts only as long as j does. A null value is found too; the
    // callers' type checks make it read as absent.
    return it == j.end() ? nullptr : &*it;
}

std::optional<std::string> textOf(const OrderedJson& j, const char* key) {
    const OrderedJson* m = member(j, key);
    if (!m || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}

std::optional<std::int64_t> integerOf(const OrderedJson& j, const char* key) {
    const OrderedJson* m = member(j, key);
    if (!m || !m->is_number_integer()) return std::nullopt;
    return m->get<std::int64_t>();
}

std::optional<double> numberOf(const OrderedJson& j, const char* key) {
    const OrderedJson* m = member(j, key);
    if (!m || !m->is_number()) return std::nullopt;
    return m->get<double>();
}

const OrderedJson& listOf(const OrderedJson& j, const char* key) {
    // A shared empty array gives a missing or wrong-typed list something to refer to that outlives
    // the call, so callers can loop over the result without a test.
    static const OrderedJson none = OrderedJson::array();
    const OrderedJson* m = member(j, key);
    return m && m->is_array() ? *m : none;
}

// ---- Writing: every text from the document is escaped; control characters become U+FFFD.

std::string html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const util::DecodedRune decoded = util::decodeRune(text, i);
        i += decoded.size;
        char32_t rune = decoded.rune;
        switch (rune) {
            // Both kinds of quote are escaped because the result is put inside attribute values,
            // such as title and href, as well as between tags.
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // Tab and newline stay. A carriage return (0x0d), DEL (0x7f) and 0x80 to 0x9f are
                // replaced; 0xa0, the no-break space, passes again.
                if ((rune < 0x20 && rune != '\t' && rune != '\n') || (rune >= 0x7f && rune < 0xa0)) rune = 0xfffd;
                util::appendRune(out, rune);
        }
    }
    return out;
}

// An RFC 3339 time as a person reads it: "2026-12-19 02:00:05 +01:00".
std::string shownTime(const std::string& t) {
    // Date, T and time take 19 characters; a shorter text is shown as it stands, which keeps the
    // substr calls below in range.
    if (t.size() < 19) return t;
    std::size_t zone = 19;
    // Fractions of a second are dropped: in "2026-12-19T02:00:05.123456+01:00" zone moves from the
    // point at 19 to the plus sign at 26.
    if (zone < t.size() && t[zone] == '.')
        while (++zone < t.size() && util::isAsciiDigit(t[zone])) {}
    return t.substr(0, 10) + " " + t.substr(11, 8) + (zone < t.size() ? " " + t.substr(zone) : "");
}

// An amount as Polish invoices write it: groups of three digits apart, a decimal comma.
std::string shownAmount(double amount) {
    if (!std::isfinite(amount)) return "?";
    const std::string digits = fmt::format("{:.2f}", std::fabs(amount));
    const std::string whole = digits.substr(0, digits.size() - 3);
    // The test on the rounded digits keeps a tiny negative amount from showing as minus zero:
    // -0.004 gives "0,00".
    std::string out = amount < 0 && digits != "0.00" ? "-" : "";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A gap goes before a digit when the digits from it to the end are a multiple of three:
        // 1234567 gets one at i = 1 (six left) and at i = 4 (three left). The no-break space keeps
        // the amount on one line.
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
        // Where char is signed, a byte above 0x7f would be negative and not print as two hex
        // digits; unsigned, the two bytes of "ł" come out as %C5%82.
        const auto u = static_cast<unsigned char>(c);
        if (util::isAsciiDigit(c) || (util::lowerAscii(c) >= 'a' && util::lowerAscii(c) <= 'z') || c == '-' ||
            c == '.' || c == '_' || c == '~')
            out += c;
        else out += fmt::format("%{:02X}", u);
    }
    return out;
}

// The link to a saved file relative to the page, or its name alone when none can be made.
std::string fileCell(const std::string& file, const std::string& pageFolder) {
    const util::PathRules rules = util::platform::pathRules();
    auto absolute = util::absolutePath(file);
    // way stays empty when the path cannot be made absolute or no relative way leads to it; the
    // cell then shows the bare name with the full path as its tooltip.
    auto way = absolute ? util::relativePath(pageFolder, *absolute, rules) : std::nullopt;
    const std::string name = util::baseName(file);
    if (!way) return fmt::format("<span title=\"{}\">{}</span>", html(file), html(name));
    std::string href;
    std::size_t at = 0;
    // Splits the way at the platform's separators and joins the parts with '/', as a URL needs:
    // "../out/a b.xml" becomes "../out/a%20b.xml". Parts are escaped one at a time because urlPart
    // would escape the separators too.
    for (std::size_t end; at <= way->size(); at = end + 1) {
        end = at;
        while (end < way->size() && !util::isPathSeparator((*way)[end], rules)) ++end;
        if (!href.empty()) href += '/';
        href += urlPart(std::string_view(*way).substr(at, end - at));
    }
    return fmt::format("<a href=\"{}\" title=\"{}\">{}</a>", html(href), html(file), html(name));
}

// ---- What the page shows of each company (or of the one run).

struct Company {
    std::string name;
    std::int64_t status = 0;
    std::optional<std::string> error;  // the error line's text
    std::optional<std::string> cause;
    std::string summary;
    const OrderedJson* run = nullptr;  // its run's report, when there is one
};

// Gross amounts by currency, in the order of currency codes.
using Amounts = std::map<std::string, double>;

struct Counts {
    std::size_t fresh = 0;
    std::size_t saved = 0;
    Amounts amounts;  // of the new invoices
};

Company companyOf(const OrderedJson& c) {
    // A company without a readable exit status is given 2, so it shows as failed rather than done.
    Company company{textOf(c, "profile").value_or("?"),
                    integerOf(c, "exitStatus").value_or(2),
                    textOf(c, "error"),
                    std::nullopt,
                    textOf(c, "summary").value_or(""),
                    member(c, "report")};
    // A company without a report may carry the key with null, which member still finds; from here
    // on a null pointer is the one sign of no report.
    if (company.run && !company.run->is_object()) company.run = nullptr;
    if (const OrderedJson* e = company.run ? member(*company.run, "error") : nullptr) {
        // The run's own message replaces the company's error line, but only when there is one. The
        // cause comes from the run's report alone.
        if (auto message = textOf(*e, "message")) company.error = message;
        company.cause = textOf(*e, "cause");
    }
    return company;
}

// The companies of a run for many, or the run itself as its one company.
std::vector<Company> companiesOf(const OrderedJson& report) {
    std::vector<Company> companies;
    for (const OrderedJson& c : listOf(report, "companies")) companies.push_back(companyOf(c));
    // A missing list and an empty one are treated alike: the document is then read as a single
    // run. The result thus holds at least one company, which intro relies on when it calls
    // front().
    if (!companies.empty()) return companies;
    // RunReport::json writes null for an empty profile or key id, which textOf reads as absent, so
    // the name falls through to the next choice. The run pointer is the document itself.
    Company one{textOf(report, "profile").or_else([&] { return textOf(report, "keyId"); }).value_or("This run"),
                integerOf(report, "exitStatus").value_or(2),
                std::nullopt,
                std::nullopt,
                "",
                &report};
    if (const OrderedJson* e = member(report, "error")) {
        one.error = textOf(*e, "message");
        one.cause = textOf(*e, "cause");
    }
    companies.push_back(std::move(one));
    return companies;
}

// New: saved by this run; saved: there before it. Uploads' invoices are neither.
enum class Kind { fresh, saved, other };

Kind kindOf(const OrderedJson& invoice) {
    const OrderedJson* there = member(invoice, "alreadySaved");
    // RunReport::invoiceStatus leaves alreadySaved unset and the JSON then holds null, so uploaded
    // invoices arrive here as other.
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
        // A new invoice without an amount is counted but adds nothing to a sum. One without a
        // currency adds to the sum under the empty code, apart from the known currencies.
        if (auto amount = numberOf(invoice, "grossAmount"))
            counts.amounts[textOf(invoice, "currency").value_or("")] += *amount;
    }
    return counts;
}

// Puts each currency on its own line, as in "50,00 EUR" above "200,00 PLN". A sum under the empty
// code comes first and shows no currency.
std::string shownAmounts(const Amounts& amounts) {
    std::string out;
    for (const auto& [currency, sum] : amounts) {
        if (!out.empty()) out += "<br>";
        out += shownAmount(sum) + (currency.empty() ? "" : "\u00a0" + html(currency));
    }
    return out;
}

// The class names here are spelled out again in the writers below, so a renamed class must change
// in both places.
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
    out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n";
    out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out += fmt::format("<title>brisval-cli {} {}</title>\n", html(command),
                       html(shownTime(textOf(report, "startedAt").value_or(""))));
    // kStyle is passed as an argument, so its braces are copied as they are; in the format string
    // itself they would need doubling.
    out += fmt::format("<style>{}</style>\n</head>\n<body>\n", kStyle);
}

std::string statusWord(std::int64_t status) { return status == 0 ? "done" : fmt::format("failed (status {})", status); }

void intro(std::string& out, const OrderedJson& report, const std::vector<Company>& companies) {
    out += fmt::format("<h1>brisval-cli {}</h1>\n", html(textOf(report, "command").value_or("")));
    std::size_t failed = 0;
    for (const Company& c : companies) failed += c.status != 0;
    out += fmt::format("<p class=\"run\">Started {}, ended {}; environment {}. ",
                       html(shownTime(textOf(report, "startedAt").value_or(""))),
                       html(shownTime(textOf(report, "endedAt").value_or(""))),
                       html(textOf(report, "environment").value_or("")));
    if (companies.size() > 1)
        out +=
            fmt::format("{} companies: {} done, {} failed.</p>\n", companies.size(), companies.size() - failed, failed);
    else
        out += fmt::format("<span class=\"status-{}\">{}</span>.</p>\n", failed ? "failed" : "done",
                           html(statusWord(companies.front().status)));
}

void failures(std::string& out, const std::vector<Company>& companies) {
    bool any = false;
    for (const Company& c : companies) {
        if (c.status == 0) continue;
        // The section opens at the first failure and is closed below only if it was opened, so a
        // run without failures shows no heading.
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

// Writes the invoices of one kind as a table. c.run must not be null; companySection returns
// before the call when it is. title goes in unescaped, so it has to be fixed text from the code.
void invoiceTable(std::string& out, const Company& c, Kind kind, const char* title, const std::string& pageFolder) {
    // Rows are gathered before the heading because the heading gives their number and an empty
    // table is left out.
    std::string rows;
    std::size_t n = 0;
    for (const OrderedJson& invoice : listOf(*c.run, "invoices")) {
        if (kindOf(invoice) != kind) continue;
        ++n;
        const auto seller = textOf(invoice, "seller"), nip = textOf(invoice, "sellerNip");
        const auto amount = numberOf(invoice, "grossAmount");
        const auto file = textOf(invoice, "file");
        // The KSeF number stands in only when the invoice number is absent, not when it is an
        // empty text.
        rows += fmt::format(
            "<tr><td>{}</td><td>{}{}</td><td class=\"amount\">{}</td><td>{}</td></tr>\n",
            html(textOf(invoice, "invoiceNumber").or_else([&] { return textOf(invoice, "ksefNumber"); }).value_or("")),
            html(seller.value_or("")),
            nip && !nip->empty() ? "<br><span class=\"nip\">NIP " + html(*nip) + "</span>" : "",
            amount ? shownAmount(*amount) + "\u00a0" + html(textOf(invoice, "currency").value_or("")) : "",
            file ? fileCell(*file, pageFolder) : "");
    }
    if (n == 0) return;
    out += fmt::format(
        "<h3>{} ({})</h3>\n<table>\n<thead><tr><th>Invoice number</th><th>Seller</th>"
        "<th class=\"amount\">Gross amount</th><th>File</th></tr></thead>\n<tbody>\n{}</tbody>\n</table>\n",
        title, n, rows);
}

// An upload's invoices: their numbers and the service's status of each.
void statusTable(std::string& out, const Company& c) {
    std::string rows;
    for (const OrderedJson& invoice : listOf(*c.run, "invoices")) {
        if (kindOf(invoice) != Kind::other) continue;
        const auto code = integerOf(invoice, "statusCode");
        rows += fmt::format("<tr><td>{}</td><td>{}</td><td>{} {}</td></tr>\n",
                            html(textOf(invoice, "invoiceNumber").value_or("")),
                            html(textOf(invoice, "ksefNumber").value_or("")), code ? std::to_string(*code) : "",
                            html(textOf(invoice, "statusDescription").value_or("")));
    }
    if (rows.empty()) return;
    out +=
        "<h3>Invoices</h3>\n<table>\n<thead><tr><th>Invoice number</th><th>KSeF number</th><th>Status</th></tr>"
        "</thead>\n<tbody>\n" +
        rows + "</tbody>\n</table>\n";
}

void companySection(std::string& out, const Company& c, const std::string& pageFolder) {
    out += fmt::format("<section class=\"company\">\n<h2>{} <span class=\"status-{}\">{}</span></h2>\n", html(c.name),
                       c.status == 0 ? "done" : "failed", html(statusWord(c.status)));
    if (!c.summary.empty()) out += fmt::format("<p>{}</p>\n", html(c.summary));
    // The section must be closed here as well, and the return guards the writers below, which read
    // c.run without a test.
    if (!c.run) {
        out += "<p>Its run left no report.</p>\n</section>\n";
        return;
    }
    const Counts counts = countsOf(c);
    invoiceTable(out, c, Kind::fresh, "New", pageFolder);
    invoiceTable(out, c, Kind::saved, "Saved already", pageFolder);
    statusTable(out, c);
    if (auto rows = integerOf(*c.run, "metadataRows")) out += fmt::format("<p>Metadata rows: {}</p>\n", *rows);
    if (listOf(*c.run, "invoices").empty() && counts.fresh == 0) out += "<p>No invoices.</p>\n";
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
        all.fresh += counts.fresh;
        all.saved += counts.saved;
        // Sums are joined currency by currency: 100 PLN from one company and 50 PLN with 20 EUR
        // from another give 150 PLN and 20 EUR.
        for (const auto& [currency, sum] : counts.amounts) all.amounts[currency] += sum;
        out += fmt::format(
            "<tr><td>{}</td><td class=\"status-{}\">{}</td><td class=\"count\">{}</td><td class=\"count\">{}</td>"
            "<td class=\"amount\">{}</td></tr>\n",
            html(c.name), c.status == 0 ? "done" : "failed", html(statusWord(c.status)), counts.fresh, counts.saved,
            shownAmounts(counts.amounts));
    }
    if (companies.size() > 1)
        out += fmt::format(
            "<tr class=\"total\"><td>All</td><td></td><td class=\"count\">{}</td><td class=\"count\">"
            "{}</td><td class=\"amount\">{}</td></tr>\n",
            all.fresh, all.saved, shownAmounts(all.amounts));
    out += "</tbody>\n</table>\n</section>\n";
}

}  // namespace

bool isReportPage(std::string_view file) {
    // The length test comes first because for a shorter name size() - 5 would wrap to a huge
    // position and substr would throw. A file named just ".html" counts as a page.
    return file.size() >= 5 && util::equalNoCase(file.substr(file.size() - 5), ".html");
}

std::string reportPage(const OrderedJson& report, const std::string& pageFolder) {
    const std::vector<Company> companies = companiesOf(report);
    std::string out;
    head(out, report);
    intro(out, report, companies);
    failures(out, companies);
    for (const Company& c : companies) companySection(out, c, pageFolder);
    totals(out, companies);
    out += fmt::format("<footer><p>{} {}</p></footer>\n</body>\n</html>\n",
                       html(textOf(report, "program").value_or("brisval-cli")),
                       html(textOf(report, "programVersion").value_or("")));
    return out;
}

}  // namespace cli
