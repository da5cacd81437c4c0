#include "cli/front/company_places.hpp"

#include <array>
#include <map>
#include <string_view>

#include <fmt/format.h>

#include "cli/front/scan.hpp"
#include "cli/jobs/invoice_download.hpp"
#include "cli/jobs/since_last.hpp"
#include "util/quote.hpp"

namespace cli {

namespace {

// The place a value of the switch names, keyed as the journal keys places.
std::string placeOf(std::string_view name, const std::string& value) {
    if (name == "--out-dir" || name == "--in-dir") return folderKey(value);
    Options options;
    options.outFile = value;
    return placeKey(options, journal::JobKind::downloadMetadata);
}

}  // namespace

util::Status separatePlaces(const std::vector<std::string>& args, std::span<const CommandRow> commands,
                            const std::vector<std::string>& names) {
    // A folder of invoices to send is one company's too: another's key never sends them.
    static constexpr std::array<std::string_view, 3> kOutputs{"--out-dir", "--out-file", "--in-dir"};
    for (const std::string_view output : kOutputs) {
        std::map<std::string, std::string> companyOf;  // place -> the first company that writes there
        for (const std::string& name : names) {
            const auto value = valueOf(argumentsFor(args, commands, name), commands, output);
            if (!value || value->empty()) continue;
            const auto [at, added] = companyOf.try_emplace(placeOf(output, *value), name);
            if (added) continue;
            return util::failure(fmt::format("{} {} is one place for {} and {}: put {{profile}} in it, which stands "
                                             "for each company's name",
                                             output, util::quote(valueOf(args, commands, output).value_or(*value)),
                                             at->second, name));
        }
    }
    return {};
}

}  // namespace cli
