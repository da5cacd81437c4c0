/*
 * POSTs a JSON body to a webhook with libcurl and prepares what goes with it: the body that suits
 * the address, and a form of the address fit for messages. The host alone decides whether the
 * address is a chat's. postWebhook checks the destination, sets up a handle and performs one try,
 * recording in ending how it went; repeating it is left to the caller.
 */
#include "notify/webhook.hpp"

#include <array>

#include <fmt/format.h>

#include "client/http/ca_certificates.hpp"
#include "client/http/curl_handle.hpp"
#include "client/http/transport_failure.hpp"
#include "notify/destination.hpp"
#include "util/json_text.hpp"

namespace notify {

namespace {

// The hosts of the chats' incoming webhooks: exactly, or (a leading dot) any host under it.
constexpr std::array<std::string_view, 3> kChatHosts{"hooks.slack.com", ".webhook.office.com", ".logic.azure.com"};
constexpr std::array<std::string_view, 1> kSecure{"https"};

// With the leading dot kept in the comparison, "a.webhook.office.com" matches, while
// "webhook.office.com" itself and "awebhook.office.com" do not.
bool chatHost(std::string_view host) {
    for (const std::string_view h : kChatHosts)
        if (h.starts_with('.') ? host.ends_with(h) : host == h) return true;
    return false;
}

// Every answer is read and let go of.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

// A URL that cannot be read is no chat's, so webhookBody gives it the full report.
bool isChatWebhook(const std::string& url) {
    const auto d = destinationOf(url);
    return d && chatHost(d->host);
}

std::string webhookBody(const std::string& url, std::string_view report, std::string_view headline) {
    if (!isChatWebhook(url)) return std::string(report);
    std::string body = "{\"text\":";
    util::appendJsonString(body, headline);
    body += "}";
    return body;
}

std::string shownAddress(const std::string& url) {
    const client::http::UrlPtr u(curl_url());
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return "(not a URL)";
    // Only the path, query and fragment go: what is left is the origin.
    curl_url_set(u.get(), CURLUPART_PATH, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
    // The login goes too, since it would otherwise stand in front of the host.
    curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
    char* text = nullptr;
    if (curl_url_get(u.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return "(not a URL)";
    // libcurl allocated the text; owned frees it on return.
    const client::http::CurlString owned(text);
    std::string shown = owned.get();
    if (shown.ends_with('/')) shown.pop_back();
    // The 1 allows for a lone trailing slash: a url of 17 characters with an origin of 16 is shown
    // without "/...", one of 18 gets it.
    return url.size() > shown.size() + 1 ? shown + "/..." : shown;
}

// Errors without a CurlFailure count as connected, and so does a timeout, even one that struck
// while connecting: in doubt, the message may have gone.
bool connectionMade(const util::Error& err) {
    const auto* f = err.find<client::http::CurlFailure>();
    return !f || (f->code != CURLE_COULDNT_CONNECT && f->code != CURLE_COULDNT_RESOLVE_HOST &&
                  f->code != CURLE_COULDNT_RESOLVE_PROXY);
}

util::Status postWebhook(const std::string& url, std::string_view body, Ending& ending) {
    ending = {};
    // checkDestination's own message begins with the whole url, whose path may be a chat's secret,
    // so it is replaced here.
    if (auto checked = checkDestination(url, kSecure, "http"); !checked)
        return util::failure("use https (plain http only to localhost)");
    auto h = client::http::CurlHandle::create();
    if (!h) return std::unexpected(h.error());
    const client::http::SlistPtr headers(curl_slist_append(nullptr, "Content-Type: application/json"));
    if (!headers) return util::failure("out of memory");
    util::Status st = client::http::trustCertificates(*h);
    // Keeps the first error, as in sendMail. Redirects stay off because their target would not
    // have passed checkDestination. CURLOPT_POSTFIELDS does not copy, so body must stay valid
    // until perform returns; its size is set because a string_view need not end in a zero byte.
    const auto set = [&h, &st](CURLoption option, auto value, std::string_view what) {
        if (st) st = h->set(option, value, what);
    };
    set(CURLOPT_URL, url.c_str(), "url");
    set(CURLOPT_PROTOCOLS_STR, "http,https", "protocols");
    set(CURLOPT_FOLLOWLOCATION, 0L, "redirects");
    set(CURLOPT_NOSIGNAL, 1L, "no signals");
    set(CURLOPT_CONNECTTIMEOUT, 30L, "connect timeout");
    set(CURLOPT_TIMEOUT, 120L, "timeout");
    if (st) st = client::http::verifyPeers(*h);
    set(CURLOPT_HTTPHEADER, headers.get(), "headers");
    set(CURLOPT_POSTFIELDS, body.data(), "body");
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()), "body size");
    set(CURLOPT_WRITEFUNCTION, discard, "answer");
    if (!st) return st;
    if (auto sent = h->perform(); !sent) {
        // Any failed transfer counts as lost here, whereas sendMail decides by the code.
        ending.lost = true;
        ending.reached = connectionMade(sent.error());
        return sent;
    }
    // libcurl writes a long through this pointer; an int would be too small where long is wider.
    long status = 0;
    curl_easy_getinfo(h->get(), CURLINFO_RESPONSE_CODE, &status);
    ending.status = static_cast<int>(status);
    // The status is already in ending, so a retry can tell 503 from 404. A redirect is not
    // followed and fails here too, as "answered 302".
    if (status < 200 || status > 299) return util::failure(fmt::format("answered {}", status));
    return {};
}

}  // namespace notify
