/*
 * Returns the origin compiled in through a macro, without which compilation stops.
 */
#include "client/service_origin.hpp"

#ifndef BRISVAL_SERVICE_ORIGIN
#error "BRISVAL_SERVICE_ORIGIN must be defined by the build"
#endif

namespace client {

std::string serviceOrigin() { return BRISVAL_SERVICE_ORIGIN; }

}  // namespace client
