#pragma once
// Small helpers shared by the records and the commands.
#include "record/is_nil.hpp"

namespace client {

// The presence test lives with the record rules that use it; the client offers it under its
// own name, as the commands know it.
using record::IsNil;

}  // namespace client
