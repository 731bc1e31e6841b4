#pragma once
// The recording Metal layer's frames as the in-process Metal tests read them: the wired player
// started with the Metal framework there (as --graphics-api metal starts it), frames fired through
// its display link, and the lines of the last committed command buffer that presented a drawable.
#include <string>
#include <vector>

#include "AppShell/MetalFramework.h"
#include "AppShell/MetalHelper.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

// The wired player's start on the Metal device (WiredPlayerEnvironment's steps).
inline WiredPlayerSteps MetalPlayerSteps()
{
    WiredPlayerSteps steps;
    steps.beforeStart = [] { SetMetalFrameworkPresent(true); };
    return steps;
}

// Fires the display link for that many frames and waits until the device has done them.
inline void RunMetalFrames(WiredPlayer& player, int count)
{
    for (int i = 0; i < count; ++i)
        player.Controller().DisplayLink()->Fire();
    WaitForRenderWorker();
    VeltoGetMetalDevice()->WaitUntilIdle();
}

// The lines of the last committed buffer that presented a drawable (none when no buffer did).
inline std::vector<std::string> LastPresentedBufferLines()
{
    const std::vector<mtl::CommandBufferRecord> records = VeltoGetMetalDevice()->RecentRecords();
    for (auto it = records.rbegin(); it != records.rend(); ++it)
        for (const std::string& line : it->lines)
            if (line.find("presentDrawable:") != std::string::npos)
                return it->lines;
    return {};
}

inline bool IsMetalDrawLine(const std::string& line)
{
    return line.find("drawIndexedPrimitives:") != std::string::npos || line.find("drawPrimitives:") != std::string::npos;
}

// The instance count a draw line records (0 when it names none).
inline long MetalDrawInstanceCount(const std::string& line)
{
    const size_t at = line.find("instanceCount:");
    return at == std::string::npos ? 0 : std::stol(line.substr(at + 14));
}

// The lines, one an indented line, for a failure's message.
inline std::string JoinedRecordLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "   " + line + "\n";
    return text;
}
