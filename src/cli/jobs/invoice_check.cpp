#include "cli/jobs/invoice_check.hpp"

#include <fmt/format.h>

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

bool looksLikeZip(const std::string& bytes) { return bytes.starts_with("PK\x03\x04") || bytes.starts_with("PK\x05\x06"); }

std::vector<std::string> batchLines(const std::string& path, const std::string& bytes, const util::CivilTime& today) {
    invoice::BatchCheck batch(today);
    const auto read = output::readZipEntries(bytes, invoice::kMaxInvoiceWithAttachmentsBytes,
                                             [&batch](const output::ZipEntry& e) {
                                                 if (e.whole) batch.add(e.name, e.bytes);
                                                 else batch.addTooLarge(e.name, e.size);
                                             });
    if (!read) batch.addUnreadable(read.error().message());
    std::vector<std::string> lines;
    for (const invoice::EntryProblem& p : batch.finish(path)) lines.push_back(line(p.entry, p.problem));
    return lines;
}

}  // namespace

util::Result<std::vector<std::string>> checkFile(const std::string& path, CheckAs as, const util::CivilTime& today) {
    const auto bytes = util::readFile(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (as == CheckAs::batch || (as == CheckAs::byContent && looksLikeZip(*bytes)))
        return batchLines(path, *bytes, today);
    std::vector<std::string> lines;
    for (const invoice::Problem& p : invoice::checkInvoice(*bytes, today, invoice::Place::alone).problems)
        lines.push_back(line(path, p));
    return lines;
}

util::Status passesCheck(const std::string& path, CheckAs as) {
    const auto lines = checkFile(path, as, util::civil(util::platform::now()));
    if (!lines) return std::unexpected(lines.error());
    if (!lines->empty()) return util::failure(lines->front());
    return {};
}

std::string problemCount(std::size_t problems) {
    return fmt::format("{} problem{}", problems, problems == 1 ? "" : "s");
}

}  // namespace cli
