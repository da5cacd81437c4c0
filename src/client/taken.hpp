#pragma once
// Whether the service took the job of a starting call (an invoice upload, a batch upload, an
// invoice download order), decided from how the call ended. The one rule: a job is not taken
// only when nothing of the request left this machine, or when the answer refuses it (a 4xx
// other than 408 and 409, or the operation's record with Result false). Whatever else
// happened after the request went out leaves the job's fate unknown: a 5xx from the service
// or a gateway, 408, 409 (the id is there already), a 2xx without a readable record, a lost
// or stalled answer.
#include <optional>

namespace client {

enum class Taken { yes, no, unknown };

// How a call ended, as far as it tells whether the job was taken.
struct CallEnding {
    bool requestLeft = false;    // some of the request may have reached the other side
    std::optional<int> status;   // the answer's status, when an answer came whole
    std::optional<bool> result;  // the Result flag of a readable record of the operation
    bool errorRecord = false;    // the answer carried the service's error record
};

Taken takenBy(const CallEnding& ending);

// The service's answer to a question about a job under its id that it has no job of this id:
// 404 with its error record (a 404 without the record may be a proxy's or a gateway's). The one
// place where this is decided: a start then goes again under the same id, and a resumed job
// whose starting answer never came is recorded as not sent.
bool noSuchJob(const CallEnding& ending);

}  // namespace client
