#pragma once
// A metadata file whose text is made at save from rows kept compactly (output/invoice_rows.hpp),
// a piece at a time, and written through the file's one writer; an invoice that the text cannot
// hold is found as it comes and reported by save, before any file is made. A format of this
// kind gives only its Form:
//   Form::Text          renders invoices: add(invoice) -> util::Status, finish(), pending(), clear()
//   Form::writable      util::Status (const Invoice&): whether the text can hold the invoice
//   Form::kRenderStep   the step its rendering errors are named after ("marshal JSON")
//   Form::kMode         the bits of a new file, before the umask
#include <cstddef>
#include <string>

#include "output/invoice_rows.hpp"
#include "output/metadata.hpp"
#include "output/metadata_files.hpp"
#include "util/error.hpp"
#include "util/file.hpp"

namespace output {

template <class Form>
class PiecedFile final : public MetadataFile {
public:
    void add(const Invoice& invoice) override {
        if (!error_) return;
        error_ = Form::writable(invoice);
        rows_.add(invoice);
    }

    util::Status save(const std::string& path) override {
        if (!error_) return util::failure(Form::kRenderStep, error_.error());
        auto out = util::WholeFileWriter::open(path, Form::kMode);
        if (!out) return util::failure("write file", out.error());
        if (auto written = writeAll(*out); !written) return written;
        if (auto moved = out->commit(); !moved) return util::failure("write file", moved.error());
        return {};
    }

private:
    // Pieces of about this size go to the file.
    static constexpr std::size_t kPieceSize = std::size_t{256} << 10;

    util::Status writeAll(util::WholeFileWriter& out) const {
        typename Form::Text text;
        InvoiceRows::Reader rows(rows_);
        while (const Invoice* invoice = rows.next()) {
            if (auto st = text.add(*invoice); !st) return util::failure(Form::kRenderStep, st.error());
            if (text.pending().size() < kPieceSize) continue;
            if (auto st = out.write(text.pending()); !st) return util::failure("write file", st.error());
            text.clear();
        }
        text.finish();
        if (auto st = out.write(text.pending()); !st) return util::failure("write file", st.error());
        return {};
    }

    InvoiceRows rows_;
    util::Status error_;
};

}  // namespace output
