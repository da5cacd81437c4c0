#pragma once
// Runs a program as a child process and collects what it writes and how it ends.
#include <string>
#include <vector>

namespace testkit {

struct ProcessResult {
    int status = -1;  // the exit status; 128 + signal number when a signal ended it; -1 if it never ran
    std::string out, err;
};

// Runs argv[0] (a path; no PATH search) with argv, standard input from /dev/null, in cwd when
// that is not empty, with the test's environment plus extraEnv ("NAME=value" entries that
// replace variables of the same name). Waits for the end and returns both streams whole.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& cwd = {},
                         const std::vector<std::string>& extraEnv = {});

// The same, but the child's standard output is a pipe whose reading end is already closed (as
// under `| head -1` once head has gone); result.out stays empty. SIGPIPE is at its default.
ProcessResult runProcessWithClosedStdout(const std::vector<std::string>& argv, const std::string& cwd = {},
                                         const std::vector<std::string>& extraEnv = {});

// Path of an executable of the build tree, e.g. buildPath("brisval-cli-fake").
std::string buildPath(const std::string& name);

}  // namespace testkit
