#pragma once
// KsefUpoVisualizeRequest: the body of the UPO rendering request; UpoData is the UPO file in Base64.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct KsefUpoVisualizeRequest {
    std::string UpoData;
    std::string OutputFormat;
    std::string OutputLanguage;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefUpoVisualizeRequest)
};

inline std::span<const record::Field<KsefUpoVisualizeRequest>> KsefUpoVisualizeRequest::Fields() {
    using namespace record;
    static constexpr record::Field<KsefUpoVisualizeRequest> kFields[] = {
        field<&KsefUpoVisualizeRequest::UpoData>("upoData", Required),
        field<&KsefUpoVisualizeRequest::OutputFormat>("outputFormat", Required),
        field<&KsefUpoVisualizeRequest::OutputLanguage>("outputLanguage", Required),
    };
    return kFields;
}

}  // namespace client
