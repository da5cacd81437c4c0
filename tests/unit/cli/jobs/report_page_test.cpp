// The report as a page: what it shows of a run for many companies and of a run of one, every
// text of the service or of a file escaped, and links relative to the page.
#include "cli/jobs/report_page.hpp"

#include <gtest/gtest.h>

#include <string>

#include "cli/jobs/run_report.hpp"
#include "util/platform.hpp"

namespace cli {
namespace {

const std::string kNbsp = "\u00a0";

record::OrderedJson documentOf(const RunReport& report, const RunIdentity& run, int status) {
    return record::OrderedJson::parse(report.json(run, status, util::platform::now()));
}

ReportedInvoice saved(std::string number, std::string seller, double amount, std::string file, bool there) {
    ReportedInvoice i;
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

    const auto failed = page.find("<h2>Failed</h2>");
    const auto firstCompany = page.find("<section class=\"company\">");
    ASSERT_NE(failed, std::string::npos) << page;
    EXPECT_LT(failed, firstCompany);
    EXPECT_NE(page.find("<div class=\"failure\">\n<h3>beta</h3>\n<p class=\"status-failed\">failed (status 2)</p>\n"
                        "<p class=\"error\">ERR: 5005: &lt;script&gt;alert(1)&lt;/script&gt;</p>\n"
                        "<p class=\"cause\">cause: the answer &amp; its &quot;cause&quot;</p>\n</div>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("3 companies: 2 done, 1 failed."), std::string::npos) << page;

    // The new invoice, linked relative to the page with every character of its name kept.
    EXPECT_NE(page.find("<h3>New (1)</h3>"), std::string::npos) << page;
    EXPECT_NE(page.find("<tr><td>FV/1</td><td>Hurtownia Łódź &lt;b&gt;<br><span class=\"nip\">NIP 5265877635</span>"
                        "</td><td class=\"amount\">1" +
                        kNbsp + "230,50" + kNbsp +
                        "PLN</td><td><a href=\"../out/acme/FV%201%3A2.pdf\" title=\"/night/out/acme/FV 1:2.pdf\">"
                        "FV 1:2.pdf</a></td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<h3>Saved already (1)</h3>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td class=\"amount\">-1" + kNbsp + "234" + kNbsp + "567,89" + kNbsp + "PLN</td>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<h2>gamma <span class=\"status-done\">done</span></h2>\n<p>gamma: done</p>\n"
                        "<p>No invoices.</p>\n</section>"),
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
    EXPECT_NE(page.find("<span class=\"status-failed\">failed (status 2)</span>.</p>"), std::string::npos) << page;
    EXPECT_NE(page.find("<h3>kid</h3>\n<p class=\"status-failed\">failed (status 2)</p>\n"
                        "<p class=\"error\">ERR: no invoices found</p>\n</div>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<tr class=\"total\">"), std::string::npos) << page;
}

// A company whose run was killed left no report: its outcome still shows.
TEST(ReportPage, ACompanyWithoutAReport) {
    RunReport night(util::platform::now());
    night.company({"acme", 137, "acme: failed (status 137)", std::nullopt, std::nullopt});
    const std::string page =
        reportPage(documentOf(night, {"brisval-cli", "1.2.3", "--download-invoices", "", "prod", "kid"}, 2), "/r");
    EXPECT_NE(page.find("<p>acme: failed (status 137)</p>\n<p>Its run left no report.</p>"), std::string::npos) << page;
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
