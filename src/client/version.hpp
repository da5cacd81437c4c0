#pragma once

namespace client {

// Version of the service client library; also part of the User-Agent.
inline constexpr const char* kLibraryVersion = "2.0.2";

}  // namespace client
