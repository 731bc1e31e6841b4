#pragma once
// A test body run in a child process of its own. The engine starts once per process and cannot be
// started again after its shutdown, so a test that starts it (a wired player, or the content
// builder's start) runs its body in a fresh child forked before the start: every run of the test,
// also with --gtest_repeat, gets an engine that was never started. The child reports its failures
// through the test framework as usual (its output goes to the same streams as the parent's) and
// exits with 0 only when the body recorded no failure; the parent fails the test when the child
// failed, ended on a signal or could not be started, and skips it when the child skipped.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>

namespace freshprocess
{
    // The child's exit codes besides 0.
    constexpr int kFailedExit = 1;
    constexpr int kSkippedExit = 77;

    // The body in the child: the exit code for what it recorded. The child never returns into the
    // test framework, which would go on to run the parent's remaining tests in it.
    [[noreturn]] inline void RunChild(pid_t parent, const std::function<void()>& body)
    {
        // A child whose parent died (the test run was killed on a timeout) does not live on.
        (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            std::_Exit(kFailedExit);
        try
        {
            body();
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << "the test's body threw " << e.what();
        }
        catch (...)
        {
            ADD_FAILURE() << "the test's body threw an exception of an unknown type";
        }
        const bool failed = ::testing::Test::HasFailure();
        const bool skipped = ::testing::Test::IsSkipped();
        std::fflush(stdout);
        std::fflush(stderr);
        // No exit handlers or destructors of statics: the engine's state and the framework's reports
        // belong to the parent's run.
        std::_Exit(failed ? kFailedExit : skipped ? kSkippedExit : 0);
    }
}

// Runs body (the test's whole body, or the part of it that starts the engine and everything after)
// in a fresh child process and reports its outcome as this test's.
inline void RunInFreshProcess(const std::function<void()>& body)
{
    // What the parent buffered is written once, not again by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
    {
        ADD_FAILURE() << "no child process for the test could be started: " << std::strerror(errno);
        return;
    }
    if (child == 0)
        freshprocess::RunChild(parent, body);

    int status = 0;
    pid_t waited = -1;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
    {
        ADD_FAILURE() << "the test's child process " << child << " could not be waited for: " << std::strerror(errno);
        return;
    }
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        const char* name = sigabbrev_np(signal);
        ADD_FAILURE() << "the test's child process ended on signal " << signal << " (SIG" << (name != nullptr ? name : "?") << ", "
                      << strsignal(signal) << ")";
        return;
    }
    if (!WIFEXITED(status))
    {
        ADD_FAILURE() << "the test's child process ended with the unknown status " << status;
        return;
    }
    const int code = WEXITSTATUS(status);
    if (code == freshprocess::kSkippedExit)
        GTEST_SKIP() << "the test's child process skipped it";
    if (code != 0)
        ADD_FAILURE() << "the test failed in its child process (exit code " << code << "); its failures are above";
}
