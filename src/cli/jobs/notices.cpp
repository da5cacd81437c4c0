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
    notify::Ending ending;
    const EndingSource endings = [&ending] { return TryEnding{ending.status, ending.lost, ending.reached, false, std::nullopt}; };
    return retrying(retryPlan(options), endings, [&] { return send(ending); });
}

// Records a message in the report and tells of one that did not go; the run's status.
int told(RunReport& report, const char* kind, const std::string& to, const util::Status& sent, int status) {
    report.message({kind, to, sent.has_value(), sent ? std::nullopt : std::optional<std::string>(sent.error().message())});
    if (!sent) return fail(util::Error::wrap(fmt::format("{} {}", kind, to), sent.error()));
    return status;
}

bool mailWanted(const Options& options, const record::OrderedJson& report) {
    switch (options.mailWhen) {
        case MailWhen::always: return true;
        case MailWhen::failure: return anyFailed(report);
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
    if (!*found) return util::failure(fmt::format("no mail server saved in {} (--mail-save stores one)", store->where()));
    return notify::MailServer{(*found)->url, (*found)->user, (*found)->password, (*found)->from};
}

util::Status sendRunMail(const Options& options, const record::OrderedJson& report, const std::string& date) {
    auto server = mailServer();
    if (!server) return std::unexpected(server.error());
    auto here = util::absolutePath(".");
    if (!here) return std::unexpected(here.error());
    const notify::Mail mail{options.mailTo, headline(report, date), reportPage(report, util::dirName(*here + "/x")),
                            plainSummary(report, date), {}};
    const util::Timestamp now = util::platform::now();
    return retried(options, [&](notify::Ending& ending) { return notify::sendMail(*server, mail, now, ending); });
}

std::string joined(const std::vector<std::string>& to) {
    std::string out;
    for (const std::string& a : to) out += (out.empty() ? "" : ",") + a;
    return out;
}

}  // namespace

int sendNotices(const Options& options, const std::string& document, RunReport& report, int status) {
    const record::OrderedJson parsed = record::parseOrdered(document).value_or(record::OrderedJson::object());
    const std::string date = util::formatDate(util::platform::now());
    if (!options.mailTo.empty() && mailWanted(options, parsed))
        status = told(report, "mail", joined(options.mailTo), sendRunMail(options, parsed, date), status);
    const std::string line = headline(parsed, date);
    for (const std::string& url : options.webhooks) {
        const std::string body = notify::webhookBody(url, document, line);
        auto sent =
            retried(options, [&](notify::Ending& ending) { return notify::postWebhook(url, body, ending); });
        status = told(report, "webhook", notify::shownAddress(url), sent, status);
    }
    return status;
}

}  // namespace cli
