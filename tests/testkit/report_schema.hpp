#pragma once
// Checks a run's report (--report FILE) against the schema that ships with the program,
// docs/report.schema.json, with Debian's python3-jsonschema.
#include <string>

namespace testkit {

// What the validator finds wrong with the JSON file at path, one problem a line ("<where>:
// <what>"), or a line saying why it could not check; empty when the file is a valid report.
std::string reportSchemaProblems(const std::string& path);

}  // namespace testkit
