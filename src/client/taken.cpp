#include "client/taken.hpp"

namespace client {

Taken takenBy(const CallEnding& ending) {
    if (!ending.requestLeft) return Taken::no;
    if (!ending.status) return Taken::unknown;
    const int status = *ending.status;
    // 408: the server gave up on the request, perhaps after it acted on it; 409: the job's id
    // is known to it already, that is, the job was taken.
    if (status >= 400 && status < 500 && status != 408 && status != 409) return Taken::no;
    if (status >= 200 && status < 300 && ending.result) return *ending.result ? Taken::yes : Taken::no;
    return Taken::unknown;
}

bool noSuchJob(const CallEnding& ending) { return ending.status == 404 && ending.errorRecord; }

}  // namespace client
