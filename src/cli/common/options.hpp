#pragma once
// The parsed command line: one record per run, filled by the argument scan and handed to the
// one command handler that runs.
#include <chrono>
#include <cstdint>
#include <string>

#include "util/timestamp.hpp"

namespace cli {

enum class Command {
    help,
    version,
    uploadInvoice,
    uploadBatch,
    downloadMetadata,
    downloadInvoices,
    invoiceVisualize,
    upoVisualize,
};

struct Options {
    Command command = Command::help;
    std::string env = "prod";
    std::string keyId;
    std::string key;
    std::string proxy;       // empty: direct connection (or the environment's proxy settings)
    std::string ksefNumber;
    util::Timestamp rangeFrom;  // zero time: not given; else the day at 00:00:00 local time
    util::Timestamp rangeTo;    // zero time: not given; else the day at 23:59:59 local time
    std::string subjectType = "Subject2";
    std::string format = "xml";
    std::string lang = "pl";
    std::string fileName = "ksefnum";
    std::string inFile;
    std::string outFile;
    std::string outDir;
    bool csvBom = true;
    bool csvUseCrlf = true;
    char32_t csvSeparator = U';';
    char32_t csvDecimalSeparator = U',';
    std::int64_t pollAttempts = 60;
    std::chrono::nanoseconds pollInterval = std::chrono::seconds(10);
};

}  // namespace cli
