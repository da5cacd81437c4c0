// The report as a page: what it shows of a run for many companies and of a run of one, every
// text of the service or of a file escaped, and links relative to the page.
#include "cli/jobs/report_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/jobs/run_report.hpp"
#include "util/platform.hpp"

namespace cli {
namespace {

const std::string kNbsp = "\u00a0";

record::OrderedJson documentOf(const RunReport& report, const RunIdentity& run, int status) {
    return record::OrderedJson::parse(report.json(run, status, util::platform::now()));
}

ReportedInvoice saved(std::string number, std::string seller, double amount, std::string file, bool there,
                      std::optional<std::string> issued = "2026-12-18") {
    ReportedInvoice i;
    i.issueDate = std::move(issued);
    i.invoiceNumber = std::move(number);
    i.ksefNumber = "5265877635-20261219-0100A1B2C3D4-E5";
    i.file = std::move(file);
    i.alreadySaved = there;
    i.seller = std::move(seller);
    i.sellerNip = "5265877635";
    i.grossAmount = amount;
    i.currency = "PLN";
    return i;
}

// Three companies: one saved a new invoice and found one saved already, one failed, one had
// nothing new.
record::OrderedJson nightOfThree() {
    RunReport acme(util::platform::now());
    acme.invoiceSaved(saved("FV/1", "Hurtownia Łódź <b>", 1230.5, "/night/out/acme/FV 1:2.pdf", false));
    acme.invoiceSaved(saved("FV/2", "Zakład Usług", -1234567.891, "/night/out/acme/FV_2.pdf", true));
    RunReport beta(util::platform::now());
    beta.failed("5005: <script>alert(1)</script>", "the answer & its \"cause\"");
    RunReport gamma(util::platform::now());

    RunReport night(util::platform::now());
    const auto identity = [](const std::string& profile) {
        return RunIdentity{"brisval-cli", "1.2.3", "--download-invoices", profile, "prod", "kid"};
    };
    night.company({"acme", 0, "acme: done, Invoices saved", std::nullopt, documentOf(acme, identity("acme"), 0)});
    night.company({"beta", 2, "beta: failed (status 2), ERR: 5005: <script>alert(1)</script>",
                   "5005: <script>alert(1)</script>", documentOf(beta, identity("beta"), 2)});
    night.company({"gamma", 0, "gamma: done", std::nullopt, documentOf(gamma, identity("gamma"), 0)});
    return documentOf(night, identity(""), 2);
}

TEST(ReportPage, ANightOfThreeCompaniesFailuresFirst) {
    const std::string page = reportPage(nightOfThree(), "/night/reports");
    // Whole in itself: its policy lets nothing in from elsewhere, and nothing of the run is markup.
    EXPECT_TRUE(
        page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                         "style-src 'unsafe-inline'\">\n"))
        << page;
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;

    // The failures, then the totals, then the companies.
    const auto failed = page.find("<h2>Failed</h2>");
    const auto totals = page.find("<h2>Totals</h2>");
    const auto firstCompany = page.find("<section class=\"company\">");
    ASSERT_NE(failed, std::string::npos) << page;
    EXPECT_LT(failed, totals);
    EXPECT_LT(totals, firstCompany);
    // A company's summary line is not said again under its heading: the heading and rows say it.
    EXPECT_EQ(page.find("acme: done"), std::string::npos) << page;
    EXPECT_EQ(page.find("gamma: done"), std::string::npos) << page;
    EXPECT_NE(page.find("<div class=\"failure\">\n<h3>beta</h3>\n<p class=\"status-failed\">failed (status 2)</p>\n"
                        "<p class=\"error\">ERR: 5005: &lt;script&gt;alert(1)&lt;/script&gt;</p>\n"
                        "<p class=\"cause\">cause: the answer &amp; its &quot;cause&quot;</p>\n</div>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("3 companies: 2 done, 1 failed."), std::string::npos) << page;

    // The new invoice, linked relative to the page with every character of its name kept.
    EXPECT_NE(page.find("<h3>New (1)</h3>"), std::string::npos) << page;
    EXPECT_NE(page.find("<tr><td class=\"date\">2026-12-18</td><td>FV/1</td><td>Hurtownia Łódź &lt;b&gt;<br><span class=\"nip\">NIP 5265877635</span>"
                        "</td><td class=\"amount\">1" +
                        kNbsp + "230,50" + kNbsp +
                        "PLN</td><td><a href=\"../out/acme/FV%201%3A2.pdf\" title=\"/night/out/acme/FV 1:2.pdf\">"
                        "FV 1:2.pdf</a></td></tr>"),
              std::string::npos)
        << page;
    // Beside something new, what was saved already is a count.
    EXPECT_NE(page.find("</table>\n<p class=\"saved\">Saved already: 1</p>\n</section>"), std::string::npos) << page;
    EXPECT_EQ(page.find("FV/2"), std::string::npos) << page;
    // A company with nothing new says so.
    EXPECT_NE(page.find("<h2>gamma <span class=\"status-done\">done</span></h2>\n"
                        "<p class=\"nothing\">Nothing new.</p>\n</section>"),
              std::string::npos)
        << page;

    // Totals: the new ones' amount, the saved ones counted apart.
    EXPECT_NE(page.find("<tr><td>acme</td><td class=\"status-done\">done</td><td class=\"count\">1</td>"
                        "<td class=\"count\">1</td><td class=\"amount\">1" +
                        kNbsp + "230,50" + kNbsp + "PLN</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(
        page.find("<tr class=\"total\"><td>All</td><td></td><td class=\"count\">1</td><td class=\"count\">1</td>"),
        std::string::npos)
        << page;
}

// A run of one: its own outcome, named by its profile or else its key id.
TEST(ReportPage, ARunOfOne) {
    RunReport report(util::platform::now());
    report.failed("no invoices found", std::nullopt);
    const std::string page =
        reportPage(documentOf(report, {"brisval-cli", "1.2.3", "--download-invoices", "", "prod", "kid"}, 2), "/r");
    EXPECT_NE(page.find("; environment prod. Outcome: <span class=\"status-failed\">failed (status 2)</span>.</p>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<h3>kid</h3>\n<p class=\"status-failed\">failed (status 2)</p>\n"
                        "<p class=\"error\">ERR: no invoices found</p>\n</div>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<tr class=\"total\">"), std::string::npos) << page;

    const std::string done = reportPage(
        documentOf(RunReport(util::platform::now()), {"brisval-cli", "1.2.3", "--download-invoices", "acme", "prod", "kid"},
                   0),
        "/r");
    EXPECT_NE(done.find("; environment prod. Outcome: <span class=\"status-done\">done</span>.</p>"), std::string::npos)
        << done;
    EXPECT_EQ(done.find("prod. done"), std::string::npos) << done;
    EXPECT_NE(done.find("<h2>acme <span class=\"status-done\">done</span></h2>\n<p class=\"nothing\">Nothing new.</p>"),
              std::string::npos)
        << done;
}

// A company whose run was killed left no report: its outcome still shows.
TEST(ReportPage, ACompanyWithoutAReport) {
    RunReport night(util::platform::now());
    night.company({"acme", 137, "acme: failed (status 137)", std::nullopt, std::nullopt});
    const std::string page =
        reportPage(documentOf(night, {"brisval-cli", "1.2.3", "--download-invoices", "", "prod", "kid"}, 2), "/r");
    EXPECT_NE(page.find("<h2>acme <span class=\"status-failed\">failed (status 137)</span></h2>\n"
                        "<p>Its run left no report.</p>"),
              std::string::npos)
        << page;
}

const RunIdentity kDownload{"brisval-cli", "1.2.3", "--download-invoices", "acme", "prod", "kid"};

// The rows of a table in the order they are on the page, by their invoice numbers.
std::vector<std::string> rowsOf(const std::string& page, const std::vector<std::string>& numbers) {
    std::vector<std::pair<std::size_t, std::string>> at;
    for (const std::string& n : numbers)
        if (auto where = page.find("<td>" + n + "</td>"); where != std::string::npos) at.emplace_back(where, n);
    std::ranges::sort(at);
    std::vector<std::string> rows;
    for (const auto& [where, n] : at) rows.push_back(n);
    return rows;
}

// Rows come by issue date, then by invoice number as a person counts (FV/2 before FV/10);
// an invoice without an issue date comes last.
TEST(ReportPage, RowsInTheOrderOfIssue) {
    RunReport run(util::platform::now());
    run.invoiceSaved(saved("FV/10", "A", 1, "/o/a.pdf", false, "2026-12-18"));
    run.invoiceSaved(saved("FV/3", "A", 1, "/o/b.pdf", false, std::nullopt));
    run.invoiceSaved(saved("FV/2", "A", 1, "/o/c.pdf", false, "2026-12-18"));
    run.invoiceSaved(saved("AB/9", "A", 1, "/o/d.pdf", false, "2026-12-20"));
    run.invoiceSaved(saved("ZZ/1", "A", 1, "/o/e.pdf", false, "2026-12-01"));
    run.invoiceSaved(saved("FV/02", "A", 1, "/o/f.pdf", false, "2026-12-18"));
    const std::string page = reportPage(documentOf(run, kDownload, 0), "/o");
    EXPECT_EQ(rowsOf(page, {"FV/10", "FV/3", "FV/2", "AB/9", "ZZ/1", "FV/02"}),
              (std::vector<std::string>{"ZZ/1", "FV/02", "FV/2", "FV/10", "AB/9", "FV/3"}))
        << page;
    EXPECT_NE(page.find("<thead><tr><th>Issued</th><th>Invoice number</th>"), std::string::npos) << page;
}

// What was saved already is listed only when it is all the run found (and then in its order),
// else counted: a chain of runs brings the day it overlaps again every morning.
TEST(ReportPage, SavedAlreadyListedOnlyWhenNothingIsNew) {
    RunReport onlySaved(util::platform::now());
    onlySaved.invoiceSaved(saved("FV/9", "Zakład Usług", -1234567.891, "/o/FV_9.pdf", true, "2026-12-19"));
    onlySaved.invoiceSaved(saved("FV/8", "Zakład Usług", 5, "/o/FV_8.pdf", true, "2026-12-18"));
    const std::string page = reportPage(documentOf(onlySaved, kDownload, 0), "/o");
    EXPECT_NE(page.find("<p class=\"nothing\">Nothing new.</p>\n<h3>Saved already (2)</h3>"), std::string::npos)
        << page;
    EXPECT_EQ(rowsOf(page, {"FV/9", "FV/8"}), (std::vector<std::string>{"FV/8", "FV/9"})) << page;
    EXPECT_NE(page.find("<td class=\"amount\">-1" + kNbsp + "234" + kNbsp + "567,89" + kNbsp + "PLN</td>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("class=\"saved\""), std::string::npos) << page;

    RunReport both(util::platform::now());
    both.invoiceSaved(saved("FV/9", "Zakład Usług", 1, "/o/FV_9.pdf", true));
    both.invoiceSaved(saved("FV/8", "Zakład Usług", 1, "/o/FV_8.pdf", true));
    both.invoiceSaved(saved("FV/10", "Zakład Usług", 1, "/o/FV_10.pdf", false));
    const std::string counted = reportPage(documentOf(both, kDownload, 0), "/o");
    EXPECT_NE(counted.find("<p class=\"saved\">Saved already: 2</p>"), std::string::npos) << counted;
    EXPECT_EQ(counted.find("<h3>Saved already"), std::string::npos) << counted;
    EXPECT_EQ(rowsOf(counted, {"FV/8", "FV/9", "FV/10"}), (std::vector<std::string>{"FV/10"})) << counted;
    EXPECT_EQ(counted.find("Nothing new"), std::string::npos) << counted;
}

// The range a download fetched shows under its company, its offset once; --since-last says so.
TEST(ReportPage, TheRangeFetched) {
    for (const bool sinceLast : {false, true}) {
        RunReport run(util::platform::now());
        run.range({{1'797'548'400, 0, 3600}, {1'799'114'400, 0, 3600}, sinceLast});
        const std::string page = reportPage(documentOf(run, kDownload, 0), "/o");
        EXPECT_NE(page.find(std::string("<h2>acme <span class=\"status-done\">done</span></h2>\n"
                                        "<p class=\"range\">Range fetched: 2026-12-18 00:00:00 +01:00 to "
                                        "2027-01-05 03:00:00 +01:00") +
                                (sinceLast ? " (since the last run, with a day's overlap)" : "") + ".</p>\n"),
                  std::string::npos)
            << page;
    }
}

// An upload's invoices show when each was acquired, in the offset the service gave, once.
TEST(ReportPage, AnUploadsAcquisitionDateOnce) {
    RunReport run(util::platform::now());
    client::InvoiceInfo accepted;
    accepted.Status.Code = 200;
    accepted.Status.Description = "Invoice accepted";
    accepted.InvoiceNumber = "FV/1";
    accepted.KsefNumber = "5265877635-20260305-0100A1B2C3D4-E5";
    accepted.AcquisitionDate = util::Timestamp{1'772'698'530, 250'000'000, 3600};
    run.invoiceStatus(accepted);
    const record::OrderedJson report = documentOf(run, {"brisval-cli", "1.2.3", "--upload-invoice", "", "prod", "kid"}, 0);
    EXPECT_EQ(report["invoices"][0]["acquisitionDate"], "2026-03-05T09:15:30.25+01:00");
    const std::string page = reportPage(report, "/o");
    EXPECT_NE(page.find("<th>Acquired</th>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>200 Invoice accepted</td><td class=\"date\">2026-03-05 09:15:30 +01:00</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("+0100"), std::string::npos) << page;

    RunReport utc(util::platform::now());
    accepted.AcquisitionDate = util::Timestamp{1'772'702'130, 0, 0};
    utc.invoiceStatus(accepted);
    const std::string inUtc =
        reportPage(documentOf(utc, {"brisval-cli", "1.2.3", "--upload-invoice", "", "prod", "kid"}, 0), "/o");
    EXPECT_NE(inUtc.find("<td class=\"date\">2026-03-05 09:15:30 UTC</td>"), std::string::npos) << inUtc;
}

// A saved file's address from the page: relative on one volume, else its absolute file:
// address, every part escaped.
TEST(ReportPage, TheAddressOfAFile) {
    using util::PathRules;
    struct Case {
        const char *file, *folder;
        PathRules rules;
        const char* address;
    };
    const Case cases[] = {
        {"/night/out/acme/FV 1:2.pdf", "/night/reports", PathRules::posix, "../out/acme/FV%201%3A2.pdf"},
        {"/night/reports/a#b?.pdf", "/night/reports", PathRules::posix, "a%23b%3F.pdf"},
        {"C:\\night\\out\\FV.pdf", "c:\\night\\reports", PathRules::windows, "../out/FV.pdf"},
        {"D:\\Faktury\\acme\\FV 1#2.pdf", "C:\\Users\\biuro\\reports", PathRules::windows,
         "file:///D:/Faktury/acme/FV%201%232.pdf"},
        {"\\\\server\\share\\acme\\FV.pdf", "C:\\reports", PathRules::windows, "file://server/share/acme/FV.pdf"},
        {"C:\\acme\\FV.pdf", "\\\\server\\share\\reports", PathRules::windows, "file:///C:/acme/FV.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileAddress(c.file, c.folder, c.rules), c.address) << c.file;
}

TEST(ReportPage, NamedByItsEnding) {
    EXPECT_TRUE(isReportPage("night.html"));
    EXPECT_TRUE(isReportPage("C:\\r\\NIGHT.HTML"));
    EXPECT_FALSE(isReportPage("night.json"));
    EXPECT_FALSE(isReportPage("night.htm"));
    EXPECT_FALSE(isReportPage("html"));
}

}  // namespace
}  // namespace cli
