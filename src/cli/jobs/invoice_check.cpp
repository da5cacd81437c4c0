/*
 * Checks a file and turns each problem into one printable line; an empty list means that none was
 * found. The first four bytes are read before anything else, which detects a ZIP archive and also
 * catches a file that cannot be opened. A batch is then fed entry by entry to a BatchCheck, which
 * gives its problems at the end, while a single invoice is read whole.
 */
#include "cli/jobs/invoice_check.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <string_view>

#include "invoice/batch.hpp"
#include "invoice/check.hpp"
#include "output/unzip.hpp"
#include "util/file.hpp"
#include "util/platform.hpp"

namespace cli {

namespace {

std::string line(const std::string& file, const invoice::Problem& p) {
    return fmt::format("{}:{}:{}: {}", file, p.at.line, p.at.column, p.text);
}

// Whether the file starts as a ZIP archive does (a local header, or the end of an empty one).
util::Result<bool> looksLikeZip(const std::string& path) {
    auto file = util::platform::openForRead(path);
    if (!file) return std::unexpected(file.error());
    std::array<char, 4> head{};
    // The view is only as long as what was read, so an empty file or one of three bytes matches
    // neither signature and is no ZIP.
    const std::string_view start(head.data(), std::fread(head.data(), 1, head.size(), file->get()));
    return start == "PK\x03\x04" || start == "PK\x05\x06";
}

std::vector<std::string> batchLines(const std::string& path, const util::CivilTime& today) {
    invoice::BatchCheck batch(today);
    const auto read = output::readZipEntries(path, invoice::kMaxInvoiceWithAttachmentsBytes,
                                             [&batch](const output::ZipEntry& e) {
                                                 // An entry that did not come whole has no complete
                                                 // bytes to check, so just its name and size are
                                                 // passed on.
                                                 if (e.whole) batch.add(e.name, e.bytes);
                                                 else batch.addTooLarge(e.name, e.size);
                                             });
    // A failed read becomes a problem of the batch, not an error of the function, so what was
    // added before it still reaches finish.
    if (!read) batch.addUnreadable(read.error().message());
    std::vector<std::string> lines;
    for (const invoice::EntryProblem& p : batch.finish(path)) lines.push_back(line(p.entry, p.problem));
    return lines;
}

}  // namespace

util::Result<std::vector<std::string>> checkFile(const std::string& path, CheckAs as, const util::CivilTime& today) {
    // (Which also tells a file that cannot be opened, a batch's too.)
    const auto zip = looksLikeZip(path);
    if (!zip) return std::unexpected(zip.error());
    // Only byContent is decided by the signature. A caller that asks for a batch gets one even
    // when the file does not start like a ZIP.
    if (as == CheckAs::byContent) as = *zip ? CheckAs::batch : CheckAs::invoice;
    // A batch is read entry by entry, however large its file.
    if (as == CheckAs::batch) return batchLines(path, today);
    const auto bytes = util::readFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    std::vector<std::string> lines;
    for (const invoice::Problem& p : invoice::checkInvoice(*bytes, today, invoice::Place::alone).problems)
        lines.push_back(line(path, p));
    return lines;
}

util::Status passesCheck(const std::string& path, CheckAs as) {
    const auto lines = checkFile(path, as, util::civil(util::platform::now()));
    if (!lines) return std::unexpected(lines.error());
    // Only the first line becomes the error text, however many problems there are.
    if (!lines->empty()) return util::failure(lines->front());
    return {};
}

std::string problemCount(std::size_t problems) {
    return fmt::format("{} problem{}", problems, problems == 1 ? "" : "s");
}

}  // namespace cli
