#pragma once
// A real player running in the background on a bundle (no display, SDL's dummy audio, a HOME of its
// own and the given environment), its output collected as it comes: for tests that run several
// players at once and talk to them while they run. The executable is VELTO_PLAYER_EXECUTABLE,
// defined by the test target.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// A player running in the background with its output collected as it comes.
class BackgroundPlayerProcess
{
public:
    BackgroundPlayerProcess(const std::string& bundle, const std::string& home, const std::vector<std::pair<std::string, std::string>>& environment)
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        m_Pid = fork();
        if (m_Pid == 0)
        {
            dup2(ends[1], STDOUT_FILENO);
            dup2(ends[1], STDERR_FILENO);
            close(ends[0]);
            close(ends[1]);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("HOME", home.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& variable : environment)
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            execl(VELTO_PLAYER_EXECUTABLE, VELTO_PLAYER_EXECUTABLE, "--bundle", bundle.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        m_Output = ends[0];
    }
    ~BackgroundPlayerProcess()
    {
        if (m_Pid > 0 && !m_Exited)
        {
            kill(m_Pid, SIGKILL);
            (void)Wait(5.0);
        }
        if (m_Output >= 0)
            close(m_Output);
    }
    BackgroundPlayerProcess(const BackgroundPlayerProcess&) = delete;
    BackgroundPlayerProcess& operator=(const BackgroundPlayerProcess&) = delete;

    // Reads what is there; true while the pipe is open.
    bool ReadSome(int timeoutMs)
    {
        if (m_Output < 0)
            return false;
        pollfd readable{m_Output, POLLIN, 0};
        if (poll(&readable, 1, timeoutMs) <= 0)
            return true;
        char buffer[4096];
        const ssize_t count = read(m_Output, buffer, sizeof buffer);
        if (count <= 0)
        {
            close(m_Output);
            m_Output = -1;
            return false;
        }
        m_Text.append(buffer, size_t(count));
        return true;
    }
    // Reads until the text shows or the seconds pass; true when it showed.
    bool WaitFor(const std::string& text, double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_Text.find(text) == std::string::npos && std::chrono::steady_clock::now() < end)
            if (!ReadSome(100))
                break;
        return m_Text.find(text) != std::string::npos;
    }
    // Reads to the end and waits for the exit; the exit code, -1 when it did not end in time.
    int Wait(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end && ReadSome(100))
        {
        }
        while (!m_Exited && std::chrono::steady_clock::now() < end)
        {
            int status = 0;
            const pid_t done = waitpid(m_Pid, &status, WNOHANG);
            if (done == m_Pid)
            {
                m_Exited = true;
                m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            else
                usleep(20000);
        }
        return m_Exited ? m_ExitCode : -1;
    }
    const std::string& Text() const { return m_Text; }

private:
    pid_t m_Pid = -1;
    int m_Output = -1;
    std::string m_Text;
    bool m_Exited = false;
    int m_ExitCode = -1;
};
