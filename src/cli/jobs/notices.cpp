#include "cli/jobs/notices.hpp"

#include "cli/common/console.hpp"
#include "cli/jobs/headline.hpp"
#include "cli/jobs/retry.hpp"
#include "notify/webhook.hpp"
#include "util/platform.hpp"
#include "util/timestamp.hpp"

namespace cli {

namespace {

// The webhook's POST, tried again when the server was not reached or answered as a busy or
// failing one does.
util::Status postRetried(const Options& options, const std::string& url, const std::string& body) {
    notify::Ending ending;
    const EndingSource endings = [&ending] { return TryEnding{ending.status, ending.lost, true, false, std::nullopt}; };
    return retrying(retryPlan(options), endings, [&] { return notify::postWebhook(url, body, ending); });
}

}  // namespace

int sendNotices(const Options& options, const std::string& document, RunReport& report, int status) {
    if (options.webhooks.empty()) return status;
    const auto parsed = record::parseOrdered(document);
    const std::string line =
        headline(parsed.value_or(record::OrderedJson::object()), util::formatDate(util::platform::now()));
    for (const std::string& url : options.webhooks) {
        const std::string shown = notify::shownAddress(url);
        auto sent = postRetried(options, url, notify::webhookBody(url, document, line));
        report.message({"webhook", shown, sent.has_value(),
                        sent ? std::nullopt : std::optional<std::string>(sent.error().message())});
        if (!sent) status = fail(util::Error::wrap("webhook " + shown, sent.error()));
    }
    return status;
}

}  // namespace cli
