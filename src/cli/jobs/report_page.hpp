#pragma once
// The report of a run as one page for people (--report FILE.html): the same document as the
// JSON report, shown. Failures come first with their error lines, then the totals, then per
// company the range it fetched and what was new (issue date, invoice number, seller, amount, a
// link to its file) in the order of issue, or that nothing was, and what was saved already. The page is whole in itself: no script, no style sheet, font or image from
// elsewhere (its own policy forbids them), and it prints as it shows.
#include <string>
#include <string_view>

#include "record/json.hpp"
#include "util/paths.hpp"

namespace cli {

// Whether a report file is the page: its name ends in ".html" (in any letter case).
bool isReportPage(std::string_view file);

// The page of a report document. pageFolder is the absolute folder the page goes in: the
// links to saved files are relative to it (a file on another volume by its file: address).
std::string reportPage(const record::OrderedJson& report, const std::string& pageFolder);

// The address of file (absolute and clean) from a page in pageFolder (absolute and clean):
// the way to it relative to the folder, or, when they lie on different volumes, its absolute
// file: address. Every part is escaped, so that no name becomes a scheme, query or fragment.
std::string fileAddress(const std::string& file, const std::string& pageFolder, util::PathRules rules);

}  // namespace cli
