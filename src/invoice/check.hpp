#pragma once
// Whether KSeF would take an invoice file, as far as this machine can tell: the rules of
// invoice/rules.hpp applied to its bytes. Pure: the bytes and today's date in, the problems out.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "invoice/rules.hpp"
#include "util/timestamp.hpp"

namespace invoice {

// Line and column from 1; a column counts characters (UTF-8 sequences, an invalid byte as one).
struct Position {
    int line = 1;
    int column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

struct Problem {
    Rule rule;
    Position at;
    std::string text;
};

// How KSeF receives the invoice: an invoice with attachments travels only in a batch.
enum class Place { alone, inBatch };

// The fields of KSeF's duplicate key, as the file gives them (empty when missing).
struct KeyFields {
    std::string sellerNip;
    std::string kind;    // Fa/RodzajFaktury
    std::string number;  // Fa/P_2
    Position numberAt;
};

struct Checked {
    std::vector<Problem> problems;  // in the order of the rule table, then of the file
    KeyFields key;
};

// today: the local date. A rule about the bytes (byte-order mark, UTF-8, discouraged
// characters) is told once, where the file first breaks it; the content is checked only in a
// well-formed file whose root is FA(3)'s Faktura.
Checked checkInvoice(std::string_view bytes, const util::CivilTime& today, Place place);

// Where a byte offset of bytes lies.
Position positionAt(std::string_view bytes, std::size_t offset);

}  // namespace invoice
