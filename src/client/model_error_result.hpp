#pragma once
// ErrorResult: the body of every answer with an unsuccessful status.
#include "client/model_error.hpp"
#include "record/wire_record.hpp"

namespace client {

struct ErrorResult {
    client::Error Error;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(ErrorResult);
};

}  // namespace client
