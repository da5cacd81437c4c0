// Every command against a service that misbehaves at one request of its run: the connection
// refused, reset before the answer or in the middle of its body, a stall and then a silent
// close, a body cut short, HTML or another content type, a redirect, broken JSON, a JSON
// null and a huge body. brisval-cli-fake talks to a fault proxy on its fixed port, which
// forwards to the sandbox. Each command first runs cleanly, which gives its requests in
// order; then each fault hits each of those requests in turn (for the renderings of a
// download: the first and the last). A failed run must end with status 2 and exactly one
// error line, without any success line and without the output file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ports.hpp"
#include "proxied_sandbox.hpp"
#include "samples.hpp"
#include "testkit/fault_proxy.hpp"
#include "testkit/process.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/scratch_dir.hpp"
#include "util/file.hpp"

namespace {

using testkit::Fault;
using testkit::FaultKind;
using testkit::Reply;

using e2e::fakeHost;
using e2e::kFakePort;
using e2e::sample;

const std::string kTransportError = "ERR: 5005: Funkcja wygenerowała wyjątek\n";
const std::string kFormatError = "ERR: 5004: Odpowiedź serwisu Brisval ma nieprawidłowy format\n";

// What one request of a command asks for, which decides what a bad answer means to it.
enum class Step { Flag, Record, Archive, Rendering };

Step stepOf(const std::string& target) {
    if (target.find("visualize") != std::string::npos) return Step::Rendering;
    if (target.starts_with("GET /api/box/download/invoices/")) return Step::Archive;
    if (target.starts_with("POST /api/box/")) return Step::Flag;
    return Step::Record;
}

// A fault of the table; `answered` faults send a complete HTTP answer.
struct FaultCase {
    const char* name;
    FaultKind kind;
    Reply reply{};
    bool answered = false;
    bool okStatus = false;  // the answer has status 200
    // How the cause line of a failure without an answer may begin: a reset reads as a broken
    // connection on Linux, as a missing or short answer through Windows' sockets.
    std::vector<std::string> causes = {};
};

std::vector<FaultCase> faultTable() {
    Reply wrongType(200, "<html><body>OK</body></html>", "text/html");
    Reply html500(500, "<html>\n<body><h1>Internal Server Error</h1></body>\n</html>\n", "text/html");
    Reply redirect(302, "<html><body><a href=\"http://127.0.0.1:9/elsewhere\">Found</a></body></html>", "text/html");
    redirect.headers.emplace_back("Location", "http://127.0.0.1:9/elsewhere");
    Reply badJson(200, "{\"result\": tru", "application/json");
    Reply null(200, "null", "application/json");
    Reply huge(200, std::string(32u << 20, 'x'), "application/json");
    // The service's own texts may carry line breaks and terminal escapes; the error line may not.
    Reply controls(500, R"({"error":{"code":500,"description":"Down\nfor maintenance\u001b[2J","details":"a\r\nb"}})",
                   "application/json");
    const std::string host = fakeHost();
    return {
        {"refused", FaultKind::Refuse, {}, false, false, {"could not connect to " + host + ": connection refused"}},
        {"reset before the answer",
         FaultKind::ResetBeforeReply,
         {},
         false,
         false,
         {"the connection to " + host + " broke (", host + " closed the connection without an answer"}},
        {"reset in the body",
         FaultKind::ResetMidBody,
         {},
         false,
         false,
         {"the connection to " + host + " broke (", "the answer from " + host + " was cut short ("}},
        {"stall then close", FaultKind::Stall, {}, false, false, {host + " closed the connection without an answer"}},
        {"truncated body", FaultKind::Truncate, {}, false, false, {"the answer from " + host + " was cut short ("}},
        {"wrong content type", FaultKind::Respond, wrongType, true, true},
        {"HTML with 500", FaultKind::Respond, html500, true, false},
        {"redirect", FaultKind::Respond, redirect, true, false},
        {"invalid JSON", FaultKind::Respond, badJson, true, true},
        {"JSON null", FaultKind::Respond, null, true, true},
        {"oversized body", FaultKind::Respond, huge, true, true},
        {"error record with control characters", FaultKind::Respond, controls, true, false},
    };
}

// One command as the matrix runs it: arguments ({dir} is the scratch directory) and the
// file it saves, when it saves one file.
struct CommandCase {
    const char* name;
    std::vector<std::string> args;
    std::string savedFile;        // relative to {dir}; empty for the invoice download
    std::size_t minRequests = 1;  // of the clean run: the steps the matrix is meant to reach
    bool firstAndLastRendering = false;
};

class FaultMatrix : public e2e::ProxiedSandbox {
protected:
    static void SetUpTestSuite() {
        // More than one page of metadata as Subject1 (200 rows a page), jobs done at the first poll.
        startProxied({"--ready-after", "0", "--seed-count", "260", "--quiet"});
    }

    static testkit::ProcessResult run(const std::vector<std::string>& args, const std::string& dir) {
        std::vector<std::string> argv{testkit::buildPath("brisval-cli-fake"), "--key-id", "demo", "--key", "demo-key"};
        for (const auto& a : args) argv.push_back(a == "{dir}" ? dir : a.starts_with("{dir}/") ? dir + a.substr(5) : a);
        return testkit::runProcess(argv, dir, {"TZ=Europe/Warsaw"});
    }

    // The day, in the service's zone, of the latest stored invoice.
    static std::vector<std::string> fewInvoicesRange() {
        auto stored = sandbox_->invoices();
        if (!stored || stored->empty()) return {};
        const std::string last = (*stored)[stored->size() - 1].value("acquisitionDate", "");
        return {last.substr(0, 10)};
    }

    void runMatrix(const CommandCase& command);
};

using Scratch = testkit::ScratchDir;

void FaultMatrix::runMatrix(const CommandCase& command) {
    // The clean run gives the requests of the command in order.
    ASSERT_TRUE(sandbox_->reset());
    proxy_->arm({});
    std::vector<std::string> steps;
    {
        Scratch dir;
        const auto clean = run(command.args, dir.path());
        ASSERT_EQ(clean.status, 0) << clean.out << clean.err << ::testing::PrintToString(proxy_->targets());
        ASSERT_EQ(clean.err, "");
        ASSERT_NE(clean.out.find("Done\n"), std::string::npos) << clean.out;
        steps = proxy_->targets();
    }
    ASSERT_GE(steps.size(), command.minRequests) << ::testing::PrintToString(steps);

    std::vector<std::size_t> indexes;
    std::size_t firstRendering = steps.size(), lastRendering = steps.size();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (stepOf(steps[i]) != Step::Rendering || !command.firstAndLastRendering) {
            indexes.push_back(i);
            continue;
        }
        if (firstRendering == steps.size()) firstRendering = i;
        lastRendering = i;
    }
    if (firstRendering != steps.size()) {
        indexes.push_back(firstRendering);
        if (lastRendering != firstRendering) indexes.push_back(lastRendering);
    }

    for (const auto& fault : faultTable()) {
        for (const std::size_t index : indexes) {
            const Step step = stepOf(steps[index]);
            SCOPED_TRACE(fmt::format("{}: {} at request {} ({})", command.name, fault.name, index, steps[index]));
            ASSERT_TRUE(sandbox_->reset());
            proxy_->arm({fault.kind, static_cast<int>(index), fault.reply});
            Scratch dir;
            const auto r = run(command.args, dir.path());
            const auto seen = proxy_->targets();

            // A complete 200 answer to a rendering is saved as sent when it is a document of the
            // kind asked for; JSON, or an HTML page where a PDF was asked, is no rendering and fails.
            const bool asksPdf = std::find(command.args.begin(), command.args.end(), "pdf") != command.args.end();
            const bool noRendering =
                fault.reply.contentType == "application/json" || (asksPdf && fault.reply.contentType == "text/html");
            if (step == Step::Rendering && fault.answered && fault.okStatus && !noRendering) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_NE(r.out.find("Done\n"), std::string::npos);
                if (!command.savedFile.empty()) {
                    auto saved = util::readFile(dir.path() + "/" + command.savedFile);
                    ASSERT_TRUE(saved);
                    EXPECT_TRUE(*saved == fault.reply.body) << "saved " << saved->size() << " bytes";
                }
                continue;
            }

            EXPECT_EQ(r.status, 2) << r.out << r.err.substr(0, 300);
            // One error line, perhaps the line of its cause, and nothing else on standard error
            // (no sanitizer report either).
            const std::string line = r.err.substr(0, r.err.find('\n') + 1);
            const std::string cause = r.err.substr(line.size());
            EXPECT_TRUE(line.starts_with("ERR: ")) << r.err.substr(0, 300);
            EXPECT_TRUE(line.ends_with("\n"));
            EXPECT_TRUE(cause.empty() || (cause.starts_with("  cause: ") && cause.ends_with("\n") &&
                                          std::count(cause.begin(), cause.end(), '\n') == 1))
                << r.err.substr(0, 300);
            EXPECT_LT(r.err.size(), 1000u) << r.err.substr(0, 300);
            EXPECT_EQ(r.out.find("Done"), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("saved to"), std::string::npos) << r.out;
            if (!command.savedFile.empty()) {
                EXPECT_FALSE(std::filesystem::exists(dir.path() + "/" + command.savedFile));
            }
            // The failure ends the run: no request after the one that failed.
            EXPECT_EQ(seen.size(), fault.kind == FaultKind::Refuse ? index : index + 1);

            // The error line of each kind of failure.
            // The error line of each kind of failure, and how its cause reads.
            if (!fault.answered) {
                EXPECT_EQ(line, kTransportError);
                EXPECT_TRUE(std::any_of(fault.causes.begin(), fault.causes.end(), [&](const std::string& c) {
                    return cause.starts_with("  cause: " + c);
                })) << cause;
            } else if (fault.reply.body.find("maintenance") != std::string::npos) {
                EXPECT_EQ(r.err, "ERR: Down\\nfor maintenance\\x1b[2J (code: 500): a\\r\\nb\n");
            } else if (step == Step::Archive) {
                // A 200 answer is taken for the archive and fails as one.
                if (!fault.okStatus) {
                    EXPECT_EQ(line, kFormatError);
                    EXPECT_TRUE(cause.starts_with("  cause: the service answered ")) << cause;
                }
            } else if (!(step == Step::Flag && fault.reply.body == "null")) {
                EXPECT_EQ(line, kFormatError);
                // A JSON null is no record at all; there is nothing more to say of it. In place of a
                // rendering, the cause names what came.
                if (step == Step::Rendering && fault.okStatus)
                    EXPECT_TRUE(cause.starts_with("  cause: the service answered 200 with ")) << cause;
                else if (fault.reply.body == "null") EXPECT_EQ(cause, "");
                else EXPECT_TRUE(cause.starts_with("  cause: the service")) << cause;
            }
        }
    }
}

TEST_F(FaultMatrix, UploadInvoice) {
    runMatrix({"upload invoice",
               {"--upload-invoice", "--in-file", sample("invoice.xml"), "--out-file", "{dir}/upo.xml"},
               "upo.xml",
               2});
}

TEST_F(FaultMatrix, UploadBatch) {
    Scratch zipDir;
    const std::string zip = zipDir.path() + "/batch.zip";
    const auto made = testkit::runProcess({"/usr/bin/python3", "-c",
                                           "import sys, zipfile\n"
                                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                           "    z.write(sys.argv[2], 'invoice-1.xml')\n",
                                           zip, sample("batch/invoice-1.xml")});
    ASSERT_EQ(made.status, 0) << made.err;
    runMatrix({"upload batch", {"--upload-batch", "--in-file", zip, "--out-file", "{dir}/upo.xml"}, "upo.xml", 2});
}

TEST_F(FaultMatrix, DownloadMetadataOverTwoPages) {
    auto stored = sandbox_->invoices();
    ASSERT_TRUE(stored);
    ASSERT_GT(stored->size(), 200u);
    const std::string from = (*stored)[0].value("acquisitionDate", "").substr(0, 10);
    runMatrix({"download metadata",
               {"--download-metadata", "--subject-type", "Subject1", "--range-from", from, "--range-to", "2099-12-31",
                "--format", "csv", "--out-file", "{dir}/meta.csv"},
               "meta.csv",
               2});
}

TEST_F(FaultMatrix, DownloadInvoicesAsPdf) {
    const auto day = fewInvoicesRange();
    ASSERT_EQ(day.size(), 1u);
    runMatrix({"download invoices",
               {"--download-invoices", "--range-from", day[0], "--range-to", day[0], "--format", "pdf", "--out-dir",
                "{dir}/out"},
               "",
               3,
               true});
}

TEST_F(FaultMatrix, InvoiceVisualize) {
    runMatrix({"invoice visualize",
               {"--invoice-visualize", "--in-file", sample("invoice.xml"), "--format", "pdf", "--out-file",
                "{dir}/invoice.pdf"},
               "invoice.pdf"});
}

TEST_F(FaultMatrix, UpoVisualize) {
    runMatrix({"UPO visualize",
               {"--upo-visualize", "--in-file", sample("upo.xml"), "--format", "html", "--out-file", "{dir}/upo.html"},
               "upo.html"});
}

}  // namespace
