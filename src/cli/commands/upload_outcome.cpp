/*
 * Brings a failed upload call and a false flag into one Status, and reports the result of an
 * upload that has finished.
 */
#include "cli/commands/upload_outcome.hpp"

#include "cli/common/console.hpp"
#include "util/file.hpp"

namespace cli {

util::Status requireAccepted(const util::Result<bool>& accepted) {
    if (!accepted) return std::unexpected(accepted.error());
    if (!*accepted) return util::failure("upload was not accepted by the service");
    return {};
}

int finishUpload(const std::string& sessionId, const std::optional<std::string>& upo,
                 const std::string& outFile) {
    msg("Session id:   {}", sessionId);
    if (upo && !outFile.empty()) {
        // Decoded before the file is written, so bad Base64 leaves outFile untouched and ends the
        // command without "Done".
        auto bytes = b64d(*upo);
        if (!bytes) return fail(bytes.error());
        if (auto written = util::writeFile(outFile, *bytes, 0644); !written) return fail(written.error());
        msg("UPO saved to: {}", outFile);
    }
    msg("Done");
    return 0;
}

}  // namespace cli
