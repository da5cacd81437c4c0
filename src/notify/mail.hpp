#pragma once
// A mail through the office's own server, by libcurl's SMTP and MIME: smtps:// (TLS from the
// start) or smtp:// with STARTTLS required; plain only to a relay on this machine (a loopback
// address), which still gets STARTTLS when it offers it. The server's certificate is verified
// as the service's is. The password goes to the server alone: never into a message.
#include <string>
#include <vector>

#include "notify/webhook.hpp"
#include "util/error.hpp"
#include "util/timestamp.hpp"

namespace notify {

struct MailServer {
    std::string url;       // smtps://host:465 or smtp://host:587
    std::string user;      // empty: no login
    std::string password;  // with user
    std::string from;      // the sender's address
};

// A file sent along, under the name it was saved as.
struct Attachment {
    std::string path;
    std::string name;
    std::string type;  // "application/pdf", "application/xml"
};

struct Mail {
    std::vector<std::string> to;
    std::string subject;  // UTF-8
    std::string html;
    std::string text;  // the plain alternative
    std::vector<Attachment> attachments;
};

// The server's address is one mail may go to: "use smtps:// or smtp://" otherwise.
util::Status checkMailServer(const std::string& url);

// Sends mail; ending tells a retry whether the server was reached.
util::Status sendMail(const MailServer& server, const Mail& mail, const util::Timestamp& date, Ending& ending);

}  // namespace notify
