// The report's key rows against docs/report.schema.json: every object the report writes has
// the keys its schema names, each once, and every key its schema requires.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/jobs/run_report.hpp"
#include "cli/journal/job.hpp"
#include "util/file.hpp"

namespace cli {
namespace {

using nlohmann::json;

json schema() {
    auto text = util::readFile(BRISVAL_SOURCE_DIR "/docs/report.schema.json");
    EXPECT_TRUE(text) << text.error().message();
    return text ? json::parse(*text) : json::object();
}

// The schema of the object under key: the document's own for "", a list's items, or the object
// of a value that may be null.
const json& objectSchema(const json& document, const std::string& key) {
    if (key.empty()) return document;
    const json& value = document.at("properties").at(key);
    if (value.contains("items")) return value.at("items");
    for (const json& choice : value.at("oneOf"))
        if (choice.value("type", "") == "object") return choice;
    ADD_FAILURE() << key << ": no object in the schema";
    return value;
}

std::set<std::string> set(const std::vector<std::string_view>& names) { return {names.begin(), names.end()}; }

TEST(ReportKeys, EachObjectHasTheKeysOfItsSchema) {
    const json document = schema();
    for (const std::string object :
         {"", "error", "job", "serviceJobs", "invoices", "files", "retries", "companies", "range"}) {
        SCOPED_TRACE("object '" + object + "'");
        const auto rows = reportKeysOf(object);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(set(rows).size(), rows.size()) << "a key written twice";
        const json& shape = objectSchema(document, object);
        std::set<std::string> named;
        for (const auto& [key, value] : shape.at("properties").items()) named.insert(key);
        EXPECT_EQ(set(rows), named);
        EXPECT_EQ(shape.value("additionalProperties", true), false);
        for (const json& required : shape.value("required", json::array()))
            EXPECT_TRUE(set(rows).contains(required.get<std::string>())) << required;
    }
}

// The objects of jobs are the history's: the keys the schema requires of them are its columns'.
TEST(ReportKeys, TheJobsListedHaveTheKeysTheSchemaRequires) {
    std::set<std::string> keys;
    for (const journal::JobColumn& c : journal::kJobColumns)
        if (!c.json.empty()) keys.emplace(c.json);
    const json document = schema();
    const json& items = document.at("properties").at("jobs").at("items");
    ASSERT_FALSE(items.at("required").empty());
    for (const json& required : items.at("required"))
        EXPECT_TRUE(keys.contains(required.get<std::string>())) << required;
    EXPECT_TRUE(reportKeysOf("jobs").empty()) << "the jobs are written by the history's own rows";
}

TEST(ReportKeys, AnObjectTheReportDoesNotWriteHasNoKeys) { EXPECT_TRUE(reportKeysOf("nothing").empty()); }

}  // namespace
}  // namespace cli
