#pragma once
// The guard against sending one file twice: an upload whose input has the bytes of an earlier
// upload of the same environment and key id is refused when that upload was accepted (wholly
// or in part) or has no known outcome. A file that was rejected, or never taken, may go again.
// An FA(3) invoice (alone or in a batch) is known by KSeF's duplicate key as well: an upload
// that holds an invoice under the key of one accepted or still unknown is refused the same way,
// whatever its bytes.
#include <optional>
#include <string>
#include <vector>

#include "cli/journal/journal.hpp"
#include "util/error.hpp"

namespace cli {

// What stops an upload: the line that names the earlier upload, and whether that one is known
// as accepted (wholly or in part; else its outcome is unknown).
struct SentBefore {
    std::string line;
    bool accepted = false;
};
// The first earlier upload of the same bytes (newest first), else of one of the keys, that
// stops a new upload; none when it may go.
std::optional<SentBefore> sentBefore(const std::vector<journal::Job>& sameBytes,
                                     const std::vector<journal::KeyMatch>& sameKey);
// The same, asked of the journal for the new upload job (its input's SHA-256 set) and keys,
// without recording anything: what a folder's run tells of a file before it sends.
util::Result<std::optional<SentBefore>> lookUpSentBefore(journal::Journal& journal, const journal::Job& job,
                                                         const std::vector<journal::InvoiceKey>& keys);
// Ok when a file whose earlier uploads (of the same bytes, environment and key id, newest
// first) are these may be sent; else the error that names the earlier upload.
util::Status checkNotSentBefore(const std::vector<journal::Job>& earlier);
// Ok when the earlier uploads that sent an invoice under one of the new upload's keys (newest
// first) let it go: each was not taken, or its invoice of that key was rejected; else the error
// that names the earlier upload, its KSeF number and the key.
util::Status checkKeysNotSentBefore(const std::vector<journal::KeyMatch>& earlier);
// The id under which a new upload of kind goes that the guard lets go: the id of the newest
// earlier upload of the same bytes and kind that the service said it did not have (it may still
// have been taking it, and will refuse the id as one it has); for an invoice alone, else that
// of the newest such invoice upload of the same key (another export of the invoice); else none:
// a new one.
std::optional<std::string> idToSendUnder(journal::JobKind kind, const std::vector<journal::Job>& sameBytes,
                                         const std::vector<journal::KeyMatch>& sameKey = {});
// Records the new upload job (its input's SHA-256 set) and the keys of its invoices in one
// write transaction with the look-up of its earlier uploads, unless checkNotSentBefore or
// checkKeysNotSentBefore refuses it: of runs that start with the same file or invoice at once,
// one records and sends, the others see its job and stop. The id the upload goes under
// (idToSendUnder, or the job's own).
util::Result<std::string> recordUnlessSentBefore(journal::Journal& journal, const journal::Job& job,
                                                 const std::vector<journal::InvoiceKey>& keys);

}  // namespace cli
