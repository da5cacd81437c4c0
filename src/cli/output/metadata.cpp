/*
 * Converts invoice metadata to indented JSON text and back. Both directions are driven by the
 * Fields tables, which pair each JSON key with a member: emit and readValue choose by type at
 * compile time and call themselves for lists and nested records. Writing appends straight to one
 * string, while reading first parses the whole text into a tree and then copies values out of it.
 * Errors travel up as a Status, and the public functions then return no partial result.
 */
#include "cli/output/metadata.hpp"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>
#include <type_traits>

#include "util/json_text.hpp"

namespace cli::output {

namespace {

// One row of a record's field table: the JSON key and the member it maps to.
template <class Record, class T>
struct Field {
    std::string_view key;
    T Record::*member;
};

// Has no general definition, so using a record type without a table fails to compile. A member
// missing from its table is neither written nor read.
template <class Record>
struct Fields;

template <>
struct Fields<Identifier> {
    static constexpr auto table = std::tuple{
        Field{"type", &Identifier::Type},
        Field{"value", &Identifier::Value},
    };
};

template <>
struct Fields<Seller> {
    static constexpr auto table = std::tuple{
        Field{"nip", &Seller::Nip},
        Field{"name", &Seller::Name},
    };
};

template <>
struct Fields<Buyer> {
    static constexpr auto table = std::tuple{
        Field{"identifier", &Buyer::Identifier},
        Field{"name", &Buyer::Name},
    };
};

template <>
struct Fields<FormCode> {
    static constexpr auto table = std::tuple{
        Field{"systemCode", &FormCode::SystemCode},
        Field{"schemaVersion", &FormCode::SchemaVersion},
        Field{"value", &FormCode::Value},
    };
};

template <>
struct Fields<ThirdSubjects> {
    static constexpr auto table = std::tuple{
        Field{"identifier", &ThirdSubjects::Identifier},
        Field{"name", &ThirdSubjects::Name},
        Field{"role", &ThirdSubjects::Role},
    };
};

template <>
struct Fields<Invoice> {
    // The order of the rows is the order of the keys in the written text; reading looks keys up by
    // name, so there it has no effect.
    static constexpr auto table = std::tuple{
        Field{"issueDate", &Invoice::IssueDate},
        Field{"permanentStorageDate", &Invoice::PermanentStorageDate},
        Field{"invoicingDate", &Invoice::InvoicingDate},
        Field{"acquisitionDate", &Invoice::AcquisitionDate},
        Field{"ksefNumber", &Invoice::KsefNumber},
        Field{"invoiceNumber", &Invoice::InvoiceNumber},
        Field{"seller", &Invoice::Seller},
        Field{"buyer", &Invoice::Buyer},
        Field{"netAmount", &Invoice::NetAmount},
        Field{"grossAmount", &Invoice::GrossAmount},
        Field{"vatAmount", &Invoice::VatAmount},
        Field{"currency", &Invoice::Currency},
        Field{"invoicingMode", &Invoice::InvoicingMode},
        Field{"invoiceType", &Invoice::InvoiceType},
        Field{"formCode", &Invoice::FormCode},
        Field{"isSelfInvoicing", &Invoice::IsSelfInvoicing},
        Field{"hasAttachment", &Invoice::HasAttachment},
        Field{"invoiceHash", &Invoice::InvoiceHash},
        Field{"thirdSubjects", &Invoice::ThirdSubjects},
    };
};

template <>
struct Fields<Metadata> {
    static constexpr auto table = std::tuple{
        Field{"invoices", &Metadata::Invoices},
    };
};

// Calls visit for each row of the table in order. The walk cannot be stopped early, so visitors
// that can fail keep a status and do nothing once it holds an error.
template <class Record, class Visit>
void forEachField(Visit&& visit) {
    std::apply([&](const auto&... field) { (visit(field), ...); }, Fields<Record>::table);
}

template <class T>
struct IsVector : std::false_type {};
// Lets emit and readValue tell lists from records; a type that is neither a list nor one of their
// scalars is taken as a record and needs a Fields table.
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// ---- writing ----

// The indented form written straight into one text: two spaces per level, each key and
// element on a line of its own, [] for an empty list. It follows util::writeJson's layout
// and uses its escapes and number forms, but builds no tree, so a download of many
// invoices needs only the text itself in memory.
constexpr int kIndent = 2;

void newline(std::string& out, int depth) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(depth * kIndent), ' ');
}

// Appends value to out; depth is the level of the line on which it starts. A list at depth 1 puts
// its elements at depth 2, four spaces in, and its closing bracket back at two spaces. On failure
// out keeps what was appended so far, so the caller has to discard it.
template <class T>
util::Status emit(std::string& out, const T& value, int depth) {
    if constexpr (std::is_same_v<T, std::string>) {
        util::appendJsonString(out, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room.
        char buf[16];
        out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    } else if constexpr (std::is_same_v<T, double>) {
        auto text = util::formatJsonDouble(value);
        if (!text) return std::unexpected(text.error());
        out += *text;
    } else if constexpr (IsVector<T>::value) {
        out.push_back('[');
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out.push_back(',');
            newline(out, depth + 1);
            if (auto st = emit(out, value[i], depth + 1); !st) return st;
        }
        // An empty list skips this line break and so stays [] on one line.
        if (!value.empty()) newline(out, depth);
        out.push_back(']');
    } else {
        out.push_back('{');
        bool first = true;
        util::Status status;
        forEachField<T>([&](const auto& field) {
            if (!status) return;
            if (!first) out.push_back(',');
            // Cleared at the first field, so commas come only between fields and never after the
            // last.
            first = false;
            newline(out, depth + 1);
            util::appendJsonString(out, field.key);
            out += ": ";
            status = emit(out, value.*field.member, depth + 1);
        });
        if (!status) return status;
        if (!first) newline(out, depth);
        out.push_back('}');
    }
    return {};
}

// ---- reading ----

std::string kindOf(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::string: return "string";
        case nlohmann::json::value_t::boolean: return "bool";
        case nlohmann::json::value_t::array: return "array";
        case nlohmann::json::value_t::object: return "object";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        // The number itself goes into the message, which shows a value that is out of range and
        // not just of the wrong kind.
        case nlohmann::json::value_t::number_float: return "number " + j.dump();
        default: return j.type_name();
    }
}

template <class T>
std::string_view typeName() {
    if constexpr (std::is_same_v<T, std::string>) return "string";
    else if constexpr (std::is_same_v<T, double>) return "float64";
    else if constexpr (std::is_same_v<T, std::int32_t>) return "int32";
    else if constexpr (std::is_same_v<T, bool>) return "bool";
    else if constexpr (IsVector<T>::value) return "list";
    else return "object";
}

template <class T>
util::Status typeError(const nlohmann::json& j, const std::string& path) {
    // For {"invoices": 5} this reads: json: cannot unmarshal number 5 into field invoices of type
    // list. The top level has an empty path and is called metadata.
    return util::failure("json: cannot unmarshal " + kindOf(j) + " into field " + (path.empty() ? "metadata" : path) + " of type " +
                         std::string(typeName<T>()));
}

// Copies j into out after checking its kind, without converting between strings, numbers and
// booleans. path only serves the error text. On failure out may be partly filled.
template <class T>
util::Status readValue(const nlohmann::json& j, T& out, const std::string& path) {
    // A null counts as an absent value: out keeps what it had, which for a fresh record is its
    // default.
    if (j.is_null()) return {};
    if constexpr (std::is_same_v<T, std::string>) {
        if (!j.is_string()) return typeError<T>(j, path);
        out = j.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) return typeError<T>(j, path);
        out = j.get<bool>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!j.is_number()) return typeError<T>(j, path);
        out = j.get<double>();
    } else if constexpr (std::is_same_v<T, std::int32_t>) {
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        // The unsigned test has to come first, because is_number_integer is also true for unsigned
        // values. The parser stores 3000000000 as unsigned, and it fails here against 2147483647;
        // -5 takes the signed branch. A number written as 1.0 is a float and is refused.
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(hi)) return typeError<T>(j, path);
            out = static_cast<std::int32_t>(v);
        } else if (j.is_number_integer()) {
            const auto v = j.get<std::int64_t>();
            if (v < lo || v > hi) return typeError<T>(j, path);
            out = static_cast<std::int32_t>(v);
        } else {
            return typeError<T>(j, path);
        }
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) return typeError<T>(j, path);
        // Every element starts from its default, so a null in the array still takes its place in
        // the list.
        out.assign(j.size(), typename T::value_type{});
        for (std::size_t i = 0; i < j.size(); ++i)
            if (auto st = readValue(j[i], out[i], path + "[" + std::to_string(i) + "]"); !st) return st;
    } else {
        if (!j.is_object()) return typeError<T>(j, path);
        util::Status status;
        forEachField<T>([&](const auto& field) {
            if (!status) return;
            const auto it = j.find(field.key);
            // A missing key is no error and leaves the member as it was. Keys in the text that no
            // table names are never looked at.
            if (it == j.end()) return;
            const std::string key(field.key);
            // The path grows with each level, so a bad name in the third invoice's seller is
            // reported as invoices[2].seller.name.
            status = readValue(*it, out.*field.member, path.empty() ? key : path + "." + key);
        });
        return status;
    }
    return {};
}

}  // namespace

util::Result<std::string> metadataToJson(const Metadata& metadata) { return metadataToJson(metadata.Invoices); }

util::Result<std::string> metadataToJson(const std::vector<Invoice>& invoices) {
    // Roughly what one invoice takes, so that the text is seldom moved while it grows.
    constexpr std::size_t kBytesPerInvoice = 1200;
    std::string out;
    // For 100 invoices this reserves 120064 bytes; a longer text still grows as needed.
    out.reserve(64 + invoices.size() * kBytesPerInvoice);
    out.push_back('{');
    newline(out, 1);
    // The outer object is written by hand so that a bare list needs no copy into a Metadata. It
    // takes only the first row of that table, so a row added there would be read but not written
    // until this function is extended.
    util::appendJsonString(out, std::get<0>(Fields<Metadata>::table).key);
    out += ": ";
    // Depth 1 because the list starts on the line of its key, one level inside the outer object.
    if (auto st = emit(out, invoices, 1); !st) return std::unexpected(st.error());
    newline(out, 0);
    out.push_back('}');
    return out;
}

util::Result<Metadata> metadataFromJson(std::string_view text) {
    nlohmann::json tree;
    // The parser reports malformed text by throwing; it is turned into an error value here, so
    // callers need not catch it.
    try {
        tree = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return util::failure(e.what());
    }
    Metadata metadata;
    // A text of just null passes and gives a default Metadata, while an array at the top level is
    // refused.
    if (auto st = readValue(tree, metadata, ""); !st) return std::unexpected(st.error());
    return metadata;
}

}  // namespace cli::output
