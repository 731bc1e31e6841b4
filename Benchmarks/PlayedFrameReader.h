#pragma once
// What a played run of the game prints, read into its frames: the lines of this benchmark's own
// child ("game frame: <what> <processor ms> <wall ms> <resident anonymous KB> <scale>", after "game draw: "
// lines of the effects' run) or of the real player with VELTO_FRAME_TIMES=1 ("frame times: <n>
// <processor ms> <wall ms>"), those after the first run's start, the frame in which it began left out.
// The run is played as a person plays it, with the game's own log off, so its start is the one a
// person sees: the frame in which the HUD's pause button first shows, which the input script's
// wait for that text marks (its next step's echo, "Input script: step N: ...", comes in that frame).
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace PlayedRun
{
    inline constexpr const char* kRunShownWait = "wait-text Pause";      // the script's wait for the HUD's pause button, shown from the frame a run begins
    inline constexpr const char* kStepEcho = "Input script: step ";      // the script's echo of a step it starts: + "<n>: <step>"
    inline constexpr const char* kBenchmarkFrameTag = "game frame: ";  // this executable's child, after each frame
    inline constexpr const char* kPlayerFrameTag = "frame times: ";    // the player with VELTO_FRAME_TIMES=1
    inline constexpr const char* kDrawTag = "game draw: ";             // the effects' run: a shader's draw time before its frame's line

    // One measured frame.
    struct Frame
    {
        std::string what;  // this executable's runs: "on", "off", an effect's name (after "!" where it was not on), after "~" while settling
        double processorMs = 0;
        double wallMs = 0;
        long residentKB = 0;  // this executable's runs: the resident anonymous memory after the frame
        float scale = 1.0f;
        std::map<std::string, double> drawMs;  // the effects' run: the look's draw time a frame by shader
    };

    // The frames a child printed after the first run's start (the frame in which it began left out),
    // up to `wanted`; the child is stopped once they are in.
    struct ChildRun
    {
        std::vector<Frame> frames;
        bool nothingToMeasure = false;
        bool begun = false;
    };

    inline bool ParseFrame(const std::string& line, bool player, Frame& frame)
    {
        const char* tag = player ? kPlayerFrameTag : kBenchmarkFrameTag;
        const size_t at = line.find(tag);
        if (at == std::string::npos)
            return false;
        const char* rest = line.c_str() + at + std::strlen(tag);
        if (player)
        {
            int number = 0;
            frame.scale = 0;  // the player does not print it
            return std::sscanf(rest, "%d %lf %lf", &number, &frame.processorMs, &frame.wallMs) == 3;
        }
        char what[16] = {};
        if (std::sscanf(rest, "%15s %lf %lf %ld %f", what, &frame.processorMs, &frame.wallMs, &frame.residentKB, &frame.scale) != 5)
            return false;
        frame.what = what;
        return true;
    }

    // The step of the input script's echo of a step it starts ("Input script: step <n>: <step>"),
    // or null for any other line (a step that timed out among them).
    inline const char* StepOf(const std::string& line)
    {
        if (line.rfind(kStepEcho, 0) != 0)
            return nullptr;
        size_t at = std::strlen(kStepEcho);
        const size_t digits = at;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9')
            ++at;
        if (at == digits || line.compare(at, 2, ": ") != 0)
            return nullptr;
        return line.c_str() + at + 2;
    }

    // What a child prints, read line by line into its frames after the first run's start (the frame
    // in which it began left out) up to `wanted`.
    struct FrameReader
    {
        bool player = false;
        int wanted = 0;
        ChildRun run;
        std::string pending;
        std::map<std::string, double> drawMs;  // the lines before the next frame's
        bool skipNextFrame = false;            // the frame in which the run began, or one the child was stopped in
        bool waitingForRun = false;            // the script has started its wait for the HUD, whose next step marks the run's start
        std::deque<std::string> lastLines;     // its last lines that were no frame's, for a run that ends short
        std::string ending;                    // how the child ended: by itself (its exit) or stopped
        std::string readError;                 // why its output could not be read, when it could not

        bool Done() const { return int(run.frames.size()) >= wanted; }

        // A run that ended before it had its frames says so, with the child's last lines.
        void ReportShort() const
        {
            if (Done())
                return;
            std::string how = ending.empty() ? std::string("still running") : ending;
            if (!readError.empty())
                how += ", its output unreadable: " + readError;
            std::printf("%s ended after %zu of its %d frames%s (%s); its last lines:\n", player ? "the player" : "this process's run", run.frames.size(), wanted,
                        run.begun ? "" : " (its run never began)", how.c_str());
            for (const std::string& line : lastLines)
                std::printf("    %s\n", line.c_str());
        }

        void Feed(const char* data, size_t count)
        {
            pending.append(data, count);
            for (size_t end; !Done() && (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                Line(pending.substr(0, end));
        }

        void Line(const std::string& line)
        {
            if (line.find("nothing to measure") != std::string::npos)
                run.nothingToMeasure = true;
            // The wait's own echo comes when it starts, before the level has even loaded; the next
            // step starts in the frame in which the wait was met.
            if (const char* step = StepOf(line); !run.begun && step != nullptr)
            {
                if (waitingForRun)
                {
                    run.begun = true;
                    skipNextFrame = true;
                    return;
                }
                waitingForRun = std::strncmp(step, kRunShownWait, std::strlen(kRunShownWait)) == 0;
            }
            if (const size_t at = line.find(kDrawTag); at != std::string::npos)
            {
                double ms = 0;
                int used = 0;
                if (std::sscanf(line.c_str() + at + std::strlen(kDrawTag), "%lf %n", &ms, &used) == 1 && used > 0)
                    drawMs[line.substr(at + std::strlen(kDrawTag) + size_t(used))] += ms;
                return;
            }
            Frame frame;
            if (!run.begun || !ParseFrame(line, player, frame))
            {
                if (!run.begun)
                    drawMs.clear();
                if (line.find(kBenchmarkFrameTag) == std::string::npos && line.find(kPlayerFrameTag) == std::string::npos)
                {
                    lastLines.push_back(line.substr(0, 300));
                    if (lastLines.size() > 8)
                        lastLines.pop_front();
                }
                return;
            }
            frame.drawMs = std::move(drawMs);
            drawMs.clear();
            if (skipNextFrame)
                skipNextFrame = false;
            else
                run.frames.push_back(std::move(frame));
        }
    };
}
