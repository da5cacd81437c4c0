#pragma once
// Shared by the upload end-to-end tests: one sandbox for each suite, the program run with the
// sandbox's credentials, scratch directories, and output compared line by line against patterns.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "samples.hpp"
#include "sandbox_suite.hpp"
#include "testkit/process.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/base64.hpp"
#include "util/file.hpp"
#include "util/regex.hpp"

namespace upload_e2e {

using e2e::sample;
using e2e::sandboxHost;

inline const std::string kUuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
inline const std::string kKsef = R"(\d{10}-\d{8}-[0-9A-F]{12}-[0-9A-F]{2})";

inline std::string readBytes(const std::string& path) {
    auto bytes = util::readFile(path);
    EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
    return bytes.value_or(std::string());
}

inline void writeBytes(const std::string& path, const std::string& bytes) { EXPECT_TRUE(util::writeFile(path, bytes)); }

inline std::string escapeRegex(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// A literal line for linesMatch.
inline std::string lit(const std::string& text) { return escapeRegex(text); }

// Each line of text matches its pattern, and there are as many lines as patterns; the text
// ends with a newline unless it is empty.
inline ::testing::AssertionResult linesMatch(const std::string& text, const std::vector<std::string>& patterns) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!text.empty() && text.back() != '\n') return ::testing::AssertionFailure() << "no final newline in:\n" << text;
    if (lines.size() != patterns.size())
        return ::testing::AssertionFailure() << lines.size() << " lines, " << patterns.size() << " expected:\n" << text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!std::regex_match(lines[i], std::regex(patterns[i])))
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << " \"" << lines[i] << "\" does not match \"" << patterns[i] << "\" in:\n"
                   << text;
    }
    return ::testing::AssertionSuccess();
}

// The group of the first match of pattern in text, or "".
inline std::string capture(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) && m.size() > 1 ? m[1].str() : std::string();
}

inline unsigned permissions(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
}

// A fresh directory, removed with what it holds when the object goes.
using testkit::ScratchDir;

// A ZIP of the given files (entry name, source path), built by Python's zipfile.
inline bool buildZip(const std::string& zipPath, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<std::string> argv{"/usr/bin/python3", "-c",
                                  "import sys, zipfile\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                  "    for name, src in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                  "        z.write(src, name)\n",
                                  zipPath};
    for (const auto& [name, source] : entries) {
        argv.push_back(name);
        argv.push_back(source);
    }
    const auto run = testkit::runProcess(argv);
    if (run.status != 0) ADD_FAILURE() << run.err;
    return run.status == 0;
}

// The sandbox's credentials followed by rest.
inline std::vector<std::string> keysAnd(std::vector<std::string> rest) {
    std::vector<std::string> args{"--key-id", "demo", "--key", "demo-key"};
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// A run that fails: one error line, status 2, nothing saved and nothing said about saving.
struct FailureRow {
    const char* name;
    std::vector<nlohmann::json> faults;    // injected before the run
    std::vector<std::string> args;         // after the command; "{in}", "{out}", "{dir}" are replaced
    std::vector<std::string> outPatterns;  // standard output, line by line
    std::string errPattern;                // the error line without "ERR: "; lit("{dir}") is replaced
    std::vector<std::string> paths;        // service requests in order, "{id}" for the upload id
    std::string causePattern = {};         // the "  cause: " line after it, if one is expected

    friend void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }
};

inline std::string replaceAll(std::string text, const std::string& mark, const std::string& value) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
        text.replace(at, mark.size(), value);
    return text;
}

// Whatever differs from run to run is named by its kind: ids, KSeF numbers, times, the folder.
inline std::string normalized(std::string text, const std::string& dir) {
    text = replaceAll(std::move(text), testkit::exePath(dir), "{dir}");
    const std::pair<std::regex, const char*> varying[] = {
        {std::regex(kUuid), "{uuid}"},
        {std::regex(kKsef), "{ksef}"},
        {std::regex("(Invoice acquisition date: +).*"), "$1{time}"},
        {std::regex("(Session id: +).*"), "$1{session}"},
    };
    for (const auto& [pattern, name] : varying) text = std::regex_replace(text, pattern, name);
    return text;
}

// One sandbox for a whole suite (with jobs done at the first poll), back to its seeded state
// before every test.
class UploadTest : public e2e::SandboxSuite {
protected:
    void fault(const nlohmann::json& spec) { ASSERT_TRUE(sandbox_->addFault(spec)); }

    // The service requests of this test, oldest first.
    nlohmann::json received() {
        auto log = sandbox_->received();
        EXPECT_TRUE(log) << (log ? "" : log.error().message());
        return log ? *log : nlohmann::json::array();
    }

    // brisval-cli-sandbox with the arguments, in the local zone of the sandbox's timestamps.
    static testkit::ProcessResult run(std::vector<std::string> args) {
        args.insert(args.begin(), testkit::buildPath("brisval-cli-sandbox"));
        return testkit::runProcess(args, {}, {"TZ=Europe/Warsaw"});
    }

    static std::vector<std::string> withKeys(const std::string& command, std::vector<std::string> rest) {
        auto args = keysAnd(std::move(rest));
        args.insert(args.begin(), command);
        return args;
    }

    void expectFailure(const std::string& command, const FailureRow& row, const std::string& inFile) {
        ScratchDir dir;
        const std::string base = dir.file("");
        const auto fill = [&](std::string text) {
            text = replaceAll(std::move(text), "{in}", inFile);
            text = replaceAll(std::move(text), "{out}", dir.file("upo.xml"));
            return replaceAll(std::move(text), "{dir}", base.substr(0, base.size() - 1));
        };
        for (const auto& f : row.faults) fault(f);
        std::vector<std::string> args{command};
        for (const auto& a : row.args) args.push_back(fill(a));

        const auto r = run(args);
        EXPECT_EQ(r.status, 2);
        const std::string errPattern = withDir(row.errPattern, base.substr(0, base.size() - 1));
        std::vector<std::string> errLines{"ERR: " + errPattern};
        if (!row.causePattern.empty())
            errLines.push_back("  cause: " + withDir(row.causePattern, base.substr(0, base.size() - 1)));
        EXPECT_TRUE(linesMatch(r.err, errLines));
        EXPECT_TRUE(linesMatch(r.out, row.outPatterns));
        EXPECT_EQ(r.out.find("UPO saved"), std::string::npos);
        EXPECT_EQ(r.out.find("Done"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.file("upo.xml")));

        const std::string uploadId = capture(r.out, "Upload id:    (\\S+)");
        std::vector<std::string> paths, expected;
        for (const auto& entry : received()) paths.push_back(entry["path"]);
        for (const auto& p : row.paths) expected.push_back(replaceAll(p, "{id}", uploadId));
        EXPECT_EQ(paths, expected);
    }

private:
    // The pattern with lit("{dir}") and the path that goes on from it (up to a colon or a space)
    // named as the executable under test names that path back.
    static std::string withDir(const std::string& pattern, const std::string& dir) {
        const std::string marker = lit("{dir}");
        const bool windows = testkit::exePath(dir) != dir;
        std::string out;
        std::size_t from = 0;
        for (std::size_t at; (at = pattern.find(marker, from)) != std::string::npos;) {
            const std::size_t rest = at + marker.size();
            const std::size_t end = std::min(pattern.find_first_of(": ", rest), pattern.size());
            const std::string tail = pattern.substr(rest, end - rest);
            out += pattern.substr(from, at - from) + escapeRegex(testkit::exePath(dir)) +
                   (windows ? replaceAll(tail, "/", "\\\\") : tail);
            from = end;
        }
        return out + pattern.substr(from);
    }
};

// Status lines of invoices as the sandbox answers them.
inline std::vector<std::string> acceptedLines(const std::string& invoiceNumber) {
    return {lit("Invoice status code:        200"),
            lit("Invoice status description: Invoice accepted"),
            lit("Invoice status details:     "),
            lit("Invoice number:           " + invoiceNumber),
            "Invoice KSeF number:      " + kKsef,
            R"(Invoice acquisition date: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d(\.\d{0,8}[1-9])? \+0(100 CET|200 CEST))"};
}

inline std::vector<std::string> rejectedLines(int code, const std::string& detailsPattern,
                                              const std::string& description = "Invoice rejected") {
    return {lit("Invoice status code:        " + std::to_string(code)),
            lit("Invoice status description: " + description), "Invoice status details:     " + detailsPattern};
}

inline std::vector<std::string> concat(std::vector<std::vector<std::string>> groups) {
    std::vector<std::string> all;
    for (auto& g : groups) all.insert(all.end(), g.begin(), g.end());
    return all;
}

inline std::string decodedBody(const nlohmann::json& entry) {
    auto bytes = util::base64Decode(entry.value("bodyBase64", ""));
    return bytes ? *bytes : std::string();
}

}  // namespace upload_e2e
