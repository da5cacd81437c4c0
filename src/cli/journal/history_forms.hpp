#pragma once
// The three forms of the history of jobs: lines for the console, a CSV file and a JSON file.
#include <span>
#include <string>

#include "cli/journal/job.hpp"
#include "output/csv_variant.hpp"
#include "util/error.hpp"
#include "util/json_writer.hpp"

namespace cli {

// One line per job, at most 80 columns: start time (to the minute), command, the first eight
// digits of the id, outcome, then the KSeF number (an invoice accepted), the count of
// invoices (a batch) or of saved files (a download), the profile in brackets and the input
// file's name. A line too long loses the least useful field first (the KSeF number, then the
// file's name, then the profile), cut with "…" or, when too little of it would stay, dropped.
std::string historyLines(std::span<const journal::Job> jobs);
// A header and one record per job with every field; the variant's separator, line ends and
// byte-order mark, as the metadata files have them.
util::Result<std::string> historyCsv(std::span<const journal::Job> jobs, const output::CsvVariant& variant);
// An array with one object per job and its invoices, indented by two spaces.
util::Result<std::string> historyJson(std::span<const journal::Job> jobs);
// One job's object of that array (the run's report lists the jobs of a history so too).
void writeJobJson(util::JsonWriter& w, const journal::Job& job);

}  // namespace cli
