// --profile-save, --profile-delete and --profiles: the client companies' keys kept under names
// in the user's credential store. They send nothing; the key is never shown and never taken from
// the command line, where every user of the machine could read it.
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "cli/commands/commands.hpp"
#include "cli/common/console.hpp"
#include "cli/common/profiles.hpp"
#include "notify/mail.hpp"
#include "util/platform.hpp"
#include "util/utf8.hpp"

namespace cli {

namespace {

constexpr std::size_t kColumns = 80;

// One line of standard input, without its end.
util::Result<std::string> inputLine(std::string_view what) {
    std::string line;
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) line += static_cast<char>(c);
    if (std::ferror(stdin)) return util::failure(fmt::format("read the {} from standard input: read error", what));
    if (line.ends_with('\r')) line.pop_back();
    return line;
}

// A secret as a key comes: the variable, else typed at the console without echo (after
// prompt), else one line of standard input. what names it in messages ("API key").
util::Result<std::string> newSecret(const char* variable, std::string_view what, const std::string& prompt,
                                    const std::string& owner) {
    std::string secret = util::platform::environmentVariable(variable).value_or("");
    if (secret.empty()) {
        auto typed = util::platform::inputIsConsole() ? util::platform::readHiddenLine(prompt) : inputLine(what);
        if (!typed) return typed;
        secret = std::move(*typed);
    }
    if (secret.empty()) return util::failure(fmt::format("no {} given for {}", what, owner));
    return secret;
}

// BRISVAL_API_KEY, else typed at the console without echo, else one line of standard input.
util::Result<std::string> newKey(const std::string& profile) {
    return newSecret("BRISVAL_API_KEY", "API key", fmt::format("API key for profile {}: ", profile),
                     "profile " + profile);
}

// Home written as "~", so that a path leaves room on the line.
std::string shortPlace(std::string where) {
    const auto home = util::platform::environmentVariable("HOME");
    if (home && !home->empty() && where.starts_with(*home + "/")) return "~" + where.substr(home->size());
    return where;
}

std::string profileLine(const Profile& p, const std::string& where) {
    return util::fitColumns(fmt::format("{:<16} {:<4} {:<24} {}", p.name, p.env, p.keyId, where), kColumns);
}

}  // namespace

int profileSave(Options& options) {
    if (!options.key.empty()) {
        fail("--profile-save never takes the key from the command line: set BRISVAL_API_KEY, or type it when asked");
        return 1;
    }
    auto store = profileStore();
    if (!store) return fail(store.error());
    std::string mailTo;
    for (const std::string& address : options.mailTo) mailTo += (mailTo.empty() ? "" : ",") + address;
    Profile profile{options.profile, options.env, options.keyId, {}, mailTo};
    if (profile.keyId.empty()) profile.keyId = util::platform::environmentVariable("BRISVAL_API_KEY_ID").value_or("");
    if (profile.keyId.empty()) return fail(fmt::format("profile {} needs a key id: give --key-id", profile.name));
    auto key = newKey(profile.name);
    if (!key) return fail(key.error());
    profile.key = std::move(*key);
    if (auto saved = saveProfile(*store, profile); !saved)
        return fail(util::Error::wrap("save profile " + profile.name, saved.error()));
    msg("Profile {} saved to {}", profile.name, store->where());
    return 0;
}

int mailSave(Options& options) {
    if (options.smtp.empty() || options.mailFrom.empty())
        return fail("--mail-save needs the server and the sender: give --smtp URL and --mail-from ADDRESS");
    if (auto checked = notify::checkMailServer(options.smtp); !checked) return fail(checked.error());
    auto store = profileStore();
    if (!store) return fail(store.error());
    MailSettings mail{options.smtp, options.smtpUser, options.mailFrom, {}};
    if (!mail.user.empty()) {
        auto password = newSecret("BRISVAL_SMTP_PASSWORD", "mail password",
                                  fmt::format("Mail password of {}: ", mail.user), mail.user);
        if (!password) return fail(password.error());
        mail.password = std::move(*password);
    }
    if (auto saved = saveMailSettings(*store, mail); !saved) return fail(util::Error::wrap("save mail server", saved.error()));
    msg("Mail server {} saved to {}", options.smtp, store->where());
    return 0;
}

int profileDelete(Options& options) {
    auto store = profileStore();
    if (!store) return fail(store.error());
    auto removed = store->remove(options.profile);
    if (!removed) return fail(util::Error::wrap("delete profile " + options.profile, removed.error()));
    if (!*removed) return fail(fmt::format("no profile named {} in {}", options.profile, store->where()));
    msg("Profile {} deleted from {}", options.profile, store->where());
    return 0;
}

int profileList(Options&) {
    auto store = profileStore();
    if (!store) return fail(store.error());
    auto profiles = listProfiles(*store);
    if (!profiles) return fail(util::Error::wrap("list profiles", profiles.error()));
    const std::string where = shortPlace(store->where());
    if (profiles->empty()) msg("No profiles in {}", where);
    for (const Profile& p : *profiles) msg(profileLine(p, where));
    return 0;
}

}  // namespace cli
