#pragma once
// What a wire record's header needs: the generic tree of its unknown keys and the declarations
// of the operations every wire record offers. The record's .cpp file defines them with
// BRISVAL_RECORD_DEFINITIONS (record.hpp).
#include <span>
#include <string>
#include <string_view>

#include "record/field_table.hpp"
#include "record/json.hpp"
#include "util/error.hpp"

// Declares the field table and the three operations every wire record offers; they all go
// through the generic reader and writer (record.hpp).
#define BRISVAL_RECORD_OPERATIONS(Type)                                             \
    static std::span<const ::record::Field<Type>> Fields();                         \
    /* The record as the key-to-value object that is serialised. */                 \
    ::util::Result<::record::Json> ToMap() const;                                   \
    /* Compact JSON, keys in ascending byte order. */                               \
    ::util::Result<::std::string> MarshalJSON() const;                              \
    /* Fills the record from JSON text; on failure the record is left as it was. */ \
    ::util::Status UnmarshalJSON(::std::string_view text)
