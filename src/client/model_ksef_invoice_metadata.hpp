#pragma once
// KsefInvoiceMetadata: the metadata of one invoice; IssueDate is kept exactly as sent.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "client/model_ksef_contractor.hpp"
#include "client/record.hpp"
#include "util/timestamp.hpp"

namespace client {

struct KsefInvoiceMetadata {
    std::string InvoiceType;
    std::string InvoiceNumber;
    std::string KsefNumber;
    std::string IssueDate;
    client::KsefContractor Seller;
    client::KsefContractor Buyer;
    std::string Currency;
    double NetAmount = 0;
    double VatAmount = 0;
    double GrossAmount = 0;
    util::Timestamp AcquisitionDate;
    util::Timestamp PermanentStorageDate;
    std::string InvoicingMode;
    nlohmann::json AdditionalProperties = nullptr;  // the keys the record does not know; null while there are none

    BRISVAL_RECORD_OPERATIONS(KsefInvoiceMetadata)
};

inline std::span<const record::Field<KsefInvoiceMetadata>> KsefInvoiceMetadata::Fields() {
    using namespace record;
    static constexpr record::Field<KsefInvoiceMetadata> kFields[] = {
        field<&KsefInvoiceMetadata::InvoiceType>("invoiceType", Required),
        field<&KsefInvoiceMetadata::InvoiceNumber>("invoiceNumber", Required),
        field<&KsefInvoiceMetadata::KsefNumber>("ksefNumber", Required),
        field<&KsefInvoiceMetadata::IssueDate>("issueDate", Required),
        field<&KsefInvoiceMetadata::Seller>("seller", Required),
        field<&KsefInvoiceMetadata::Buyer>("buyer", Required),
        field<&KsefInvoiceMetadata::Currency>("currency", Required),
        field<&KsefInvoiceMetadata::NetAmount>("netAmount", Required),
        field<&KsefInvoiceMetadata::VatAmount>("vatAmount", Required),
        field<&KsefInvoiceMetadata::GrossAmount>("grossAmount", Required),
        field<&KsefInvoiceMetadata::AcquisitionDate>("acquisitionDate", Required),
        field<&KsefInvoiceMetadata::PermanentStorageDate>("permanentStorageDate", Required),
        field<&KsefInvoiceMetadata::InvoicingMode>("invoicingMode", Required),
    };
    return kFields;
}

}  // namespace client
