// The player executable run as a process on a copy of the built sample bundle.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ftw.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace
{
    int RemoveProcessEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

    int CountOf(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    // Runs the command, standard error joined to standard output; the exit code, -1 on a signal.
    int RunCapturing(const std::string& command, std::string& output)
    {
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr)
            return -1;
        char buffer[4096];
        size_t read;
        while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, read);
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
}

// A bundle without "boot.config": one notice, and the engine's command-line options still apply
// (-force-clamped names the device's context level without extensions). The script's lines reach
// standard output headless, one Update per frame up to the frame limit, then the process exits 0.
TEST(PlayerProcessTest, WithoutBootConfigOneNoticeAndTheCommandLineStillApplies)
{
    char pattern[] = "/tmp/velto-process-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string bundle = pattern;
    ASSERT_EQ(0, mkdir((bundle + "/Data").c_str(), 0755));
    {
        std::ifstream source(std::string(VELTO_SAMPLE_BUNDLE) + "/Data/data.velto3d", std::ios::binary);
        ASSERT_TRUE(source.good());
        std::ofstream copy(bundle + "/Data/data.velto3d", std::ios::binary);
        copy << source.rdbuf();
    }
    std::string output;
    const int code = RunCapturing(std::string(VELTO_PLAYER) + " --bundle " + bundle + " --frames 4 -force-clamped", output);
    EXPECT_EQ(0, code) << output;
    EXPECT_EQ(1, CountOf(output, "no boot config - using default values")) << output;
    EXPECT_NE(std::string::npos, output.find("(no extensions)")) << output;
    const size_t awake = output.find("SampleScript: Awake");
    const size_t start = output.find("SampleScript: Start");
    ASSERT_NE(std::string::npos, awake) << output;
    EXPECT_LT(awake, start);
    EXPECT_LT(start, output.find("SampleScript: Update"));
    EXPECT_EQ(4, CountOf(output, "SampleScript: Update")) << output;
    EXPECT_EQ(1, CountOf(output, "SampleScript: OnApplicationFocus(True)")) << output;
    nftw(bundle.c_str(), RemoveProcessEntry, 16, FTW_DEPTH | FTW_PHYS);
}
