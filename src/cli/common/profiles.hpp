#pragma once
// Profiles: a client company's environment, key id and key, kept under a name in the user's
// credential store (util/credential_store.hpp), so that a scheduled run names only the profile.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/common/options.hpp"
#include "util/credential_store.hpp"
#include "util/error.hpp"

namespace cli {

struct Profile {
    std::string name;  // as it was saved
    std::string env;
    std::string keyId;
    std::string key;  // empty in lists
    // The company's own addresses (--profile-save ... --mail-to), separated by commas; empty:
    // none. A run for many mails each such company its new invoices.
    std::string mailTo;
};

// Letters, digits, '.', '-' and '_', 1 to 64 of them; names are compared without regard to
// letter case.
bool isProfileName(std::string_view name);
// The line that refuses a name that is not one.
std::string profileNameProblem(std::string_view name);

// The profiles of this user: the credential store of the program (on Linux
// $XDG_CONFIG_HOME/brisval-cli/profiles).
util::Result<util::CredentialStore> profileStore();

util::Result<std::optional<Profile>> findProfile(const util::CredentialStore& store, std::string_view name);
util::Result<std::vector<Profile>> listProfiles(const util::CredentialStore& store);
util::Status saveProfile(const util::CredentialStore& store, const Profile& profile);

// The office's mail server, kept in the same store under a name no profile can have.
struct MailSettings {
    std::string url;
    std::string user;  // empty: no login
    std::string from;
    std::string password;
};
util::Result<std::optional<MailSettings>> findMailSettings(const util::CredentialStore& store);
util::Status saveMailSettings(const util::CredentialStore& store, const MailSettings& mail);

// The connection fields of a run, as the run uses them: a switch given with a value wins, then
// the profile named by --profile, then BRISVAL_API_KEY_ID / BRISVAL_API_KEY. A profile that is
// not there, or cannot be read, is an error that names it. Afterwards options.profile holds the
// profile's name as it was saved.
util::Status resolveConnection(Options& options);

}  // namespace cli
