// What the journal costs a run: opening a journal of 1,000 jobs (a year of daily uploads),
// and opening it with the guard's look-up and the record of a new job, as an upload does, each
// commit on the disk before it returns.
//   bench_journal DIR [REPS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "cli/jobs/send_guard.hpp"
#include "cli/journal/journal.hpp"

namespace {

using cli::journal::Job;
using cli::journal::Journal;

Job jobNumber(int i) {
    Job job;
    job.id = "00000000-0000-4000-8000-";
    job.id += std::to_string(100000000000 + i);
    job.startedAt = "2026-01-01T10:00:00+01:00";
    job.startedUnix = 1'767'258'000 + i * 86'400LL;
    job.env = "prod";
    job.keyId = "key";
    job.inputPath = "C:\\ksef\\out\\FV_";
    *job.inputPath += std::to_string(i);
    *job.inputPath += ".xml";
    job.inputSize = 2075;
    job.inputSha256 = std::string(60, 'a');
    *job.inputSha256 += std::to_string(1000 + i);
    return job;
}

double medianMicros(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double timeMicros(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_journal DIR [REPS]\n");
        return 1;
    }
    const std::string path = std::string(argv[1]) + "/journal.sqlite3";
    const int reps = argc > 2 ? std::atoi(argv[2]) : 200;
    {
        auto journal = Journal::open(path);
        if (!journal) {
            std::fprintf(stderr, "%s\n", journal.error().message().c_str());
            return 2;
        }
        cli::journal::InvoiceStatus accepted;
        accepted.statusCode = 200;
        accepted.statusDescription = "Invoice accepted";
        for (int i = 0; i < 1000; ++i) {
            if (!journal->record(jobNumber(i)) || !journal->endUpload(jobNumber(i).id, "s", {accepted})) return 2;
        }
    }
    std::vector<double> open, guard;
    for (int r = 0; r < reps; ++r) {
        open.push_back(timeMicros([&] { (void)Journal::open(path); }));
        guard.push_back(timeMicros([&] {
            auto journal = Journal::open(path);
            if (!journal) std::abort();
            // The guard's look-up and the new job's record, in one write transaction.
            (void)cli::recordUnlessSentBefore(*journal, jobNumber(10000 + r), {});
        }));
    }
    bench::sample("journal-open", "ours", "wall_us", medianMicros(open));
    bench::sample("journal-guard", "ours", "wall_us", medianMicros(guard));
    return 0;
}
