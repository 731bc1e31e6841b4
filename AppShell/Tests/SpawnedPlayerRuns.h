#pragma once
// Many runs of the real player at once from a test's threads: each started with posix_spawn (no
// descriptor of one run leaks into another's child), headless, with SDL's dummy audio and a HOME
// of its own, at the tests' fixed frame time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"

extern char** environ;

inline PlayerRun SpawnHeadlessPlayer(const std::vector<std::string>& arguments, const std::string& home)
{
    std::vector<std::string> words = {VELTO_PLAYER_EXECUTABLE, "--frame-time", kTestFrameTime, "--random-seed", kTestRandomSeed};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = {"HOME=" + home, "SDL_AUDIODRIVER=dummy"};
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable(*entry);
        const std::string name = variable.substr(0, variable.find('='));
        if (name != "HOME" && name != "SDL_AUDIODRIVER" && name != "DISPLAY" && name != "WAYLAND_DISPLAY")
            variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    PlayerRun run;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0)
    {
        close(ends[0]);
        return run;
    }
    const int status = ReadChildUntilItEnds(pid, ends[0], std::chrono::minutes(10), run.output);
    if (status != -1)
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return run;
}

// Runs each argument list, `jobs` players at a time; the runs in the order of the lists. Each run
// has a fresh HOME below the test's temporary folder, removed after it.
inline std::vector<PlayerRun> SpawnHeadlessPlayers(const std::vector<std::vector<std::string>>& argumentLists, const std::string& tag, int jobs = 4)
{
    std::vector<PlayerRun> runs(argumentLists.size());
    std::atomic<size_t> next{0};
    auto worker = [&](int slot) {
        for (size_t job = next++; job < argumentLists.size(); job = next++)
        {
            const std::filesystem::path home =
                std::filesystem::path(::testing::TempDir()) / ("velto-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(slot));
            std::filesystem::create_directories(home);
            runs[job] = SpawnHeadlessPlayer(argumentLists[job], home.string());
            std::filesystem::remove_all(home);
        }
    };
    std::vector<std::thread> threads;
    for (int slot = 0; slot < jobs; ++slot)
        threads.emplace_back(worker, slot);
    for (std::thread& thread : threads)
        thread.join();
    return runs;
}
