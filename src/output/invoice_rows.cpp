#include "output/invoice_rows.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace output {

namespace {

// Hands visit the same member of each record given, in one fixed order: the one list of what a
// row holds, which writing and reading a row both follow.
template <class Visit, class... Records>
void eachMember(Visit&& visit, Records&... r) {
    visit(r.IssueDate...);
    visit(r.PermanentStorageDate...);
    visit(r.InvoicingDate...);
    visit(r.AcquisitionDate...);
    visit(r.KsefNumber...);
    visit(r.InvoiceNumber...);
    visit(r.Seller.Nip...);
    visit(r.Seller.Name...);
    visit(r.Buyer.Identifier.Type...);
    visit(r.Buyer.Identifier.Value...);
    visit(r.Buyer.Name...);
    visit(r.NetAmount...);
    visit(r.GrossAmount...);
    visit(r.VatAmount...);
    visit(r.Currency...);
    visit(r.InvoicingMode...);
    visit(r.InvoiceType...);
    visit(r.FormCode.SystemCode...);
    visit(r.FormCode.SchemaVersion...);
    visit(r.FormCode.Value...);
    visit(r.IsSelfInvoicing...);
    visit(r.HasAttachment...);
    visit(r.InvoiceHash...);
    visit(r.ThirdSubjects...);
}

constexpr std::size_t kVarintRoom = 10;

char* putVarint(char* p, std::size_t v) {
    while (v >= 0x80) {
        *p++ = static_cast<char>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<char>(v);
    return p;
}

const char* getVarint(const char* p, std::size_t& v) {
    v = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        v |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (byte < 0x80) return p;
    }
}

char* putBytes(char* p, const void* bytes, std::size_t n) {
    std::memcpy(p, bytes, n);
    return p + n;
}

// The length of the start that a and b share, compared a word at a time.
std::size_t sharedStart(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    if (i < n && n >= 8) {
        // The last word, overlapping the one before: its bytes before i are equal.
        std::uint64_t x, y;
        std::memcpy(&x, a.data() + n - 8, 8);
        std::memcpy(&y, b.data() + n - 8, 8);
        if constexpr (std::endian::native == std::endian::little) {
            return x == y ? n : n - 8 + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

// The most bytes a row may take.
struct RowRoom {
    std::size_t bytes = 0;
    void operator()(const std::string& text, const std::string&) { bytes += 2 * kVarintRoom + text.size(); }
    void operator()(const double&, const double&) { bytes += sizeof(double); }
    void operator()(const bool&, const bool&) { bytes += 1; }
    void operator()(const std::vector<ThirdSubjects>& list, const std::vector<ThirdSubjects>&) {
        bytes += kVarintRoom;
        for (const ThirdSubjects& s : list)
            bytes += 3 * kVarintRoom + s.Identifier.Type.size() + s.Identifier.Value.size() + s.Name.size() +
                     sizeof(std::int32_t);
    }
};

// Writes a row at p and makes the last row's texts those of this one.
struct RowWriter {
    char* p;
    // A text as the last row's is the one byte 0; another is the length it shares with it,
    // plus one, then the length and the bytes of the rest.
    void operator()(const std::string& text, std::string& last) {
        const std::size_t shared = sharedStart(text, last);
        if (shared == text.size() && shared == last.size()) {
            *p++ = 0;
            return;
        }
        const std::size_t rest = text.size() - shared;
        p = putVarint(putVarint(p, shared + 1), rest);
        p = putBytes(p, text.data() + shared, rest);
        last.resize(shared);
        last.append(text.data() + shared, rest);
    }
    void operator()(const double& v, double&) { p = putBytes(p, &v, sizeof v); }
    void operator()(const bool& v, bool&) { *p++ = v ? 1 : 0; }
    void plain(const std::string& text) {
        p = putVarint(p, text.size());
        p = putBytes(p, text.data(), text.size());
    }
    // A list, rare in a download, is kept whole.
    void operator()(const std::vector<ThirdSubjects>& list, std::vector<ThirdSubjects>&) {
        p = putVarint(p, list.size());
        for (const ThirdSubjects& s : list) {
            plain(s.Identifier.Type);
            plain(s.Identifier.Value);
            plain(s.Name);
            p = putBytes(p, &s.Role, sizeof s.Role);
        }
    }
};

// Reads a row at p into the record that holds the row before it.
struct RowReader {
    const char* p;
    void operator()(std::string& text) {
        if (*p == 0) {
            ++p;
            return;
        }
        std::size_t shared = 0, rest = 0;
        p = getVarint(getVarint(p, shared), rest);
        text.resize(shared - 1);
        text.append(p, rest);
        p += rest;
    }
    void operator()(double& v) {
        std::memcpy(&v, p, sizeof v);
        p += sizeof v;
    }
    void operator()(bool& v) { v = *p++ != 0; }
    void plain(std::string& text) {
        std::size_t n = 0;
        p = getVarint(p, n);
        text.assign(p, n);
        p += n;
    }
    void operator()(std::vector<ThirdSubjects>& list) {
        std::size_t n = 0;
        p = getVarint(p, n);
        list.resize(n);
        for (ThirdSubjects& s : list) {
            plain(s.Identifier.Type);
            plain(s.Identifier.Value);
            plain(s.Name);
            std::memcpy(&s.Role, p, sizeof s.Role);
            p += sizeof s.Role;
        }
    }
};

}  // namespace

// (Each row's members are written and read in one function: flatten keeps the calls of the
// visitors inline.)
[[gnu::flatten]] void InvoiceRows::add(const Invoice& invoice) {
    RowRoom room;
    eachMember(room, invoice, last_);
    std::string& piece = bytes_.back();
    const std::size_t size = piece.size();
    // Grown here, by doubling, so that resize_and_overwrite never allocates itself.
    if (size + room.bytes > piece.capacity()) piece.reserve(std::max(size + room.bytes, 2 * piece.capacity()));
    piece.resize_and_overwrite(size + room.bytes, [&](char* base, std::size_t) {
        RowWriter writer{base + size};
        eachMember(writer, invoice, last_);
        return static_cast<std::size_t>(writer.p - base);
    });
    ++count_;
}

[[gnu::flatten]] const Invoice* InvoiceRows::Reader::next() {
    while (piece_ < pieces_.size() && at_ == pieces_[piece_].size()) {
        ++piece_;
        at_ = 0;
    }
    if (piece_ == pieces_.size()) return nullptr;
    const std::string_view piece = pieces_[piece_];
    RowReader reader{piece.data() + at_};
    eachMember(reader, invoice_);
    at_ = static_cast<std::size_t>(reader.p - piece.data());
    return &invoice_;
}

}  // namespace output
