#pragma once
// The error of a service answer that could not be used: its status was 300 or higher, or its
// body did not decode. It travels as the typed payload of util::Error, so callers recognise
// it with err.as<GenericOpenAPIError>().
#include <optional>
#include <string>

#include "client/model_error_result.hpp"

namespace client {

struct GenericOpenAPIError {
    std::string body;                  // the raw answer body
    std::string error;                 // the status line, or the decoding error's text
    std::optional<ErrorResult> model;  // the decoded error record, when the body held one

    const std::string& Error() const { return error; }
    const std::string& Body() const { return body; }
    const std::optional<ErrorResult>& Model() const { return model; }
};

}  // namespace client
