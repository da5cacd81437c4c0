// Must not compile with -Werror=unused-result: a result or status that a caller drops.
#include "util/error.hpp"

util::Status step();
util::Result<int> value();

void caller() {
#if defined(DISCARD_STATUS)
    step();
#elif defined(DISCARD_RESULT)
    value();
#endif
}
