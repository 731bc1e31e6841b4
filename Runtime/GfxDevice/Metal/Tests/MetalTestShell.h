#pragma once
// The Metal device tests' shell: MetalServices filled over the Metal layer with one device, a
// 750 x 1334 BGRA8Unorm layer handing out drawables, two command queues and the back-buffer surfaces
// made as the shell makes them. The device answers (name, feature sets, sample counts, system
// version) are set before the Metal device is created.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Metal/MetalLayer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalServices.h"

struct MetalShellAnswers
{
    std::string name = "Apple A11 GPU";
    // Empty: every feature set.
    std::set<int> featureSets;
    std::set<int> sampleCounts{1, 2, 4, 8};
    int systemVersion = 120000;
    // The back buffer's colour and depth samples (above 1: the drawable is the colour's resolve).
    int backBufferSamples = 1;
};

class MetalTestShell
{
public:
    explicit MetalTestShell(const MetalShellAnswers& answers = MetalShellAnswers(), bool createDevice = true);
    ~MetalTestShell();
    MetalTestShell(const MetalTestShell&) = delete;
    MetalTestShell& operator=(const MetalTestShell&) = delete;

    static MetalTestShell* Current() { return s_Current; }

    // The device made over the shell (null when its creation failed).
    GfxDeviceMetal* gfx = nullptr;
    mtl::DeviceRef device;
    mtl::Layer layer;
    mtl::CommandQueueRef queues[2];
    int activeQueue = 0;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    mtl::TextureRef depthTexture;
    // The drawable taken this frame (presented at the frame's end).
    mtl::DrawableRef drawable;
    std::vector<mtl::DrawableRef> presented;
    // "report", "end", "start" in the order the device told the shell.
    std::vector<std::string> events;

    // Runs one frame end and start (the device's PresentFrame).
    void Present() { gfx->PresentFrame(); }
    // The engine device's records of a render target setup.
    RenderTargetSetup BackBufferSetup() const;
    // Waits until the layer has completed everything committed.
    void WaitIdle() { device->WaitUntilIdle(); }

private:
    static MetalTestShell* s_Current;
    MetalServices m_PreviousServices;
    GraphicsCaps m_PreviousCaps;
};

// The console text logged while a capture lives (through the log's print hook), for the tests that
// look for a device message.
class MetalConsoleCapture
{
public:
    MetalConsoleCapture();
    ~MetalConsoleCapture();
    bool Has(const std::string& text) const { return Text().find(text) != std::string::npos; }
    // The text logged since the newest capture began.
    static std::string& Text();
};

// A command buffer's record lines joined one a line, for failure messages.
std::string JoinRecordLines(const std::vector<std::string>& lines);
// How many of the lines contain the needle.
int CountRecordLines(const std::vector<std::string>& lines, const std::string& needle);
// The buffer's record from line start on.
std::vector<std::string> RecordLinesSince(const mtl::CommandBufferRef& buffer, size_t start);
// One colour surface and a depth surface as a render target setup.
RenderTargetSetup ColorDepthSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth);
