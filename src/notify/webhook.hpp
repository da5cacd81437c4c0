#pragma once
// A webhook: the run's JSON report POSTed to an address, or, to a Slack or Teams incoming
// webhook, the short message in their form ({"text": ...}). HTTPS with the server's
// certificate verified as the service's is; plain HTTP only to this machine.
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace notify {

// Whether url is a chat's incoming webhook, which takes {"text": ...} and nothing else.
bool isChatWebhook(const std::string& url);

// What is POSTed to url: {"text": headline} to a chat, else the report itself.
std::string webhookBody(const std::string& url, std::string_view report, std::string_view headline);

// The address as messages and the report show it: scheme, host and port, without the path,
// which for a chat's webhook is its secret ("https://hooks.slack.com/...").
std::string shownAddress(const std::string& url);

// How the last try ended, for a retry's decision.
struct Ending {
    std::optional<int> status;  // of an answer that came
    bool lost = false;          // no answer: no connection, or it was lost
    bool reached = false;       // lost: the connection was made, some of the message may have gone
};

// POSTs body (application/json) to url. An answer other than 2xx is an error ("answered
// <status>"), as is a URL that is not https, or plain http elsewhere than this machine.
// Whether a failed transfer (a CurlHandle's error) had made its connection.
bool connectionMade(const util::Error& err);

util::Status postWebhook(const std::string& url, std::string_view body, Ending& ending);

}  // namespace notify
