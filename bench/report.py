#!/usr/bin/env python3
"""Turns the sample lines of the benchmarks into one markdown table.

  report.py SAMPLES [HEADER_LINE ...]

A sample line is "sample<TAB>benchmark<TAB>ours|ref<TAB>metric<TAB>value"; other lines are
ignored. Times and rates are medians over the runs, peak memory is the largest run.
"""
import math
import statistics
import sys
from collections import defaultdict

# benchmark, metric, what is measured, the reference tool, the target and its test
# (ours, ref, other) -> bool, or None where the row only informs; other(benchmark, metric)
# gives a further figure of ours.
# The rows that the Debian-linked executable and the self-contained release one both have: the
# release one's benchmarks carry the suffix "-release".
def both_builds(rows):
    out = []
    for suffix, name in (("", "Debian-linked"), ("-release", "release")):
        for bench, metric, label, tool, target, met in rows:
            out.append((bench + suffix, metric, f"{label} ({name})", tool, target, met))
    return out


STARTUP_ROWS = both_builds([
    ("visualize", "wall_ms", "`--invoice-visualize` of a 10 KB invoice, wall ms",
     "curl POST of the same body", "within 1.2x curl", lambda o, r, x: r and o <= 1.2 * r),
    ("callgrind-visualize", "instructions", "the same, instructions (callgrind)",
     "curl POST", "at most 1.0x curl", lambda o, r, x: r and o <= r),
    ("version", "wall_ms", "`--version`, wall ms", "curl --version", "at most 0.25x curl",
     lambda o, r, x: r and o <= 0.25 * r),
    ("callgrind-version", "instructions", "`--version`, instructions (callgrind)", "curl --version", None, None),
    ("check-invoice", "wall_ms", "`--check-invoice` of a 1 MB invoice, wall ms", "xmllint --noout of it",
     "at most 1.0x xmllint", lambda o, r, x: r and o <= r),
])

METADATA_ROWS = both_builds([
    ("metadata-tls", "wall_ms", "metadata download over TLS, 20 pages of 200 rows (CSV), wall ms",
     "curl fetching the same pages over one connection", "at most 1.2x curl", lambda o, r, x: r and o <= 1.2 * r),
    ("metadata-tls", "cpu_ms", "the same, CPU ms", "curl fetching the same pages over one connection",
     "at most 1.2x curl", lambda o, r, x: r and o <= 1.2 * r),
    ("metadata-tls", "handshakes", "the same, TLS handshakes per run", "curl fetching the same pages over one connection",
     None, None),
    ("metadata-csv", "cpu_us_per_row", "metadata download to CSV, 100,000 rows, CPU µs per row",
     "curl fetching the same pages", "at most 2.5x curl", lambda o, r, x: r and o <= 2.5 * r),
    ("callgrind-metadata-csv", "instructions_per_row", "the same, instructions per row (callgrind, 10,000 rows)",
     "-", "under 25,000", lambda o, r, x: o < 25000),
    ("metadata-csv", "peak_bytes_per_row", "the same, peak bytes per row", "curl fetching the same pages",
     "under 0.5 KB", lambda o, r, x: o < 512),
    ("metadata-json", "cpu_us_per_row", "metadata download to JSON, 100,000 rows, CPU µs per row",
     "curl fetching the same pages", "at most 3.5x curl", lambda o, r, x: r and o <= 3.5 * r),
    ("callgrind-metadata-json", "instructions_per_row", "the same, instructions per row (callgrind, 10,000 rows)",
     "-", "under 20,000", lambda o, r, x: o < 20000),
    ("metadata-json", "peak_bytes_per_row", "the same, peak bytes per row", "curl fetching the same pages",
     "under 400", lambda o, r, x: o < 400),
])

# A hundred profiles against the sandbox, each downloading its invoices with one poll pause.
COMPANIES_ROWS = both_builds([
    ("companies-single", "wall_ms", "one company's `--download-invoices` (one poll pause), wall ms", "-", None, None),
    ("companies-single", "first_request_ms", "the same, from its start to its first request at the sandbox, ms",
     "-", None, None),
    ("companies-single", "cpu_ms", "the same, CPU ms", "-", None, None),
    ("companies-single", "peak_mib", "the same, peak MiB", "-", None, None),
    ("companies-version", "wall_ms", "`--version` of the same executable (its start alone), wall ms", "-", None, None),
    ("companies-version", "cpu_ms", "the same, CPU ms", "-", None, None),
]) + [
    ("companies-jobs16", "wall_ms", "100 companies, `--profile all --jobs 16`, wall ms",
     "ceil(100/16) = 7 single runs (Debian-linked)", "at most 1.3x", lambda o, r, x: r and o <= 1.3 * r),
    ("companies-jobs16", "cpu_ms", "the same, CPU ms of all its processes", "-", None, None),
    ("companies-jobs16", "child_peak_mib", "the same, peak MiB of the largest company's process (/proc)",
     "-", None, None),
    ("companies-jobs16", "own_peak_mib", "the same, peak MiB of the parent process alone (/proc)", "-", None, None),
    ("companies-jobs1", "wall_ms", "100 companies, `--profile all --jobs 1`, wall ms",
     "the 100 single runs one after another by a shell loop", None, None),
    ("companies-jobs1", "own_peak_mib", "the same, peak MiB of the parent process alone (/proc)",
     "the shell of the loop (sh)", None, None),
]


def waves_of_single_runs(other):
    """ceil(companies / jobs) single runs one after another: every wave of --jobs as long as
    one company's run alone."""
    jobs = other("companies-jobs16", "jobs")
    if not jobs:
        return None
    return math.ceil(other("companies-jobs16", "companies") / jobs) * other("companies-single", "wall_ms")


# The references that are figures of ours rather than a tool's: (benchmark, metric) ->
# other -> the reference.
DERIVED_REFS = {("companies-jobs16", "wall_ms"): waves_of_single_runs}

# benchmark, metric, what is measured, the reference tool, the target and its test
# (ours, ref, other) -> bool, or None where the row only informs; other(benchmark, metric)
# gives a further figure of ours.
ROWS = STARTUP_ROWS + [
    ("size-release", "bytes", "size of the release executable brisval-cli, bytes", "-", None, None),
    ("version-wine", "wall_ms", "`--version` of the Windows executable under wine, wall ms",
     "a minimal static libcurl program under wine", None, None),
    ("batch", "wall_ms", "`--upload-batch` of a 200 MiB ZIP, wall ms", "curl -F", "within 1.3x curl",
     lambda o, r, x: r and o <= 1.3 * r),
    ("batch", "peak_mib", "the same, peak MiB", "curl -F", "under 1.2x file + 50 MiB (290 MiB)",
     lambda o, r, x: o < 290),
    ("large-download", "peak_mib", "`--download-invoices` of an archive holding a 300 MiB invoice, peak MiB (release)",
     "-", "under 64 MiB", lambda o, r, x: o < 64),
    ("large-download", "wall_ms", "the same, wall ms (release)", "-", None, None),
    ("large-rendering", "peak_mib", "`--invoice-visualize` of a 300 MiB rendering, peak MiB (release)", "-",
     "under 64 MiB", lambda o, r, x: o < 64),
    ("large-metadata", "peak_mib", "`--download-metadata` of a 300 MiB page (refused unread), peak MiB (release)",
     "-", "under 128 MiB", lambda o, r, x: o < 128),
] + COMPANIES_ROWS + [
    ("archive-extract", "wall_ms", "extraction of 10,000 invoices, wall ms", "Info-ZIP unzip -o -q",
     "within 1.2x unzip", lambda o, r, x: r and o <= 1.2 * r),
    ("archive-extract", "cpu_ms", "the same, CPU ms", "Info-ZIP unzip -o -q", None, None),
    ("archive-extract", "peak_mib", "the same, peak MiB (archive in memory)", "Info-ZIP unzip -o -q",
     "under archive + 50 MiB", lambda o, r, x: o < x("archive-extract", "archive_mib") + 50),
    ("naming", "rate_per_s", "naming (yyyy-mm-seller-num, xml), invoices/s", "-", "at least 20,000/s",
     lambda o, r, x: o >= 20000),
    ("naming-step", "rate_per_s", "read P_2 + name + rename, invoices/s", "-", "at least 30,000/s",
     lambda o, r, x: o >= 30000),
] + METADATA_ROWS + [
    ("journal-open", "wall_us", "opening the journal (1,000 jobs), µs", "-", "under 1,000 µs",
     lambda o, r, x: o < 1000),
    ("journal-guard", "wall_us", "the same with the guard's look-up and a new job recorded, µs", "-", None, None),
    ("writer-csv", "cpu_us_per_row", "CSV writer alone, 100,000 rows, CPU µs per row", "-", None, None),
    ("writer-json", "cpu_us_per_row", "JSON writer alone, 100,000 rows, CPU µs per row", "-", None, None),
]

PEAKS = ("peak_mib", "own_peak_mib", "child_peak_mib", "peak_bytes_per_row", "bytes")


def load(path):
    samples = defaultdict(list)
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 5 and parts[0] == "sample":
                samples[(parts[1], parts[2], parts[3])].append(float(parts[4]))
    return samples


def figure(values, metric):
    if not values:
        return None
    return max(values) if metric in PEAKS else statistics.median(values)


def fmt(value):
    if value is None:
        return "-"
    if value >= 1000:
        return f"{value:,.0f}"
    return f"{value:.3g}" if value < 10 else f"{value:.1f}"


def main():
    samples = load(sys.argv[1])
    out = list(sys.argv[2:])
    out += ["", "| Benchmark | brisval-cli | Reference | Reference tool | Ratio | Runs | Target | Met |",
            "|---|---:|---:|---|---:|---:|---|---|"]
    for bench, metric, label, tool, target, met in ROWS:
        ours_values = samples.get((bench, "ours", metric), [])
        ours = figure(ours_values, metric)
        other = lambda b, m: figure(samples.get((b, "ours", m), []), m) or 0
        derived = DERIVED_REFS.get((bench, metric))
        ref = derived(other) if derived else figure(samples.get((bench, "ref", metric), []), metric)
        if ours is None:
            out.append(f"| {label} | not run | | {tool} | | | {target or ''} | |")
            continue
        ratio = f"{ours / ref:.2f}" if ref else "-"
        verdict = "" if met is None else ("yes" if met(ours, ref, other) else "**no**")
        out.append(f"| {label} | {fmt(ours)} | {fmt(ref)} | {tool} | {ratio} | {len(ours_values)} | "
                   f"{target or ''} | {verdict} |")
    print("\n".join(out))


if __name__ == "__main__":
    main()
