#pragma once
// Runs a program as a child process and collects what it writes and how it ends.
#include <string>
#include <vector>

namespace testkit {

struct ProcessResult {
    int status = -1;  // the exit status; 128 + signal number when a signal ended it; -1 if it never ran
    std::string out, err;
    long peakKib = -1;  // the child's largest resident set (its own getrusage), -1 if it never ran
};

// Limits the child runs under (setrlimit in the child before exec); 0 leaves one as it is.
struct ChildLimits {
    unsigned long long fileSize = 0;  // RLIMIT_FSIZE: bytes a file may hold (ulimit -f)
};

// Runs argv[0] (a path; no PATH search) with argv, standard input from /dev/null, in cwd when
// that is not empty, with the test's environment plus extraEnv ("NAME=value" entries that
// replace variables of the same name). Waits for the end and returns both streams whole.
// A run that names no journal (BRISVAL_JOURNAL) or configuration folder (XDG_CONFIG_HOME, where
// its profiles are kept) gets an empty one of its own, removed after it; one that names no state
// folder (XDG_STATE_HOME, where the locks of output places are kept) gets the test process's.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd = {},
                         const std::vector<std::string>& extraEnv = {});

// The same under limits.
ProcessResult runProcessLimited(const std::vector<std::string>& argv, const ChildLimits& limits,
                                const std::string& cwd = {}, const std::vector<std::string>& extraEnv = {});

// The same with input as the whole of standard input (a pipe, closed after it).
ProcessResult runProcessWithInput(const std::vector<std::string>& argv, const std::string& input,
                                  const std::string& cwd = {}, const std::vector<std::string>& extraEnv = {});

// The same on a terminal of its own (a pseudo-terminal for standard input, output and error,
// whose lines all land in result.out): once the child has written prompt, typed is typed at it,
// line end included. result.out holds what the terminal showed.
ProcessResult runProcessOnTerminal(const std::vector<std::string>& argv, const std::string& prompt,
                                   const std::string& typed, const std::vector<std::string>& extraEnv = {});

// The same, but the child's standard output is a pipe whose reading end is already closed (as
// under `| head -1` once head has gone); result.out stays empty. SIGPIPE is at its default.
ProcessResult runProcessWithClosedStdout(const std::vector<std::string>& argv, const std::string& cwd = {},
                                         const std::vector<std::string>& extraEnv = {});

// The executables under test are the build tree's, those of another build when the environment
// names their directory, BRISVAL_E2E_EXE_DIR (the self-contained Linux release build), or the
// Windows ones run by a launcher (wine) when it names BRISVAL_E2E_LAUNCHER (the launcher
// program) as well, with the .exe files in BRISVAL_E2E_EXE_DIR. Under a launcher runProcess starts
// an executable whose path ends in ".exe" through the launcher and hands it every argument
// that is an absolute path in its Windows form (exePath).
bool underLauncher();

// File name of an executable under test: "brisval-cli-fake", or "brisval-cli-fake.exe".
std::string exeName(const std::string& name);

// The directory of the executables under test.
std::string exeDir();

// Path of an executable under test, e.g. buildPath("brisval-cli-fake").
std::string buildPath(const std::string& name);

// An absolute path as the executables under test are given it and name it back: itself, or
// under the launcher its Windows form on wine's drive Z:, which is / (Z:\tmp\x for /tmp/x).
std::string exePath(const std::string& path);

}  // namespace testkit
