/*
 * Builds the answers that download tests feed to a FakeServer. For metadata, numbered rows are
 * gathered into a page reply whose paging flags the test picks. For invoices, a test packs XML
 * files and a metadata document into a ZIP and passes the bytes to the function that installs the
 * request handler, so the archive must be complete before that call. The builders only return
 * values, except the ZIP one, which starts Python and writes into the caller's scratch directory.
 */
#pragma once
// What the fake service of the end-to-end tests answers for the two downloads: metadata pages
// of made-up rows, and an invoice download whose archive the test crafts, with renderings on
// request.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "download_common.hpp"
#include "testkit/fake_server.hpp"
#include "testkit/process.hpp"
#include "util/base64.hpp"

namespace downloads_e2e {

using testkit::FakeServer;
using testkit::Reply;

// One metadata row as the service sends it.
inline nlohmann::json row(int n) {
    // The number keeps rows apart: 10 gives FV/10/2025, a ksefNumber ending in 00000000000A-0A,
    // net 110.5 and gross 133.62. The buyer's name holds a semicolon, quotes and non-ASCII
    // letters, which CSV output has to quote and encode properly. The storage time, 23:00 UTC on
    // 31 January, is already 1 February in Warsaw.
    return {{"invoiceType", "VAT"},
            {"invoiceNumber", fmt::format("FV/{}/2025", n)},
            {"ksefNumber", fmt::format("5265877635-20250110-{:012X}-{:02X}", n, n)},
            {"issueDate", "2025-01-10"},
            {"seller", {{"identifier", "5265877635"}, {"name", "ABC Sp. z o.o."}, {"address", "ul. Długa 1"}}},
            {"buyer", {{"identifier", "1111111111"}, {"name", "Łąka; \"Nowa\""}}},
            {"currency", "PLN"},
            {"netAmount", 100.5 + n},
            {"vatAmount", 23.12},
            {"grossAmount", 123.62 + n},
            {"acquisitionDate", "2025-01-10T10:11:12.3456789+01:00"},
            {"permanentStorageDate", "2025-01-31T23:00:00Z"},
            {"invoicingMode", "online"},
            {"extra", 1}};
}

// The flags are sent as given and not derived from the rows, so a test can announce more pages
// after a short or empty one.
inline Reply page(std::vector<int> rows, bool hasMore, bool isTruncated) {
    // Starting from an array makes an empty page read [] and not null.
    nlohmann::json invoices = nlohmann::json::array();
    for (int n : rows) invoices.push_back(row(n));
    return Reply(200,
                 nlohmann::json{{"hasMore", hasMore}, {"isTruncated", isTruncated}, {"invoices", invoices}}.dump());
}

// A ZIP archive of (name, bytes) entries, made by Python's zipfile.
inline std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries, const ScratchDir& dir) {
    nlohmann::json list = nlohmann::json::array();
    // Base64 lets arbitrary bytes pass through JSON and a command-line argument, neither of which
    // can carry raw binary. The system's limit on argument length therefore bounds the size of the
    // entries.
    for (const auto& [name, bytes] : entries) list.push_back({name, util::base64Encode(bytes)});
    const std::string path = dir / "archive.zip";
    auto r = testkit::runProcess({"/usr/bin/python3", "-c",
                                  "import base64,json,sys,zipfile\n"
                                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                  "    for n, b in json.loads(sys.argv[2]): z.writestr(n, base64.b64decode(b))\n",
                                  path, list.dump()});
    // ASSERT_EQ does not compile in a function that returns a value, so a failed run is recorded
    // and the test goes on, with an empty string if no archive can be read.
    EXPECT_EQ(r.status, 0) << r.err;
    return slurp(path).value_or("");
}

inline std::string invoiceXml(const std::string& number) {
    // The number is inserted unescaped, so it must already be valid XML text.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">"
           "<Fa><P_2>" +
           number + "</P_2></Fa></Faktura>\n";
}

inline nlohmann::json record(const std::string& ksef, const std::string& number, const std::string& seller) {
    // The seller is keyed by nip here, unlike the identifier of a metadata row.
    return {{"issueDate", "2026-03-05"},
            {"ksefNumber", ksef},
            {"invoiceNumber", number},
            {"seller", {{"nip", "5265877635"}, {"name", seller}}}};
}

inline std::string metadataOf(const std::vector<nlohmann::json>& records) {
    return nlohmann::json{{"invoices", records}}.dump(2);
}

// Answers the order, hands out the archive at the first poll and renders on request.
inline void serve(FakeServer& server, std::string archive) {
    // The handler owns the archive, since it outlives this call, and copies it into each reply, so
    // repeated polls get the same bytes.
    server.setHandler([archive = std::move(archive)](const testkit::RecordedRequest& request) {
        if (request.method == "POST" && request.target == "/api/box/download/invoices")
            return Reply(200, R"({"result":true})");
        // Whatever follows the last slash is accepted as the reference of the order.
        if (request.method == "GET" && request.target.starts_with("/api/box/download/invoices/"))
            return Reply(200, archive, "application/zip");
        if (request.target == "/api/invoice/visualize") {
            const auto body = nlohmann::json::parse(request.body);
            // The body is no real PDF: it repeats the requested number, so a test can match each
            // saved file to its invoice.
            return Reply(200, "%PDF-1.4 " + body["invoiceKsefNumber"].get<std::string>(), "application/pdf");
        }
        return Reply(404, R"({"error":{"code":404,"description":"Not found"}})");
    });
}

}  // namespace downloads_e2e
