/*
 * Builds a mail as a MIME message and sends it over SMTP with libcurl. sendMail reads the server's
 * URL, has body assemble the texts and attachments and lines build the recipients and the header,
 * then sets the options on one handle and performs the transfer. A step that fails before the
 * transfer returns its error with ending still cleared; a failed transfer fills ending in through
 * lostConnection and connectionMade, the latter shared with the webhook code.
 */
#include "notify/mail.hpp"

#include <array>
#include <memory>

#include <fmt/format.h>

#include "client/http/ca_certificates.hpp"
#include "client/http/curl_handle.hpp"
#include "client/http/transport_failure.hpp"
#include "notify/destination.hpp"
#include "notify/mail_header.hpp"

namespace notify {

namespace {

// smtp is listed for any host because sendMail demands STARTTLS (CURLUSESSL_ALL) unless the host
// is a loopback address. Loosening that choice would let mail go in plain to hosts that
// checkMailServer accepts.
constexpr std::array<std::string_view, 2> kSecure{"smtps", "smtp"};

struct MimeFree {
    void operator()(curl_mime* m) const noexcept { curl_mime_free(m); }
};
using MimePtr = std::unique_ptr<curl_mime, MimeFree>;

// Turns a libcurl code into a Status, so that calls can be chained with "if (st)" and the first
// failure is the one reported.
util::Status mimeStep(CURLcode rc, std::string_view what) {
    if (rc == CURLE_OK) return {};
    return util::failure(fmt::format("{}: {}", what, curl_easy_strerror(rc)));
}

// A text part: UTF-8, quoted-printable.
util::Status textPart(curl_mime* mime, const std::string& text, const char* type) {
    curl_mimepart* part = curl_mime_addpart(mime);
    if (!part) return util::failure("out of memory");
    // libcurl copies the bytes, so text need not outlive the call; with the size given, a zero
    // byte does not end the text.
    util::Status st = mimeStep(curl_mime_data(part, text.data(), text.size()), "mail text");
    if (st) st = mimeStep(curl_mime_type(part, type), "mail text");
    if (st) st = mimeStep(curl_mime_encoder(part, "quoted-printable"), "mail text");
    return st;
}

// multipart/mixed of the alternative (plain text, then HTML) and the attachments.
util::Result<MimePtr> body(CURL* h, const Mail& mail) {
    MimePtr mixed(curl_mime_init(h));
    MimePtr alternative(curl_mime_init(h));
    if (!mixed || !alternative) return util::failure("out of memory");
    // The order matters: multipart/alternative runs from the plainest form to the richest, and a
    // mail program shows the last one it can.
    util::Status st = textPart(alternative.get(), mail.text, "text/plain; charset=utf-8");
    if (st) st = textPart(alternative.get(), mail.html, "text/html; charset=utf-8");
    if (!st) return std::unexpected(st.error());
    curl_mimepart* both = curl_mime_addpart(mixed.get());
    if (!both) return util::failure("out of memory");
    // The part owns the alternative from here.
    if (auto rc = curl_mime_subparts(both, alternative.get()); rc != CURLE_OK)
        return util::failure(fmt::format("mail body: {}", curl_easy_strerror(rc)));
    // Without the release, alternative would free the texts on return, while mixed still needs
    // them for the transfer.
    static_cast<void>(alternative.release());
    st = mimeStep(curl_mime_type(both, "multipart/alternative"), "mail body");
    for (const Attachment& a : mail.attachments) {
        curl_mimepart* part = curl_mime_addpart(mixed.get());
        if (!part) return util::failure("out of memory");
        // curl_mime_filedata also sets the part's file name, to the last component of the path, so
        // a.name has to be set after it. The content is read during the transfer: the file must
        // stay in place until then.
        if (st) st = mimeStep(curl_mime_filedata(part, a.path.c_str()), "attach " + a.path);
        if (st) st = mimeStep(curl_mime_filename(part, a.name.c_str()), "attach " + a.path);
        if (st) st = mimeStep(curl_mime_type(part, a.type.c_str()), "attach " + a.path);
        if (st) st = mimeStep(curl_mime_encoder(part, "base64"), "attach " + a.path);
    }
    if (!st) return std::unexpected(st.error());
    return mixed;
}

// The recipients and the header lines of the mail.
util::Result<client::http::SlistPtr> lines(std::initializer_list<std::string> texts,
                                           const std::vector<std::string>& more = {}) {
    client::http::SlistPtr list;
    const auto add = [&list](const std::string& t) {
        curl_slist* grown = curl_slist_append(list.get(), t.c_str());
        if (!grown) return false;
        // Appending to a list that is not empty returns the same head. Without the release, reset
        // would free the list it has just been given. When the append fails, list still owns what
        // it had.
        static_cast<void>(list.release());
        list.reset(grown);
        return true;
    };
    for (const std::string& t : texts)
        if (!add(t)) return util::failure("out of memory");
    for (const std::string& t : more)
        if (!add(t)) return util::failure("out of memory");
    return list;
}

// Two recipients a and b give "a, b", the form of the To line; the envelope gets them one by one
// instead.
std::string joined(const std::vector<std::string>& to) {
    std::string out;
    for (const std::string& a : to) out += (out.empty() ? "" : ", ") + a;
    return out;
}

// Whether a failure left the server unreached or the connection lost: worth another try.
bool lostConnection(const util::Error& err) {
    // An error that carries no CurlFailure did not come from a transfer and is not worth another
    // try.
    const auto* f = err.find<client::http::CurlFailure>();
    if (!f) return false;
    switch (f->code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY: return true;
        default: return false;
    }
}

}  // namespace

util::Status checkMailServer(const std::string& url) { return checkDestination(url, kSecure, "smtp"); }

util::Status sendMail(const MailServer& server, const Mail& mail, const util::Timestamp& date, Ending& ending) {
    // Cleared first, so that a return before the transfer does not leave the ending of an earlier
    // try.
    ending = {};
    auto where = destinationOf(server.url);
    if (!where) return std::unexpected(where.error());
    if (where->scheme != "smtps" && where->scheme != "smtp")
        return util::failure(fmt::format("{}: use smtps:// or smtp://", server.url));
    // libcurl keeps pointers to the MIME tree and to both lists, so mime, recipients and headers
    // must live until perform returns. Declared after h, they are also freed before its handle.
    auto h = client::http::CurlHandle::create();
    if (!h) return std::unexpected(h.error());
    auto mime = body(h->get(), mail);
    if (!mime) return std::unexpected(mime.error());
    std::vector<std::string> rcpt;
    // The envelope takes each address in angle brackets; the From and To lines below carry them
    // bare.
    for (const std::string& a : mail.to) rcpt.push_back("<" + a + ">");
    auto recipients = lines({}, rcpt);
    auto headers = lines({"From: " + server.from, "To: " + joined(mail.to),
                          "Subject: " + encodedHeaderText(mail.subject), "Date: " + mailDate(date)});
    if (!recipients || !headers) return util::failure("out of memory");
    // TLS always, but for a relay on this machine, which gets it when it offers it.
    const long tls = where->scheme == "smtp" && isLoopbackHost(where->host) ? CURLUSESSL_TRY : CURLUSESSL_ALL;
    util::Status st = client::http::trustCertificates(*h);
    // Once st holds an error the remaining options are skipped, and the check before perform
    // returns that first error.
    const auto set = [&h, &st](CURLoption option, auto value, std::string_view what) {
        if (st) st = h->set(option, value, what);
    };
    const std::string from = "<" + server.from + ">";
    set(CURLOPT_URL, server.url.c_str(), "url");
    set(CURLOPT_PROTOCOLS_STR, "smtp,smtps", "protocols");
    set(CURLOPT_USE_SSL, tls, "TLS");
    set(CURLOPT_NOSIGNAL, 1L, "no signals");
    set(CURLOPT_CONNECTTIMEOUT, 30L, "connect timeout");
    set(CURLOPT_TIMEOUT, 300L, "timeout");
    if (st) st = client::http::verifyPeers(*h);
    set(CURLOPT_MAIL_FROM, from.c_str(), "sender");
    set(CURLOPT_MAIL_RCPT, recipients->get(), "recipients");
    set(CURLOPT_HTTPHEADER, headers->get(), "header");
    set(CURLOPT_MIMEPOST, mime->get(), "body");
    // With an empty user no login is set, and a password given alone is ignored.
    if (!server.user.empty()) {
        set(CURLOPT_USERNAME, server.user.c_str(), "user");
        set(CURLOPT_PASSWORD, server.password.c_str(), "password");
    }
    if (!st) return st;
    auto sent = h->perform();
    if (!sent) {
        // Refused connection: lost, not reached. CURLE_RECV_ERROR: lost and reached, so the server
        // may already have the mail. CURLE_LOGIN_DENIED: not lost, but reached.
        ending.lost = lostConnection(sent.error());
        ending.reached = connectionMade(sent.error());
    }
    return sent;
}

}  // namespace notify
