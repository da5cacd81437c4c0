// The argument scan and dispatch, run in-process with recording handlers.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/front/command_table.hpp"
#include "cli/front/run.hpp"
#include "cli/front/scan.hpp"
#include "cli/front/usage.hpp"
#include "unit/cli/common/zone.hpp"
#include "util/platform.hpp"

namespace cli {
namespace {

const std::string kUsage = std::string(kUsageText) + "\n";
const std::string kVersion = "brisval-cli 1.2.3 (library: 2.0.2)\n";

// Every field, so that a difference anywhere shows in the failure message.
std::string describe(const Options& o) {
    return fmt::format(
        "command={:?} env={:?} keyId={:?} key={:?} proxy={:?} ksefNumber={:?} rangeFrom={}/{} rangeTo={}/{} "
        "subjectType={:?} format={:?} lang={:?} fileName={:?} inFile={:?} outFile={:?} outDir={:?} csvBom={} "
        "csvUseCrlf={} csvSeparator={} csvDecimalSeparator={} pollAttempts={} pollInterval={} uploadId={:?} "
        "downloadId={:?} resend={} retry={} envGiven={} profile={:?} sinceLast={} companies={} all={} jobs={} check={}",
        o.command, o.env, o.keyId, o.key, o.proxy, o.ksefNumber, o.rangeFrom.unixSeconds, o.rangeFrom.offsetSeconds,
        o.rangeTo.unixSeconds, o.rangeTo.offsetSeconds, o.subjectType, nameOf(o.format), nameOf(o.lang),
        util::nameOf(output::kFileNamePatterns, o.fileName), o.inFile, o.outFile, o.outDir, o.csv.bom, o.csv.crlf,
        static_cast<std::uint32_t>(o.csv.separator), static_cast<std::uint32_t>(o.csv.decimalSeparator), o.pollAttempts,
        o.pollInterval.count(), o.uploadId, o.downloadId, o.resend, o.retry ? std::to_string(*o.retry) : "none",
        o.envGiven, o.profile, o.sinceLast, fmt::join(o.companies, ","), o.allCompanies, o.jobs, o.check);
}

// A local civil time in Warsaw in winter (+01:00) or summer (+02:00).
util::Timestamp warsaw(int y, int m, int d, int hh, int mm, int ss, int offsetHours) {
    return util::fromCivil({y, m, d, hh, mm, ss, 0}, offsetHours * 3600);
}

struct Row {
    const char* name;
    std::vector<std::string> args;  // after the invocation name
    int status;
    std::string out;
    std::string err;
    std::optional<std::string> ran;               // the switch of the handler that ran, if any
    std::function<void(Options&)> expected = {};  // changes to the defaults that the scan must make
};

class ScanTest : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override { util::platform::initConsole(); }
    zone_test::ScopedZone zone_{"Europe/Warsaw"};
};

constexpr int kHandlerStatus = 7;  // tells a handler's result apart from the scan's own 0, 1 and 2

TEST_P(ScanTest, ScansChecksAndDispatches) {
    const Row& row = GetParam();
    std::optional<std::string> ran;
    // The program's own table, every handler replaced by one that records its switch.
    std::vector<CommandRow> commands = commandTable();
    for (CommandRow& command : commands) {
        command.handler = [&ran, name = std::string(command.name)](Options&) {
            ran = name;
            return kHandlerStatus;
        };
    }
    std::vector<std::string> args{"brisval-cli"};
    args.insert(args.end(), row.args.begin(), row.args.end());

    Options options;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = runWith(args, options, commands);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(status, row.status);
    EXPECT_EQ(out, row.out);
    EXPECT_EQ(err, row.err);
    EXPECT_EQ(ran, row.ran);
    Options expected;
    if (row.expected) row.expected(expected);
    // A stopped scan may have stored values before the stop; only completed scans are compared.
    if (row.status == 0 || row.ran) {
        EXPECT_EQ(describe(options), describe(expected));
    }
}

const std::string kKsef = "5265877635-20260115-0100A1B2C3D4-E5";
const std::string kNameRule = "use 1 to 64 letters, digits, '.', '-' or '_'";

INSTANTIATE_TEST_SUITE_P(
    Table, ScanTest,
    ::testing::Values(
        Row{"NoArguments", {}, 1, kUsage, "", std::nullopt},
        Row{"LongHelp", {"--help"}, 0, kUsage, "", std::nullopt},
        Row{"ShortHelp", {"-h"}, 0, kUsage, "", std::nullopt},
        Row{"NoCommandSwitch", {"--env", "test"}, 0, kUsage, "", std::nullopt,
            [](Options& o) {
                o.env = "test";
                o.envGiven = true;
            }},
        Row{"LongVersion", {"--version"}, 0, kVersion, "", std::nullopt, [](Options& o) { o.command = "--version"; }},
        Row{"ShortVersion", {"-v"}, 0, kVersion, "", std::nullopt, [](Options& o) { o.command = "--version"; }},
        Row{"LastCommandWins", {"--upload-invoice", "--upload-batch"}, kHandlerStatus, "", "", "--upload-batch",
            [](Options& o) { o.command = "--upload-batch"; }},
        Row{"HelpAfterCommandWins", {"--upload-invoice", "-h"}, 0, kUsage, "", std::nullopt},
        Row{"LastValueWins", {"--format", "pdf", "--format", "html"}, 0, kUsage, "", std::nullopt,
            [](Options& o) { o.format = Format::html; }},
        Row{"FormatUpperCase", {"--format", "PDF"}, 1, kUsage, "", std::nullopt},
        Row{"LangUpperCase", {"--lang", "EN"}, 1, kUsage, "", std::nullopt},
        Row{"EnvCapitalised", {"--env", "Prod"}, 1, kUsage, "", std::nullopt},
        Row{"EnvEmpty", {"--env", ""}, 1, kUsage, "", std::nullopt},
        Row{"JoinedNameAndValueSkipped", {"--env=test"}, 0, kUsage, "", std::nullopt},
        Row{"OtherCaseAndStrayWordsSkipped", {"--HELP", "stray", "-", "--", "-V", "--upo-visualize"}, kHandlerStatus, "",
            "", "--upo-visualize", [](Options& o) { o.command = "--upo-visualize"; }},
        Row{"ValueLooksLikeCommand", {"--in-file", "--upload-invoice"}, 0, kUsage, "", std::nullopt,
            [](Options& o) { o.inFile = "--upload-invoice"; }},
        Row{"ValueLooksLikeOption", {"--upo-visualize", "--key", "--env", "--out-file", "--format"}, kHandlerStatus, "",
            "", "--upo-visualize",
            [](Options& o) {
                o.command = "--upo-visualize";
                o.key = "--env";
                o.outFile = "--format";
            }},
        Row{"KeyIdLast", {"--upload-invoice", "--key-id"}, 1, kUsage, "", std::nullopt},
        Row{"CheckedOptionLast", {"--format", "pdf", "--lang"}, 1, kUsage, "", std::nullopt},
        Row{"RangeFromLast", {"--download-metadata", "--range-from"}, 1, kUsage, "", std::nullopt},
        Row{"KsefNumberTooShort", {"--ksef-number", "123456789"}, 1, kUsage, "", std::nullopt},
        Row{"KsefNumberLowerCaseHex", {"--ksef-number", "5265877635-20260115-0100a1b2c3d4-e5"}, 1, kUsage, "",
            std::nullopt},
        Row{"KsefNumberTrailingSpace", {"--ksef-number", kKsef + " "}, 1, kUsage, "", std::nullopt},
        Row{"KsefNumberTrailingNewline", {"--ksef-number", kKsef + "\n"}, 1, kUsage, "", std::nullopt},
        Row{"KsefNumberLeadingSpace", {"--ksef-number", " " + kKsef}, 1, kUsage, "", std::nullopt},
        Row{"KsefNumberNonAsciiDigits", {"--ksef-number", "\xd9\xa1" + kKsef.substr(1)}, 1, kUsage, "", std::nullopt},
        Row{"KsefNumberAccepted", {"--invoice-visualize", "--ksef-number", kKsef}, kHandlerStatus, "", "",
            "--invoice-visualize",
            [](Options& o) {
                o.command = "--invoice-visualize";
                o.ksefNumber = kKsef;
            }},
        Row{"RangeFromShortMonth", {"--range-from", "2026-3-1"}, 2, "", "ERR: invalid range from value: 2026-3-1\n",
            std::nullopt},
        Row{"RangeFromNoSuchDay", {"--range-from", "2026-02-30"}, 2, "", "ERR: invalid range from value: 2026-02-30\n",
            std::nullopt},
        Row{"RangeFromWithTime", {"--range-from", "2026-03-01T00:00:00"}, 2, "",
            "ERR: invalid range from value: 2026-03-01T00:00:00\n", std::nullopt},
        Row{"RangeToWithSpaceAndTime", {"--range-to", "2026-03-01 23:59:59"}, 2, "",
            "ERR: invalid range to value: 2026-03-01 23:59:59\n", std::nullopt},
        Row{"RangeToEmpty", {"--download-invoices", "--range-to", ""}, 2, "", "ERR: invalid range to value: \n",
            std::nullopt},
        Row{"FirstBadValueStopsTheScan", {"--format", "bad", "--range-from", "bad"}, 1, kUsage, "", std::nullopt},
        Row{"BadDateBeforeBadValue", {"--range-from", "bad", "--format", "bad"}, 2, "",
            "ERR: invalid range from value: bad\n", std::nullopt},
        Row{"BadValueStopsVersion", {"--version", "--format", "bad"}, 1, kUsage, "", std::nullopt},
        Row{"BadValueStopsCommand", {"--upload-invoice", "--subject-type", "subject2"}, 1, kUsage, "", std::nullopt},
        Row{"BadFileNamePattern", {"--file-name", "yyyy-mm-dd"}, 1, kUsage, "", std::nullopt},
        Row{"BadCsvVariant", {"--csv-variant", "STD"}, 1, kUsage, "", std::nullopt},
        Row{"CsvVariantStd", {"--csv-variant", "std"}, 0, kUsage, "", std::nullopt,
            [](Options& o) { o.csv = output::kStandardCsv; }},
        Row{"CsvVariantExcelAfterStd", {"--csv-variant", "std", "--csv-variant", "excel"}, 0, kUsage, "", std::nullopt},
        Row{"EveryOption",
            {"--download-invoices", "--env", "test", "--key-id", "id", "--key", "k", "--proxy", "   ", "--range-from",
             "2026-03-29", "--range-to", "2026-03-29", "--subject-type", "SubjectAuthorized", "--format", "pdf",
             "--lang", "en", "--file-name", "yyyy-mm-seller-num", "--in-file", "faktura żółć.xml", "--out-file",
             " out ", "--out-dir", "C:\\Faktury"},
            kHandlerStatus, "", "", "--download-invoices",
            [](Options& o) {
                o.command = "--download-invoices";
                o.env = "test";
                o.envGiven = true;
                o.keyId = "id";
                o.key = "k";
                o.proxy = "   ";
                // The day of the change to summer time: 23 hours long.
                o.rangeFrom = warsaw(2026, 3, 29, 0, 0, 0, 1);
                o.rangeTo = warsaw(2026, 3, 29, 23, 59, 59, 2);
                o.subjectType = "SubjectAuthorized";
                o.format = Format::pdf;
                o.lang = Language::en;
                o.fileName = output::FileNamePattern::yyyyMmSellerNum;
                o.inFile = "faktura żółć.xml";
                o.outFile = " out ";
                o.outDir = "C:\\Faktury";
            }},
        Row{"FormatCsvPassesForVisualisation", {"--invoice-visualize", "--format", "csv"}, kHandlerStatus, "", "",
            "--invoice-visualize",
            [](Options& o) {
                o.command = "--invoice-visualize";
                o.format = Format::csv;
            }},
        Row{"DownloadMetadata", {"--download-metadata"}, kHandlerStatus, "", "", "--download-metadata",
            [](Options& o) { o.command = "--download-metadata"; }},
        Row{"UploadInvoice", {"--upload-invoice"}, kHandlerStatus, "", "", "--upload-invoice",
            [](Options& o) { o.command = "--upload-invoice"; }},
        // The journal's switches: job ids in their canonical form (kept in lower case), a flag
        // that takes no value, and a command.
        Row{"JobIds",
            {"--upload-batch", "--upload-id", "7524EA84-89c3-4e4d-822b-9f66d12fe8ce", "--download-id",
             "00000000-0000-0000-0000-000000000000", "--resend"},
            kHandlerStatus, "", "", "--upload-batch",
            [](Options& o) {
                o.command = "--upload-batch";
                o.uploadId = "7524ea84-89c3-4e4d-822b-9f66d12fe8ce";
                o.downloadId = "00000000-0000-0000-0000-000000000000";
                o.resend = true;
            }},
        Row{"ResendIsAFlag", {"--resend", "--upload-invoice"}, kHandlerStatus, "", "", "--upload-invoice",
            [](Options& o) {
                o.command = "--upload-invoice";
                o.resend = true;
            }},
        Row{"History", {"--history", "--format", "json"}, kHandlerStatus, "", "", "--history",
            [](Options& o) {
                o.command = "--history";
                o.format = Format::json;
            }},
        Row{"UploadIdNotAUuid", {"--upload-invoice", "--upload-id", "7524ea84-89c3-4e4d-822b-9f66d12fe8c"}, 1, kUsage,
            "", std::nullopt},
        Row{"UploadIdWithBraces", {"--upload-invoice", "--upload-id", "{7524ea84-89c3-4e4d-822b-9f66d12fe8ce}"}, 1,
            kUsage, "", std::nullopt},
        Row{"DownloadIdLast", {"--download-invoices", "--download-id"}, 1, kUsage, "", std::nullopt},
        Row{"DownloadIdWithoutHyphens", {"--download-id", "7524ea8489c34e4d822b9f66d12fe8ce00000"}, 1, kUsage, "",
            std::nullopt},
        Row{"RetryCount", {"--upload-invoice", "--retry", "4"}, kHandlerStatus, "", "", "--upload-invoice",
            [](Options& o) {
                o.command = "--upload-invoice";
                o.retry = 4;
            }},
        Row{"RetryNone", {"--retry", "0", "--download-metadata"}, kHandlerStatus, "", "", "--download-metadata",
            [](Options& o) {
                o.command = "--download-metadata";
                o.retry = 0;
            }},
        Row{"RetryAtMost", {"--retry", "100", "--upo-visualize"}, kHandlerStatus, "", "", "--upo-visualize",
            [](Options& o) {
                o.command = "--upo-visualize";
                o.retry = 100;
            }},
        Row{"RetryTooMany", {"--upload-invoice", "--retry", "101"}, 1, kUsage, "", std::nullopt},
        Row{"RetryNegative", {"--upload-invoice", "--retry", "-1"}, 1, kUsage, "", std::nullopt},
        Row{"RetryNotANumber", {"--upload-invoice", "--retry", "four"}, 1, kUsage, "", std::nullopt},
        Row{"RetryWithTrailingText", {"--upload-invoice", "--retry", "4s"}, 1, kUsage, "", std::nullopt},
        Row{"RetryEmpty", {"--upload-invoice", "--retry", ""}, 1, kUsage, "", std::nullopt},
        Row{"RetryLast", {"--upload-invoice", "--retry"}, 1, kUsage, "", std::nullopt},
        // Profiles: names of letters, digits, '.', '-' and '_'; one that is not is a usage problem
        // told by its own line, since the usage text does not list the additions.
        Row{"ProfileName", {"--download-metadata", "--profile", "Acme_2.pl-1"}, kHandlerStatus, "", "",
            "--download-metadata",
            [](Options& o) {
                o.command = "--download-metadata";
                o.profile = "Acme_2.pl-1";
            }},
        Row{"ProfileNameOfSixtyFour", {"--upload-invoice", "--profile", std::string(64, 'a')}, kHandlerStatus, "", "",
            "--upload-invoice",
            [](Options& o) {
                o.command = "--upload-invoice";
                o.profile = std::string(64, 'a');
            }},
        Row{"ProfileNameTooLong", {"--upload-invoice", "--profile", std::string(65, 'a')}, 1, "",
            "ERR: invalid profile name \"" + std::string(65, 'a') + "\": " + kNameRule + "\n", std::nullopt},
        Row{"ProfileNameWithBlank", {"--upload-invoice", "--profile", "acme sp"}, 1, "",
            "ERR: invalid profile name \"acme sp\": " + kNameRule + "\n", std::nullopt},
        Row{"ProfileNameEmpty", {"--profile", "", "--upload-invoice"}, 1, "",
            "ERR: invalid profile name \"\": " + kNameRule + "\n", std::nullopt},
        Row{"ProfileNameWithSemicolon", {"--upload-invoice", "--profile", "a;b"}, 1, "",
            "ERR: invalid profile name \"a;b\": " + kNameRule + "\n", std::nullopt},
        Row{"ProfileNameNotAscii", {"--upload-invoice", "--profile", "Å¼b"}, 1, "",
            "ERR: invalid profile name \"Å¼b\": " + kNameRule + "\n", std::nullopt},
        Row{"ProfileLast", {"--upload-invoice", "--profile"}, 1, kUsage, "", std::nullopt},
        Row{"ProfileSave", {"--profile-save", "acme", "--env", "test", "--key-id", "id"}, kHandlerStatus, "", "",
            "--profile-save",
            [](Options& o) {
                o.command = "--profile-save";
                o.profile = "acme";
                o.env = "test";
                o.envGiven = true;
                o.keyId = "id";
            }},
        Row{"ProfileSaveLast", {"--profile-save"}, 1, kUsage, "", std::nullopt},
        Row{"ProfileSaveBadName", {"--profile-save", "a/b"}, 1, "", "ERR: invalid profile name \"a/b\": " + kNameRule + "\n",
            std::nullopt},
        Row{"ProfileDelete", {"--profile-delete", "acme"}, kHandlerStatus, "", "", "--profile-delete",
            [](Options& o) {
                o.command = "--profile-delete";
                o.profile = "acme";
            }},
        Row{"Profiles", {"--profiles"}, kHandlerStatus, "", "", "--profiles",
            [](Options& o) { o.command = "--profiles"; }},
        // Many companies: a list of names (each checked, repeats in any case once), or all.
        Row{"ProfileList", {"--download-invoices", "--profile", "acme,Beta,ACME", "--jobs", "16"}, kHandlerStatus, "",
            "", "--download-invoices",
            [](Options& o) {
                o.command = "--download-invoices";
                o.profile = "acme,Beta,ACME";
                o.companies = {"acme", "Beta"};
                o.jobs = 16;
            }},
        Row{"ProfileAll", {"--download-invoices", "--profile", "all"}, kHandlerStatus, "", "", "--download-invoices",
            [](Options& o) {
                o.command = "--download-invoices";
                o.allCompanies = true;
            }},
        // Only the downloads and the folder run per company; any other command given a list or all is a usage problem.
        Row{"UploadForAll", {"--upload-invoice", "--profile", "all", "--in-file", "a.xml"}, 1, "",
            "ERR: --upload-invoice runs for one profile: a list of profiles or \"all\" is for --download-metadata, "
            "--download-invoices and --upload-folder only\n",
            std::nullopt},
        Row{"HistoryForAList", {"--history", "--profile", "a,b"}, 1, "",
            "ERR: --history runs for one profile: a list of profiles or \"all\" is for --download-metadata, "
            "--download-invoices and --upload-folder only\n",
            std::nullopt},
        Row{"NoCommandForAll", {"--profile", "all"}, 0, kUsage, "", std::nullopt,
            [](Options& o) { o.allCompanies = true; }},
        Row{"ProfileListWithAnEmptyName", {"--upload-invoice", "--profile", "acme,"}, 1, "",
            "ERR: invalid profile name \"\": " + kNameRule + "\n", std::nullopt},
        Row{"ProfileSaveTakesOneName", {"--profile-save", "acme,beta"}, 1, "",
            "ERR: invalid profile name \"acme,beta\": " + kNameRule + "\n", std::nullopt},
        Row{"JobsTooMany", {"--download-invoices", "--jobs", "65"}, 1, "",
            "ERR: --jobs must be a number of companies at once from 1 to 64: \"65\"\n", std::nullopt},
        Row{"JobsNone", {"--download-invoices", "--jobs", "0"}, 1, "",
            "ERR: --jobs must be a number of companies at once from 1 to 64: \"0\"\n", std::nullopt},
        Row{"JobsNoNumber", {"--download-invoices", "--jobs", "x"}, 1, "",
            "ERR: --jobs must be a number of companies at once from 1 to 64: \"x\"\n", std::nullopt},
        Row{"JobsEmpty", {"--download-invoices", "--jobs", ""}, 1, "",
            "ERR: --jobs must be a number of companies at once from 1 to 64: \"\"\n", std::nullopt},
        Row{"SinceLastIsAFlag", {"--since-last", "--download-invoices"}, kHandlerStatus, "", "", "--download-invoices",
            [](Options& o) {
                o.command = "--download-invoices";
                o.sinceLast = true;
            }},
        Row{"CheckIsAFlag", {"--check", "--upload-batch"}, kHandlerStatus, "", "", "--upload-batch",
            [](Options& o) {
                o.command = "--upload-batch";
                o.check = true;
            }},
        Row{"CheckInvoice", {"--check-invoice", "--in-file", "fv.xml"}, kHandlerStatus, "", "", "--check-invoice",
            [](Options& o) {
                o.command = "--check-invoice";
                o.inFile = "fv.xml";
            }},
        Row{"RetryJoinedIsSkipped", {"--upload-invoice", "--retry=4"}, kHandlerStatus, "", "", "--upload-invoice",
            [](Options& o) { o.command = "--upload-invoice"; }}),
    [](const ::testing::TestParamInfo<Row>& param) { return std::string(param.param.name); });

// BRISVAL_RETRY for scheduled runs: read when --retry is absent, checked like the switch's value
// but reported as an error line; help and version do not look at it.
TEST(RetryFromEnvironment, SwitchWinsAndBadValuesAreNamed) {
    struct EnvRow {
        const char* value;
        std::vector<std::string> args;
        int status;
        std::string err;
        std::optional<int> retry;
    };
    const std::string bad = "ERR: BRISVAL_RETRY must be a number of retries from 0 to 100: ";
    const std::vector<EnvRow> rows{
        {"3", {"--upload-invoice"}, kHandlerStatus, "", 3},
        {"3", {"--upload-invoice", "--retry", "1"}, kHandlerStatus, "", 1},
        {"", {"--upload-invoice"}, kHandlerStatus, "", std::nullopt},
        {"many", {"--upload-invoice"}, 2, bad + "\"many\"\n", std::nullopt},
        {"101", {"--download-metadata"}, 2, bad + "\"101\"\n", std::nullopt},
        {"-2", {"--upload-batch"}, 2, bad + "\"-2\"\n", std::nullopt},
        {"many", {"--upload-invoice", "--retry", "2"}, kHandlerStatus, "", 2},
        {"many", {"--help"}, 0, "", std::nullopt},
    };
    util::platform::initConsole();
    for (const EnvRow& row : rows) {
        SCOPED_TRACE(row.value);
        ::setenv("BRISVAL_RETRY", row.value, 1);
        std::vector<CommandRow> commands = commandTable();
        for (CommandRow& command : commands) command.handler = [](Options&) { return kHandlerStatus; };
        std::vector<std::string> args{"brisval-cli"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        Options options;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const int status = runWith(args, options, commands);
        (void)::testing::internal::GetCapturedStdout();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), row.err);
        EXPECT_EQ(status, row.status);
        if (status == kHandlerStatus) {
            EXPECT_EQ(options.retry, row.retry);
        }
    }
    ::unsetenv("BRISVAL_RETRY");
}

// One company's words of a run for many: its name for --profile, its name for {profile} in the
// output folder, file and report only, and no --jobs; values are read as the scan reads them.
TEST(ArgumentsFor, OneCompanysRunOfARunForMany) {
    const std::vector<std::string> args{"--download-invoices",
                                        "--profile",
                                        "a,b",
                                        "--jobs",
                                        "8",
                                        "--out-dir",
                                        "C:\\{profile}\\x",
                                        "--in-file",
                                        "{profile}",
                                        "--report",
                                        "{profile}-{profile}.json",
                                        "--key",
                                        "--profile"};
    EXPECT_EQ(argumentsFor(args, commandTable(), "acme"),
              (std::vector<std::string>{"--download-invoices", "--profile", "acme", "--out-dir", "C:\\acme\\x",
                                        "--in-file", "{profile}", "--report", "acme-acme.json", "--key", "--profile"}));
}

// A run for one profile names its own folder, file and report by it, as a company's run of a run
// for many does; other runs keep their words.
TEST(WithProfileNamed, ReplacesTheNameInTheOutputsOfOneProfile) {
    struct NamedRow {
        std::vector<std::string> args;
        std::vector<std::string> named;
    };
    const std::vector<NamedRow> rows{
        {{"--profile", "acme", "--out-dir", "out/{profile}", "--report", "{profile}.html"},
         {"--profile", "acme", "--out-dir", "out/acme", "--report", "acme.html"}},
        {{"--out-file", "{profile}-{profile}.csv", "--profile", "Acme.2"},
         {"--out-file", "Acme.2-Acme.2.csv", "--profile", "Acme.2"}},
        {{"--in-file", "{profile}.xml", "--profile", "acme"}, {"--in-file", "{profile}.xml", "--profile", "acme"}},
        {{"--out-dir", "out/{profile}"}, {"--out-dir", "out/{profile}"}},
        {{"--profile", "a,b", "--out-dir", "out/{profile}"}, {"--profile", "a,b", "--out-dir", "out/{profile}"}},
        {{"--profile", "all", "--out-dir", "out/{profile}"}, {"--profile", "all", "--out-dir", "out/{profile}"}},
        {{"--profile", "../x", "--out-dir", "out/{profile}"}, {"--profile", "../x", "--out-dir", "out/{profile}"}},
        {{"--out-file", "--profile", "acme"}, {"--out-file", "--profile", "acme"}},
    };
    for (const NamedRow& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        EXPECT_EQ(withProfileNamed(row.args, commandTable()), row.named);
    }
    // The name as it was saved stands for {profile}, whatever spelling named the profile.
    const auto saved = [](const std::string& typed) { return typed == "ACME" ? std::string("acme") : typed; };
    EXPECT_EQ(withProfileNamed({"--profile", "ACME", "--out-dir", "out/{profile}"}, commandTable(), saved),
              (std::vector<std::string>{"--profile", "ACME", "--out-dir", "out/acme"}));
}

// The reports' files are found as the scan reads the words, also past where the scan stops.
TEST(ReportFiles, ReadAsTheScanReadsTheWords) {
    struct FileRow {
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    const std::vector<FileRow> rows{
        {{}, {}},
        {{"--report", "r.json"}, {"r.json"}},
        {{"--upload-invoice", "--report", "r.json", "--in-file", "a.xml"}, {"r.json"}},
        {{"--env", "bogus", "--report", "r.json"}, {"r.json"}},
        {{"--range-from", "2026-13-01", "--report", "r.json"}, {"r.json"}},
        {{"--in-file", "--report"}, {}},
        {{"--in-file", "--report", "--report", "r.json"}, {"r.json"}},
        {{"--report", "--in-file"}, {"--in-file"}},
        {{"--report"}, {}},
        {{"--report", "a.json", "--report", "b.html"}, {"a.json", "b.html"}},
        {{"--report", "a.json", "--report", "a.json"}, {"a.json"}},
        {{"--report", "a.json", "--report", ""}, {"a.json"}},
        {{"--resend", "--report", "r.json"}, {"r.json"}},
        {{"--report=r.json"}, {}},
        {{"-report", "r.json"}, {}},
        // A command that names a profile takes the next word as its name.
        {{"--profile-save", "--report", "r.json"}, {}},
        {{"--profile-delete", "acme", "--report", "r.json"}, {"r.json"}},
        // In a run for many a report that names {profile} is each company's, not the run's.
        {{"--profile", "a,b", "--report", "{profile}.json", "--report", "all.json"}, {"all.json"}},
        {{"--report", "n/{profile}/r.json", "--profile", "all"}, {}},
        {{"--report", "{profile}.json"}, {"{profile}.json"}},
    };
    for (const FileRow& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.args));
        EXPECT_EQ(reportFilesOf(row.args, commandTable()), row.files);
    }
}

TEST(Version, NamesTheProgramAsInvoked) {
    util::platform::initConsole();
    Options options;
    ::testing::internal::CaptureStdout();
    const int status = runWith({"./bin/brisval-cli", "--version"}, options, {});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "./bin/brisval-cli 1.2.3 (library: 2.0.2)\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace cli
