// The real player with --movie, headless and in a window under xvfb-run: "rgb.mp4" (named relative
// to the working folder) plays to its end over the paused game, then the engine runs frame 3, whose
// saved picture is the sample's; a damaged clip ends the movie at once and the run still exits 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AppShell/Tests/PlayerProcessTestSupport.h"
#include "Testing/MediaWriter/MediaWriter.h"

namespace
{
    struct MovieRun
    {
        PlayerRun run;
        double seconds = 0;
        bool read = false;
        int width = 0, height = 0;
        std::vector<ColorRGBA32> pixels;
    };

    MovieRun RunMoviePlayer(const char* clip, bool inWindow)
    {
        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                             ("velto-movie-" + std::string(inWindow ? "window-" : "headless-") + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "home");
        const std::string file = (folder / "frame.png").string();
        const std::string command = "cd '" + MediaClipFolder() + "' && " + PlayerShellPrefix((folder / "home").string(), inWindow) + " --bundle '" +
                                    VELTO_SAMPLE_BUNDLE + "' --movie " + clip + " --frames 3 --save-frame 3 '" + file + "'";
        MovieRun movie;
        const auto start = std::chrono::steady_clock::now();
        movie.run = RunShellCommand(command);
        movie.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        movie.read = ReadSavedPNG(file, movie.width, movie.height, movie.pixels);
        std::filesystem::remove_all(folder);
        return movie;
    }

    void CheckMovieRun(const MovieRun& movie, const char* clip, bool inWindow)
    {
        EXPECT_EQ(0, movie.run.exitCode) << movie.run.output;
        EXPECT_NE(std::string::npos, movie.run.output.find(inWindow ? "(window)" : "(headless)")) << movie.run.output;
        EXPECT_EQ(1u, Occurrences(movie.run.output, "-> movie '" + MediaClipPath(clip) + "'\n")) << movie.run.output;
        // The engine ran its two start frames and none while the movie played.
        EXPECT_EQ(1u, Occurrences(movie.run.output, "-> movie finished (engine frames: 2)\n")) << movie.run.output;
        ASSERT_TRUE(movie.read) << movie.run.output;
        // Frame 3 is the sample's: the blue clear in the corner (rows from the bottom up), under the
        // exposure of the sample's eye adaptation.
        const ColorRGBA32& corner = movie.pixels[0];
        EXPECT_TRUE(NearColour(corner, 28, 63, 97)) << int(corner.r) << ", " << int(corner.g) << ", " << int(corner.b);
    }
}

TEST(MovieProcessTest, TheMoviePlaysToItsEndOverThePausedGameThenTheGameRuns)
{
    for (const bool inWindow : {false, true})
    {
        const MovieRun movie = RunMoviePlayer(kMediaClipRgb, inWindow);
        CheckMovieRun(movie, kMediaClipRgb, inWindow);
        EXPECT_GE(movie.seconds, 3.0) << "the clip is three seconds long";
        EXPECT_EQ(std::string::npos, movie.run.output.find("Error")) << movie.run.output;
        const size_t started = movie.run.output.find("-> movie '");
        const size_t finished = movie.run.output.find("-> movie finished");
        EXPECT_LT(started, finished);
    }
}

TEST(MovieProcessTest, ADamagedClipEndsTheMovieAtOnceAndTheRunGoesOn)
{
    const MovieRun movie = RunMoviePlayer(kMediaClipDamaged, false);
    CheckMovieRun(movie, kMediaClipDamaged, false);
    EXPECT_NE(std::string::npos, movie.run.output.find("[prepareAsset]Error: ")) << movie.run.output;
}
