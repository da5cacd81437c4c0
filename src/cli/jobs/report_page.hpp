#pragma once
// The report of a run as one page for people (--report FILE.html): the same document as the
// JSON report, shown. Failures come first with their error lines, then per company what was
// new (invoice number, seller, amount, a link to its file), what was saved already, and the
// totals. The page is whole in itself: no script, no style sheet, font or image from
// elsewhere (its own policy forbids them), and it prints as it shows.
#include <string>
#include <string_view>

#include "record/json.hpp"

namespace cli {

// Whether a report file is the page: its name ends in ".html" (in any letter case).
bool isReportPage(std::string_view file);

// The page of a report document. pageFolder is the absolute folder the page goes in: the
// links to saved files are relative to it (a file on another volume is named, not linked).
std::string reportPage(const record::OrderedJson& report, const std::string& pageFolder);

}  // namespace cli
