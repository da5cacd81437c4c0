/*
 * Both entry points gather keys through one helper that adds nothing for bytes without a duplicate
 * key, so an empty list is a normal answer and no error.
 */
#include "cli/jobs/invoice_keys.hpp"

#include "invoice/duplicate_key.hpp"
#include "invoice/rules.hpp"
#include "output/unzip.hpp"

namespace cli {

namespace {

void addKey(std::vector<journal::InvoiceKey>& keys, std::string_view bytes) {
    if (auto key = invoice::duplicateKeyOf(bytes))
        keys.push_back({std::move(key->sellerNip), std::move(key->kind), std::move(key->number)});
}

}  // namespace

std::vector<journal::InvoiceKey> invoiceKeys(std::string_view bytes) {
    std::vector<journal::InvoiceKey> keys;
    addKey(keys, bytes);
    return keys;
}

std::vector<journal::InvoiceKey> batchKeys(const std::string& path) {
    std::vector<journal::InvoiceKey> keys;
    (void)output::readZipEntries(path, invoice::kMaxInvoiceWithAttachmentsBytes, [&keys](const output::ZipEntry& e) {
        // Only an entry marked whole has its bytes searched for a key.
        if (e.whole) addKey(keys, e.bytes);
    });
    return keys;
}

}  // namespace cli
