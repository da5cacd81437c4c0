#pragma once
// The names a record's header needs for its field table: the table itself is defined in the
// record's .cpp file, which includes record.hpp.
namespace record {

template <class R>
struct Field;
struct Place;

}  // namespace record
