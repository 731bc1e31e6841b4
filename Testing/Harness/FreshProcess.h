#pragma once
// A test body run in a child process of its own. The engine starts once per process and cannot be
// started again after its shutdown, so a test that starts it (a wired player, or the content
// builder's start) runs its body in a fresh child forked before the start: every run of the test,
// also with --gtest_repeat, gets an engine that was never started. The child reports its failures
// through the test framework as usual (its output goes to the same streams as the parent's) and
// exits with 0 only when the body recorded no failure; the parent fails the test when the child
// failed, ended on a signal or could not be started, and skips it when the child skipped.
//
// A test whose process started the engine already (a global environment's wired player) cannot
// fork: the engine's worker threads do not come along into a forked child, and a lock one of them
// held at the fork stays held there for good. Such a test runs in a restarted process instead:
// this test program started again for this one test, whose environment starts the engine as the
// player's start leaves it, and which runs the body where the parent would have.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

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

    // The variable that names, in a restarted test program, the one test it runs the body of.
    constexpr const char* kRestartedTestVariable = "VELTO_RESTARTED_TEST";

    // Runs the body in the child and ends the child with the exit code for what it recorded. The
    // child never returns into the test framework, which would go on to run the parent's remaining
    // tests in it.
    [[noreturn]] inline void RunBodyAndExit(const std::function<void()>& body)
    {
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

    // Waits for the child and reports its outcome as the running test's.
    inline void ReportChild(pid_t child)
    {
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
        if (code == kSkippedExit)
            GTEST_SKIP() << "the test's child process skipped it";
        if (code != 0)
            ADD_FAILURE() << "the test failed in its child process (exit code " << code << "); its failures are above";
    }

    // Forks a child that runs inChild, which does not return, and reports the child's outcome as
    // the running test's.
    inline void ForkAndReport(const std::function<void()>& inChild)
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
        {
            // A child whose parent died (the test run was killed on a timeout) does not live on.
            (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                std::_Exit(kFailedExit);
            inChild();
            std::_Exit(kFailedExit);
        }
        ReportChild(child);
    }
}

// Runs body (the test's whole body, or the part of it that starts the engine and everything after)
// in a fresh child process and reports its outcome as this test's.
inline void RunInFreshProcess(const std::function<void()>& body)
{
    freshprocess::ForkAndReport([&] { freshprocess::RunBodyAndExit(body); });
}

// Runs body in this test program started again for the running test alone, in a process whose engine
// its environment started anew, and reports the outcome as this test's. In that restarted program
// the same call runs the body in place. The running test calls this once.
inline void RunInRestartedProcess(const std::function<void()>& body)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr)
    {
        ADD_FAILURE() << "a restarted process runs the body of a running test only";
        return;
    }
    const std::string test = std::string(info->test_suite_name()) + "." + info->name();
    const char* restarted = std::getenv(freshprocess::kRestartedTestVariable);
    if (restarted != nullptr && test == restarted)
        freshprocess::RunBodyAndExit(body);

    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
    {
        ADD_FAILURE() << "the test program's own file could not be read from /proc/self/exe: " << std::strerror(errno);
        return;
    }
    program[length] = '\0';
    // Everything the child gets is made before the fork: between a fork and an exec of a process
    // with other threads, only calls that take no lock are safe. The child runs this test once
    // (whatever repetition the parent was asked for) and writes no report file of its own.
    std::vector<std::string> arguments = {program, "--gtest_filter=" + test, "--gtest_repeat=1", "--gtest_also_run_disabled_tests"};
    std::vector<std::string> variables = {std::string(freshprocess::kRestartedTestVariable) + "=" + test};
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string entry = *variable;
        if (entry.rfind(std::string(freshprocess::kRestartedTestVariable) + "=", 0) != 0 && entry.rfind("GTEST_OUTPUT=", 0) != 0)
            variables.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    freshprocess::ForkAndReport([&] {
        execve(argv[0], argv.data(), envp.data());
        const char message[] = "the test program could not be started again\n";
        (void)!write(STDERR_FILENO, message, sizeof message - 1);
    });
}
