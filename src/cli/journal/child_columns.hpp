#pragma once
// The columns of the job's child tables: an upload's invoices (job_invoice) and a download's
// saved files (saved_file). Each row names a column and the member that it holds; the statements
// that write and read a child are made from these rows, as the job's are from its own. A new
// column is a row here and a step of the schema that adds it.
#include <string_view>
#include <tuple>

#include "cli/journal/job.hpp"

namespace cli::journal {

template <class Row, class Member>
struct ChildColumn {
    std::string_view column;
    Member Row::*member;
};

// After job_id and ordinal, which the journal gives each invoice.
inline constexpr auto kInvoiceColumns =
    std::make_tuple(ChildColumn{"status_code", &InvoiceStatus::statusCode},
                    ChildColumn{"status_description", &InvoiceStatus::statusDescription},
                    ChildColumn{"status_details", &InvoiceStatus::statusDetails},
                    ChildColumn{"invoice_number", &InvoiceStatus::invoiceNumber},
                    ChildColumn{"ksef_number", &InvoiceStatus::ksefNumber},
                    ChildColumn{"acquisition_date", &InvoiceStatus::acquisitionDate});

// After job_id, and before saved_at, which the journal gives each file.
inline constexpr auto kSavedFileColumns =
    std::make_tuple(ChildColumn{"ksef_number", &SavedFile::ksefNumber}, ChildColumn{"folder", &SavedFile::folder},
                    ChildColumn{"file_name", &SavedFile::fileName}, ChildColumn{"format", &SavedFile::format},
                    ChildColumn{"size", &SavedFile::size}, ChildColumn{"sha256", &SavedFile::sha256},
                    ChildColumn{"lang", &SavedFile::lang});

// The names of a table's columns, in its order.
template <class... Columns>
constexpr auto columnNames(const std::tuple<Columns...>& columns) {
    return std::apply([](const auto&... c) { return std::to_array<std::string_view>({c.column...}); }, columns);
}

}  // namespace cli::journal
