#pragma once
// The guard against sending one file twice: an upload whose input has the bytes of an earlier
// upload of the same environment and key id is refused when that upload was accepted (wholly
// or in part) or has no known outcome. A file that was rejected, or never taken, may go again.
#include <optional>
#include <string>
#include <vector>

#include "cli/journal/journal.hpp"
#include "util/error.hpp"

namespace cli {

// Ok when a file whose earlier uploads (of the same bytes, environment and key id, newest
// first) are these may be sent; else the error that names the earlier upload.
util::Status checkNotSentBefore(const std::vector<journal::Job>& earlier);
// The id under which a new upload of kind goes that checkNotSentBefore lets go: the id of the
// newest earlier upload of the same kind that the service said it did not have (it may still
// have been taking it, and will refuse the id as one it has), else none: a new one.
std::optional<std::string> idToSendUnder(journal::JobKind kind, const std::vector<journal::Job>& earlier);
// Records the new upload job (its input's SHA-256 set) in one write transaction with the
// look-up of its earlier uploads, unless checkNotSentBefore refuses it: of runs that start
// with the same file at once, one records and sends, the others see its job and stop. The id
// the upload goes under (idToSendUnder, or the job's own).
util::Result<std::string> recordUnlessSentBefore(journal::Journal& journal, const journal::Job& job);

}  // namespace cli
