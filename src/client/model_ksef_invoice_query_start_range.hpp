#pragma once
// KsefInvoiceQueryStartRange: a time range of the download and metadata requests.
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

struct KsefInvoiceQueryStartRange {
    util::Timestamp From;
    util::Timestamp To;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceQueryStartRange)
};

inline std::span<const record::Field<KsefInvoiceQueryStartRange>> KsefInvoiceQueryStartRange::Fields() {
    using namespace record;
    static constexpr record::Field<KsefInvoiceQueryStartRange> kFields[] = {
        field<&KsefInvoiceQueryStartRange::From>("from", Required),
        field<&KsefInvoiceQueryStartRange::To>("to", Required),
    };
    return kFields;
}

}  // namespace client
