/*
 * Turns the finished run's report into messages: first the run's mail, then the mails to single
 * companies, then the webhooks. All of them read the same document, which is not changed as
 * messages are recorded, so none of them tells how the others went. A failed message does not stop
 * the next; the status is handed from one to the next.
 */
#include "cli/jobs/notices.hpp"

#include <fmt/format.h>

#include "cli/common/console.hpp"
#include "cli/common/profiles.hpp"
#include "cli/jobs/headline.hpp"
#include "cli/jobs/report_page.hpp"
#include "cli/jobs/retry.hpp"
#include "notify/mail.hpp"
#include "notify/webhook.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {

namespace {

// A message's sending, tried again when the server was not reached or answered as a busy or
// failing one does.
template <class Send>
util::Status retried(const Options& options, Send send) {
    // Shared by the two lambdas: each send fills it in, and endings reads it afterwards to decide
    // on another try. It has to live here, outside both, to carry that answer across.
    notify::Ending ending;
    const EndingSource endings = [&ending] { return TryEnding{ending.status, ending.lost, ending.reached, false, std::nullopt}; };
    return retrying(retryPlan(options), endings, [&] { return send(ending); });
}

// Records a message in the report and tells of one that did not go; the run's status.
int told(RunReport& report, const char* kind, const std::string& to, const util::Status& sent, int status) {
    report.message({kind, to, sent.has_value(), sent ? std::nullopt : std::optional<std::string>(sent.error().message())});
    // A failure replaces the status, while a success returns the one passed in, so a later message
    // that goes well cannot hide an earlier failure.
    if (!sent) return fail(util::Error::wrap(fmt::format("{} {}", kind, to), sent.error()));
    return status;
}

bool mailWanted(const Options& options, const record::OrderedJson& report) {
    switch (options.mailWhen) {
        case MailWhen::always: return true;
        case MailWhen::failure: return anyFailed(report);
        // Failures count as news too, so a run that failed without bringing a single invoice still
        // sends its mail.
        case MailWhen::news: return anyFailed(report) || newInvoices(report) > 0;
    }
    return true;
}

// The mail server as --mail-save stored it.
util::Result<notify::MailServer> mailServer() {
    auto store = profileStore();
    if (!store) return std::unexpected(store.error());
    auto found = findMailSettings(*store);
    if (!found) return std::unexpected(found.error());
    // The look-up succeeded but found nothing, which is kept apart from a store that could not be
    // read.
    if (!*found) return util::failure(fmt::format("no mail server saved in {} (--mail-save stores one)", store->where()));
    return notify::MailServer{(*found)->url, (*found)->user, (*found)->password, (*found)->from};
}

util::Status sendRunMail(const Options& options, const record::OrderedJson& report, const std::string& date) {
    auto server = mailServer();
    if (!server) return std::unexpected(server.error());
    auto here = util::absolutePath(".");
    if (!here) return std::unexpected(here.error());
    // The added "/x" is a last part for dirName to cut off, so that the page gets the working
    // folder itself and not its parent.
    const notify::Mail mail{options.mailTo, headline(report, date), reportPage(report, util::dirName(*here + "/x")),
                            plainSummary(report, date), {}};
    // Taken once, outside the retried call, so each try sends the same mail with the same time.
    const util::Timestamp now = util::platform::now();
    return retried(options, [&](notify::Ending& ending) { return notify::sendMail(*server, mail, now, ending); });
}

std::string joined(const std::vector<std::string>& to) {
    std::string out;
    for (const std::string& a : to) out += (out.empty() ? "" : ",") + a;
    return out;
}

// Splits at commas and drops empty parts, without trimming spaces. For "a,,b" the comma at 1 gives
// "a", the one at 2 gives nothing, and the end at 4 gives "b"; the next start, 5, is past the size
// and ends the loop. An empty list gives no addresses.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) out.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

// The content type of a saved invoice, by its name.
std::string typeOf(const std::string& file) {
    if (file.ends_with(".pdf")) return "application/pdf";
    if (file.ends_with(".html")) return "text/html";
    return "application/xml";
}

// A company's new invoices, attached under the names they were saved as.
std::vector<notify::Attachment> newInvoiceFiles(const record::OrderedJson& report) {
    std::vector<notify::Attachment> files;
    const auto invoices = report.is_object() ? report.find("invoices") : report.end();
    if (invoices == report.end() || !invoices->is_array()) return files;
    for (const record::OrderedJson& invoice : *invoices) {
        if (!invoice.is_object() || !invoice.contains("file") || !invoice["file"].is_string()) continue;
        const auto saved = invoice.find("alreadySaved");
        // Attached only when alreadySaved is missing or is the boolean false; true, or a value of
        // another type, leaves the file out.
        if (saved != invoice.end() && !(saved->is_boolean() && !saved->get<bool>())) continue;
        const std::string file = invoice["file"].get<std::string>();
        files.push_back({file, util::baseName(file), typeOf(file)});
    }
    return files;
}

// Each company of a run for many whose profile keeps addresses of its own gets its new invoices
// and its own part of the page, from the office's address.
int companyMails(const Options& options, const record::OrderedJson& report, const std::string& date,
                 RunReport& reported, int status) {
    const auto companies = report.find("companies");
    if (companies == report.end() || !companies->is_array() || companies->empty()) return status;
    auto store = profileStore();
    if (!store) return status;
    for (const record::OrderedJson& company : *companies) {
        if (!company.is_object() || !company.contains("report") || !company["report"].is_object()) continue;
        const record::OrderedJson& own = company["report"];
        const auto name = company.find("profile");
        if (name == company.end() || !name->is_string() || newInvoices(own) == 0) continue;
        auto profile = findProfile(*store, name->get<std::string>());
        if (!profile || !*profile || (*profile)->mailTo.empty()) continue;
        const std::vector<std::string> to = split((*profile)->mailTo);
        // Called on the spot so that an unreadable mail server or folder becomes this company's
        // result. told then reports it like a failed sending, and the loop goes on to the next
        // company.
        auto sent = [&]() -> util::Status {
            auto server = mailServer();
            if (!server) return std::unexpected(server.error());
            auto here = util::absolutePath(".");
            if (!here) return std::unexpected(here.error());
            // Built from the company's own report alone, so neither the page nor the attachments
            // hold another company's invoices.
            const notify::Mail mail{to, headline(own, date), reportPage(own, util::dirName(*here + "/x")),
                                    plainSummary(own, date), newInvoiceFiles(own)};
            const util::Timestamp now = util::platform::now();
            return retried(options, [&](notify::Ending& ending) { return notify::sendMail(*server, mail, now, ending); });
        }();
        status = told(reported, "mail", joined(to), sent, status);
    }
    return status;
}

}  // namespace

int sendNotices(const Options& options, const std::string& document, RunReport& report, int status) {
    // A document that does not parse is treated as an empty report, so the messages are still
    // attempted; webhookBody gets the original text either way.
    const record::OrderedJson parsed = record::parseOrdered(document).value_or(record::OrderedJson::object());
    const std::string date = util::formatDate(util::platform::now());
    if (!options.mailTo.empty() && mailWanted(options, parsed))
        status = told(report, "mail", joined(options.mailTo), sendRunMail(options, parsed, date), status);
    // Company mails depend on the run having a mail address of its own, but not on whether the
    // run's mail was wanted or went.
    if (!options.mailTo.empty()) status = companyMails(options, parsed, date, report, status);
    const std::string line = headline(parsed, date);
    for (const std::string& url : options.webhooks) {
        const std::string body = notify::webhookBody(url, document, line);
        auto sent =
            retried(options, [&](notify::Ending& ending) { return notify::postWebhook(url, body, ending); });
        // The report and the error line get the form shownAddress returns, in place of the raw
        // url.
        status = told(report, "webhook", notify::shownAddress(url), sent, status);
    }
    return status;
}

}  // namespace cli
