/*
 * Keeps profiles and the mail server's settings as entries of one credential store, and settles
 * which environment, key id and key a run uses. An entry has only a name, a user, a secret and a
 * note, so the values left over are packed into the note with a blank between them, and each save
 * has to write what its find takes apart. resolveConnection opens the store, looks the profile up
 * and fills the fields that the switches left open, turning to environment variables last.
 */
#include "cli/common/profiles.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "util/platform.hpp"
#include "util/quote.hpp"

namespace cli {

namespace {

constexpr std::size_t kMaxNameSize = 64;
// The mail server's entry: '@' is in no profile's name. Its note holds the URL and the sender.
constexpr std::string_view kMailEntry = "@mail";

// The switch wins; without it the environment may hold the value.
void fillFromEnvironment(std::string& field, const char* variable) {
    // An unset variable leaves the field empty and is no error here.
    if (field.empty()) field = util::platform::environmentVariable(variable).value_or("");
}

// The note holds the environment, then the company's addresses after a blank, if it has any.
Profile profileOf(util::Credential c) {
    // The first blank splits: "test a,b" gives the environment "test" and the addresses "a,b". A
    // note without a blank is all environment.
    const auto blank = c.note.find(' ');
    std::string mailTo = blank == std::string::npos ? std::string() : c.note.substr(blank + 1);
    // This cuts the addresses off the note, so they have to be copied out before it.
    if (blank != std::string::npos) c.note.resize(blank);
    return {std::move(c.name), std::move(c.note), std::move(c.user), std::move(c.secret), std::move(mailTo)};
}

}  // namespace

bool isProfileName(std::string_view name) {
    // Plain ASCII ranges keep the answer independent of the locale, and the bytes of a letter such
    // as "ł" in UTF-8 fall outside them.
    return !name.empty() && name.size() <= kMaxNameSize && std::ranges::all_of(name, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == '_';
    });
}

std::string profileNameProblem(std::string_view name) {
    return fmt::format("invalid profile name {}: use 1 to {} letters, digits, '.', '-' or '_'",
                       util::quote(std::string(name)), kMaxNameSize);
}

util::Result<util::CredentialStore> profileStore() {
    return util::CredentialStore::forProgram("brisval-cli", "profiles");
}

util::Result<std::optional<Profile>> findProfile(const util::CredentialStore& store, std::string_view name) {
    auto found = store.find(name);
    if (!found) return std::unexpected(found.error());
    // A name without an entry is a success that holds no value; an error means that the store
    // itself failed.
    if (!*found) return std::nullopt;
    return std::optional<Profile>(profileOf(std::move(**found)));
}

util::Result<std::vector<Profile>> listProfiles(const util::CredentialStore& store) {
    auto all = store.list();
    if (!all) return std::unexpected(all.error());
    std::vector<Profile> profiles;
    // The mail server's entry lies in the same store, and the '@' in its name keeps it out of this
    // list.
    for (auto& c : *all)
        if (isProfileName(c.name)) profiles.push_back(profileOf(std::move(c)));
    return profiles;
}

util::Status saveProfile(const util::CredentialStore& store, const Profile& profile) {
    // Without addresses no blank is written, so profileOf reads the whole note back as the
    // environment.
    return store.save(
        {profile.name, profile.keyId, profile.mailTo.empty() ? profile.env : profile.env + " " + profile.mailTo,
         profile.key});
}

util::Result<std::optional<MailSettings>> findMailSettings(const util::CredentialStore& store) {
    auto found = store.find(kMailEntry);
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::nullopt;
    util::Credential& c = **found;
    const auto space = c.note.rfind(' ');
    // saveMailSettings puts a blank into every note it writes, so a note without one did not come
    // from it.
    if (space == std::string::npos) return util::failure("the mail server's entry is damaged: save it again");
    return std::optional<MailSettings>(
        MailSettings{c.note.substr(0, space), std::move(c.user), c.note.substr(space + 1), std::move(c.secret)});
}

util::Status saveMailSettings(const util::CredentialStore& store, const MailSettings& mail) {
    // A login without one has no password; the store keeps a secret in every entry.
    return store.save({std::string(kMailEntry), mail.user, mail.url + " " + mail.from,
                       mail.user.empty() ? std::string("-") : mail.password});
}

util::Status resolveConnection(Options& options) {
    if (!options.profile.empty()) {
        const std::string step = "read profile " + options.profile;
        auto store = profileStore();
        if (!store) return util::failure(step, store.error());
        auto found = findProfile(*store, options.profile);
        if (!found) return util::failure(step, found.error());
        // A profile that was asked for but is not there is refused, before the environment
        // variables could supply another key.
        if (!*found)
            return util::failure(
                fmt::format("no profile named {} in {} (--profiles lists them)", options.profile, store->where()));
        Profile& profile = **found;
        // The environment goes by the envGiven flag, while the key id and the key count as not
        // given when they are empty.
        if (!options.envGiven) options.env = profile.env;
        if (options.keyId.empty()) options.keyId = profile.keyId;
        if (options.key.empty()) options.key = std::move(profile.key);
        options.profile = profile.name;
    }
    // Reached with or without a profile. Each field is settled by itself, so the key id may come
    // from a switch and the key from the profile or a variable.
    fillFromEnvironment(options.keyId, "BRISVAL_API_KEY_ID");
    fillFromEnvironment(options.key, "BRISVAL_API_KEY");
    return {};
}

}  // namespace cli
