/*
 * Validates a JSON report by running an inline Python script in a child interpreter and folding
 * its exit status and output into one string, empty when the report is valid.
 */
#include "testkit/report_schema.hpp"

#include "testkit/process.hpp"

namespace testkit {

namespace {

// Debian's own interpreter: the first python3 on a developer's PATH may lack Debian's packages.
constexpr const char* kPython = "/usr/bin/python3";

// A malformed schema raises in check_schema, so it ends as a traceback on standard error and is
// not mistaken for problems of the report.
constexpr const char* kCheck = R"(import json, sys
import jsonschema
with open(sys.argv[1], encoding="utf-8") as f:
    schema = json.load(f)
jsonschema.Draft202012Validator.check_schema(schema)
with open(sys.argv[2], encoding="utf-8") as f:
    report = json.load(f)
problems = sorted(jsonschema.Draft202012Validator(schema).iter_errors(report), key=lambda e: list(e.absolute_path))
for e in problems:
    print("/".join(str(p) for p in e.absolute_path) + ": " + e.message)
sys.exit(1 if problems else 0)
)";

}  // namespace

std::string reportSchemaProblems(const std::string& path) {
    const ProcessResult r =
        runProcess({kPython, "-c", kCheck, std::string(BRISVAL_SOURCE_DIR) + "/docs/report.schema.json", path});
    if (r.status == 0) return {};
    if (r.status < 0) return "the validator did not start: " + std::string(kPython);
    // Problems arrive in out, tracebacks in err; a child ended silently by signal 9 gives "the
    // validator ended with 137".
    return r.out + r.err +
           (r.out.empty() && r.err.empty() ? "the validator ended with " + std::to_string(r.status) : "");
}

}  // namespace testkit
