#pragma once
// KsefUpoVisualizeRequest: the body of the UPO rendering request; UpoData is the UPO file in Base64.
#include <string>

#include "record/wire_record.hpp"

namespace client {

struct KsefUpoVisualizeRequest {
    std::string UpoData;
    std::string OutputFormat;
    std::string OutputLanguage;
    record::Json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefUpoVisualizeRequest);
};

}  // namespace client
