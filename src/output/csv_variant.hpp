#pragma once
// The two CSV forms of the metadata file and the history: what spreadsheet programs read
// (byte-order mark, ";" between fields, "," before decimals) and standard CSV ("," and ".",
// no mark); both end lines with CR LF.

namespace output {

struct CsvVariant {
    bool bom = true;
    bool crlf = true;
    char32_t separator = U';';
    char32_t decimalSeparator = U',';
};
inline constexpr CsvVariant kExcelCsv{true, true, U';', U','};
inline constexpr CsvVariant kStandardCsv{false, true, U',', U'.'};

}  // namespace output
