#pragma once
// What the invoice and the batch upload share once the upload call is done: the check of the
// service's Result flag and the closing steps (session line, UPO file, "Done").
#include <optional>
#include <string>

#include "util/error.hpp"

namespace cli {

// Ok when the service took the upload; a false Result flag becomes an error.
util::Status requireAccepted(const util::Result<bool>& accepted);

// Prints "Session id:   ...", saves the UPO (Base64 in the answer) to outFile when the
// service sent one and a file was named, then prints "Done". Returns the exit status.
int finishUpload(const std::string& sessionId, const std::optional<std::string>& upo,
                 const std::string& outFile);

}  // namespace cli
