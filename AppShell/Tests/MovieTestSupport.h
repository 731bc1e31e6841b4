#pragma once
// The movie tests' helpers: the media clips, the shell's loop driven until a condition holds (the
// main queue run and the media kit's thread waited for), a delegate that records what a video player
// reports, and pictures read back on Mesa.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AppShell/MainQueue.h"
#include "AppShell/MovieOverlay.h"
#include "AppShell/VideoPlayer.h"
#include "Platform/EGL/EGLShell.h"
#include "Platform/MediaKit/MediaKit.h"
#include "Testing/MediaWriter/MediaWriter.h"

inline NSURL MovieClipURL(const char* name) { return NSURL::fileURLWithPath(MediaClipPath(name)); }

// Runs the main queue (and, with `tick`, the display link's ticks through it) until the condition
// holds or the time is up; answers the condition.
inline bool PumpMovieUntil(const std::function<bool()>& condition, double seconds = 10.0, const std::function<void()>& tick = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;)
    {
        if (tick)
            tick();
        else
            (void)RunMainQueue();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Lets what the kit still has to report arrive and be handled.
inline void SettleMovieQueues()
{
    MKWaitForKitThread();
    (void)RunMainQueue();
    MKWaitForKitThread();
    (void)RunMainQueue();
}

inline double MovieSeconds(CMTime time) { return CMTimeIsNumeric(time) ? CMTimeGetSeconds(time) : -1.0; }

struct RecordingVideoDelegate final : VideoPlayerDelegate
{
    int readies = 0;
    int finishes = 0;
    std::vector<NSErrorRef> errors;
    int errorCalls = 0;
    void onPlayerReady() override { ++readies; }
    void onPlayerDidFinishPlayingVideo() override { ++finishes; }
    void onPlayerError(const NSErrorRef& error) override
    {
        ++errorCalls;
        errors.push_back(error);
    }
};

struct MoviePixel
{
    int r, g, b;
};

inline ::testing::AssertionResult NearMoviePixel(const MoviePixel& actual, const MoviePixel& expected, int tolerance)
{
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance && std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "read " << actual.r << ", " << actual.g << ", " << actual.b << "; expected " << expected.r << ", "
                                         << expected.g << ", " << expected.b << " within " << tolerance;
}

// The main surface's pixel at (x, y) counted from its top left.
inline MoviePixel MainSurfacePixel(int x, int y)
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    if (!ReadMainSurfacePixels(width, height, rgba) || x >= width || y >= height)
        return MoviePixel{-1, -1, -1};
    const uint8_t* p = rgba.data() + (size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4;
    return MoviePixel{p[0], p[1], p[2]};
}

// A texture's pixel at (x, y) counted from its first row, read through a framebuffer on the current
// context (the bindings are put back).
inline MoviePixel TexturePixel(uint32_t texture, int x, int y)
{
    GLint previousFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    uint8_t p[4] = {0, 0, 0, 0};
    MoviePixel pixel{-1, -1, -1};
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
    {
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        pixel = MoviePixel{p[0], p[1], p[2]};
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
    return pixel;
}
