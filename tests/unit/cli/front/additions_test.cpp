// --help-more: every command and switch that the usage text does not list, from the tables, and
// the README's lists of them in step with the tables.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "cli/front/command_table.hpp"
#include "cli/front/scan.hpp"
#include "cli/front/usage.hpp"
#include "util/file.hpp"
#include "util/regex.hpp"

namespace cli {
namespace {

// The front answers --help-more itself (beside help and version), outside the command table.
constexpr std::string_view kFrontsOwn = "--help-more";

std::set<std::string> tableCommands() {
    std::set<std::string> names{std::string(kFrontsOwn)};
    for (const CommandRow& row : commandTable())
        if (!inUsageText(row.name)) names.insert(std::string(row.name));
    return names;
}

std::set<std::string> tableOptions() {
    std::set<std::string> names;
    for (const SwitchLine& s : optionSwitches())
        if (!inUsageText(s.name)) names.insert(std::string(s.name));
    return names;
}

// The switches in backquotes on the README's line that starts "- <list>: ".
std::set<std::string> readmeList(std::string_view list) {
    const auto readme = util::readFile(BRISVAL_SOURCE_DIR "/README.md");
    EXPECT_TRUE(readme.has_value());
    const std::string text = readme.value_or("");
    const std::string start = "\n- " + std::string(list) + ": ";
    const auto at = text.find(start);
    EXPECT_NE(at, std::string::npos) << list;
    if (at == std::string::npos) return {};
    const std::string line = text.substr(at + start.size(), text.find('\n', at + 1) - at - start.size());
    std::set<std::string> names;
    const std::regex quoted("`(--[a-z-]+)`");
    for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it) names.insert((*it)[1]);
    return names;
}

TEST(Additions, TheReadmeListsTheCommandsOfTheTable) { EXPECT_EQ(readmeList("commands"), tableCommands()); }

TEST(Additions, TheReadmeListsTheOptionsOfTheTable) { EXPECT_EQ(readmeList("options"), tableOptions()); }

TEST(Additions, TheUsageTextListsTheSpecifiedSwitchesOnly) {
    EXPECT_TRUE(inUsageText("--upload-invoice"));
    EXPECT_TRUE(inUsageText("--out-dir"));
    EXPECT_TRUE(inUsageText("--help"));
    EXPECT_FALSE(inUsageText("--history"));
    EXPECT_FALSE(inUsageText("--help-more"));
    EXPECT_TRUE(inUsageText("--key"));
    // Part of a switch's name is no switch.
    EXPECT_FALSE(inUsageText("--range"));
    EXPECT_FALSE(inUsageText("--check"));
}

TEST(Additions, EveryAdditionHasItsLine) {
    const std::string text = additionsText(commandTable());
    for (const auto& name : tableCommands()) {
        if (name == kFrontsOwn) continue;
        EXPECT_NE(text.find("  " + name + " "), std::string::npos) << name;
    }
    for (const auto& name : tableOptions()) EXPECT_NE(text.find("  " + name + " "), std::string::npos) << name;
    for (const CommandRow& row : commandTable()) {
        if (inUsageText(row.name)) continue;
        EXPECT_FALSE(row.description.empty()) << row.name;
    }
    for (const SwitchLine& s : optionSwitches()) {
        if (inUsageText(s.name)) continue;
        EXPECT_FALSE(s.description.empty()) << s.name;
    }
    // No switch of the usage text is repeated among the additions.
    EXPECT_EQ(text.find("  --upload-invoice "), std::string::npos);
    EXPECT_EQ(text.find("  --env "), std::string::npos);
}

TEST(Additions, TheLinesSayWhereACommandWorks) {
    const std::string text = additionsText(commandTable());
    const std::regex history("\n  --history +- [^\n]*\\(on this machine, nothing sent\\)\n");
    EXPECT_TRUE(std::regex_search(text, history)) << text;
}

}  // namespace
}  // namespace cli
