// A stop from outside: a process stopped by SIGINT, SIGTERM or SIGHUP removes the files it
// registered (and no other) and ends by that signal; while a StopWatch lives the signal goes to
// the watch and the process carries on; a signal ignored from the start stays ignored. Each case
// runs in a child process of its own.
#include "util/stop_signals.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testkit/scratch_dir.hpp"
#include "util/temp_file.hpp"

namespace {

namespace platform = util::platform;

// How the child that ran body ended: its exit status, or 128 + the signal that ended it.
int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(StopSignals, AStopRemovesTheRegisteredFilesAndEndsBySignal) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        testkit::ScratchDir dir;
        for (const char* name : {"gone", "kept", "let-go"}) std::ofstream(dir / name) << name;
        const int status = inChild([&] {
            platform::initStopHandling();
            platform::removeWhenStopped(dir / "gone");
            platform::removeWhenStopped(dir / "let-go");
            platform::keepWhenStopped(dir / "let-go");
            ::raise(signal);
            return 0;
        });
        EXPECT_EQ(status, 128 + signal);
        EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
        EXPECT_TRUE(std::filesystem::exists(dir / "kept"));
        EXPECT_TRUE(std::filesystem::exists(dir / "let-go"));
    }
}

TEST(StopSignals, ATemporaryFileGoesWithAStoppedRun) {
    testkit::ScratchDir dir;
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const int status = inChild([] {
        platform::initStopHandling();
        auto temp = util::createTempFile("HttpClientFile");
        if (!temp) return 3;
        ::raise(SIGTERM);
        return 0;
    });
    ::unsetenv("TMPDIR");
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(StopSignals, AWatchTakesTheStopAndTheRunCarriesOn) {
    testkit::ScratchDir dir;
    std::ofstream(dir / "registered") << "x";
    const int status = inChild([&] {
        platform::initStopHandling();
        platform::removeWhenStopped(dir / "registered");
        int pipe[2];
        if (::pipe(pipe) != 0) return 3;
        {
            const platform::StopWatch watch([&](int signal) {
                const auto byte = static_cast<unsigned char>(signal);
                (void)!::write(pipe[1], &byte, 1);
            });
            ::raise(SIGHUP);
            unsigned char got = 0;
            if (::read(pipe[0], &got, 1) != 1 || got != SIGHUP) return 4;
        }
        // The file stays for its owner, who carries on.
        return std::filesystem::exists(dir / "registered") ? 0 : 5;
    });
    EXPECT_EQ(status, 0);
}

TEST(StopSignals, ASignalIgnoredFromTheStartStaysIgnored) {
    const int status = inChild([] {
        std::signal(SIGHUP, SIG_IGN);
        platform::initStopHandling();
        ::raise(SIGHUP);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
