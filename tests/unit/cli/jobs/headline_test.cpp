// The line that says what a run did: its new invoices (a company's among them) and the
// companies that failed.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cli/jobs/headline.hpp"

namespace {

using record::OrderedJson;

// Runs JSON reports through cli::headline and cli::plainSummary with a fixed date and compares the
// whole text, so a change of wording, plural or punctuation fails here. The headline cases go from
// an empty run to single runs, runs for many companies and a report that isn't an object.
TEST(Headline, NewInvoicesAndFailures) {
    struct Case {
        // Must be valid JSON, since it is parsed before headline sees it; the last case is a JSON
        // string, which parses but has no keys to look up.
        const char* report;
        const char* line;
    };
    // Only alreadySaved false counts as new: false, true, false, null gives 2. Company invoices
    // add up across reports, a null report adding none, and any nonzero exitStatus, 137 included,
    // counts as a failed company.
    for (const auto& c : std::to_array<Case>({
             {R"({"exitStatus":0,"invoices":[]})", "KSeF 2027-01-05: nothing new"},
             {R"({"exitStatus":0,"invoices":[{"file":"a.xml","alreadySaved":false}]})", "KSeF 2027-01-05: 1 new invoice"},
             {R"({"exitStatus":0,"invoices":[{"file":"a.xml","alreadySaved":false},{"file":"b.xml","alreadySaved":true},
                 {"file":"c.xml","alreadySaved":false},{"ksefNumber":"x","alreadySaved":null}]})",
              "KSeF 2027-01-05: 2 new invoices"},
             {R"({"exitStatus":2,"invoices":[]})", "KSeF 2027-01-05: nothing new, the run failed"},
             {R"({"exitStatus":2,"invoices":[],"companies":[
                 {"profile":"a","exitStatus":0,"report":{"invoices":[{"file":"a.xml","alreadySaved":false}]}},
                 {"profile":"b","exitStatus":2,"report":null},
                 {"profile":"c","exitStatus":0,"report":{"invoices":[{"file":"c.xml","alreadySaved":false}]}}]})",
              "KSeF 2027-01-05: 2 new invoices, 1 company failed"},
             {R"({"exitStatus":2,"companies":[{"exitStatus":2},{"exitStatus":137}]})",
              "KSeF 2027-01-05: nothing new, 2 companies failed"},
             {R"("not an object")", "KSeF 2027-01-05: nothing new"},
         }))
        EXPECT_EQ(cli::headline(OrderedJson::parse(c.report), "2027-01-05"), c.line) << c.report;
}

TEST(Headline, ThePlainTextNamesEveryNewFile) {
    const auto report = OrderedJson::parse(R"({"exitStatus":0,"invoices":[],"companies":[
        {"profile":"a","exitStatus":0,"summary":"a: done","report":{"invoices":[{"file":"/x/a.xml","alreadySaved":false},
                                                                        {"file":"/x/old.xml","alreadySaved":true}]}}]})");
    // old.xml was already saved, so it is neither counted nor listed.
    EXPECT_EQ(cli::plainSummary(report, "2027-01-05"), "KSeF 2027-01-05: 1 new invoice\n\na: done\n  /x/a.xml\n");
}

}  // namespace
