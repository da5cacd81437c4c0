#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "record/json_tree.hpp"

namespace {

TEST(JsonTree, CompactSortsKeysAtEveryLevel) {
    auto v = record::Json::parse(R"({"b":1,"a":{"z":[1.5,true,null],"B":"x&y"},"A":[]})");
    EXPECT_EQ(record::writeJson(v).value(), R"({"A":[],"a":{"B":"x\u0026y","z":[1.5,true,null]},"b":1})");
}

TEST(JsonTree, IndentedKeepsInsertionOrder) {
    nlohmann::ordered_json v;
    v["z"] = nlohmann::ordered_json::array();
    v["a"] = {{"k", 1e21}};
    EXPECT_EQ(record::writeJson(v, {2}).value(), "{\n  \"z\": [],\n  \"a\": {\n    \"k\": 1e+21\n  }\n}");
}

// Indents wider than the writer's ready-made run of spaces, and a long string, take the
// writer's general path; the text is laid out the same.
TEST(JsonTree, DeepIndentsAndLongStringsKeepTheLayout) {
    nlohmann::ordered_json v;
    v["list"] = {1, {{"key", std::string(200, 'x')}, {"empty", nlohmann::ordered_json::array()}}};
    v["last"] = "y";
    for (const int indent : {2, 40}) {
        EXPECT_EQ(record::writeJson(v, {indent}).value(), v.dump(indent)) << indent;
    }
}

TEST(JsonTree, NonFiniteFails) {
    record::Json v = {{"x", std::numeric_limits<double>::infinity()}};
    EXPECT_FALSE(record::writeJson(v).has_value());
}

}  // namespace
