#pragma once
// The guard against sending one file twice: an upload whose input has the bytes of an earlier
// upload of the same environment and key id is refused when that upload was accepted (wholly
// or in part) or has no known outcome. A file that was rejected, or never taken, may go again.
#include <string>

#include "cli/journal/journal.hpp"
#include "util/error.hpp"
#include "util/sha256.hpp"

namespace cli {

// Ok when the file may be sent; else the error that names the earlier upload.
util::Status checkNotSentBefore(journal::Journal& journal, const std::string& env, const std::string& keyId,
                                const util::FileDigest& input);

}  // namespace cli
