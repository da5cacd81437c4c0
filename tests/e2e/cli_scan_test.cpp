// The exit statuses and console output of the argument scan, row by row, as the real
// program produces them. No row reaches the service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/process.hpp"

namespace {

// Puts the program's path in front of args, so each row lists only what a user would type after
// the program name.
testkit::ProcessResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake")};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::runProcess(argv);
}

TEST(CliScan, UsageTextFrame) {
    const auto r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Only the start and the end of the usage text are fixed here, so the command list between
    // them can change freely.
    EXPECT_TRUE(r.out.starts_with(
        "Usage: brisval-cli <command> [options]\n\nCommands:\n  --help              - Print this help\n"));
    EXPECT_TRUE(r.out.ends_with("\n\nDocumentation:\n  https://brisval.pl/docs/cli\n"));
}

TEST(CliScan, VersionNamesTheInvocationAsTyped) {
    const std::string path = testkit::buildPath("brisval-cli-fake");
    const auto r = testkit::runProcess({path, "--version"});
    EXPECT_EQ(r.out, testkit::exePath(path) + " 1.2.3 (library: 2.0.2)\n");
    EXPECT_EQ(r.status, 0);
    if (testkit::underLauncher()) GTEST_SKIP() << "wine names every program by its full Windows path";
    // Started from the program's own directory, so that the relative path resolves and can be
    // expected back unchanged.
    const auto relative = testkit::runProcess({"./brisval-cli", "-v"}, testkit::exeDir());
    EXPECT_EQ(relative.out, "./brisval-cli 1.2.3 (library: 2.0.2)\n");
    EXPECT_EQ(relative.status, 0);
}

TEST(CliScan, FailureTable) {
    // The expected usage text comes from the program itself, so the rows hold whatever its
    // wording. The check for empty text matters: otherwise a program that printed nothing would
    // match those rows.
    const std::string usage = run({"-h"}).out;
    ASSERT_FALSE(usage.empty());
    const std::string missing = "ERR: required parameters are missing (env, key-id or key)\n";
    struct Row {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
        int status;
    };
    // Several rows fix which rule wins. A bad value beats both a bad date and --version. A switch
    // that takes a value consumes the next argument even if it looks like a command, so "--in-file
    // --upload-invoice" names no command and ends with the usage text and status 0. "--key=k" does
    // not supply a key, so that command still reports missing parameters.
    const std::vector<Row> rows{
        {"no arguments", {}, usage, "", 1},
        {"no command switch", {"--env", "test", "--key-id", "x"}, usage, "", 0},
        {"bad value", {"--upload-invoice", "--format", "PDF"}, usage, "", 1},
        {"bad KSeF number", {"--invoice-visualize", "--ksef-number", "123456789"}, usage, "", 1},
        {"value missing", {"--invoice-visualize", "--key-id"}, usage, "", 1},
        {"bad value before bad date", {"--format", "bad", "--range-from", "bad"}, usage, "", 1},
        {"bad value stops version", {"--version", "--format", "bad"}, usage, "", 1},
        {"bad date",
         {"--download-metadata", "--range-from", "2026-02-30"},
         "",
         "ERR: invalid range from value: 2026-02-30\n",
         2},
        {"bad end date",
         {"--range-to", "2026-03-01T00:00:00"},
         "",
         "ERR: invalid range to value: 2026-03-01T00:00:00\n",
         2},
        {"value taken verbatim", {"--in-file", "--upload-invoice"}, usage, "", 0},
        {"command ran and failed", {"--upload-invoice", "--upo-visualize", "--key-id", "id"}, "", missing, 2},
        {"joined form skipped", {"--upo-visualize", "--env=test", "--key=k", "--key-id", "id"}, "", missing, 2},
    };
    // The checks are EXPECT, not ASSERT, so one failing row does not hide the rows after it, and
    // the trace names the row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = run(row.args);
        EXPECT_EQ(r.out, row.out);
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, row.status);
    }
}

}  // namespace
