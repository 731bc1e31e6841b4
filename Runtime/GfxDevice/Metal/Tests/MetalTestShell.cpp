/*
 * Stands up a simulated Metal device, layer and pair of command queues, and routes the engine's
 * global Metal services to them so that device code can run in tests. The constructor installs
 * callbacks that find the live shell through a static pointer, then optionally creates the
 * graphics device, builds a colour and a depth back buffer and begins a frame. Frame callbacks log
 * their calls and move drawables from the layer to the presented list. The destructor undoes this
 * and puts back the services and caps saved at construction. Console capture and helpers for
 * searching recorded command lines complete the support code.
 */
#include "Runtime/GfxDevice/Metal/Tests/MetalTestShell.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/MetalClassTable.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

// The services table takes plain function pointers with no context argument, so the callbacks
// reach their shell through this pointer. It must be set whenever one of them runs, as they
// dereference it unchecked.
MetalTestShell* MetalTestShell::s_Current = nullptr;

namespace
{
    mtl::DeviceRef ShellDevice() { return MetalTestShell::Current()->device; }
    int ShellOSVersion() { return MetalTestShell::Current()->device->SystemVersion(); }
    // Looks up activeQueue on each call, so changing the index redirects later callers without
    // reinstalling the services. Only 0 and 1 have queues created for them.
    mtl::CommandQueueRef ShellQueue()
    {
        MetalTestShell* shell = MetalTestShell::Current();
        return shell->queues[shell->activeQueue];
    }
    RenderSurfaceBase* ShellColor() { return MetalTestShell::Current()->color; }
    RenderSurfaceBase* ShellDepth() { return MetalTestShell::Current()->depth; }
    // The source must be a MetalTestShell, which is what drawableSource is set to on the colour
    // surface. The drawable is kept on the shell so ShellEndFrame can present it; if the layer
    // yields none, the result is null.
    mtl::TextureRef ShellNextDrawable(void* source)
    {
        MetalTestShell* shell = static_cast<MetalTestShell*>(source);
        shell->drawable = shell->layer.NextDrawable();
        return shell->drawable != nullptr ? shell->drawable->GetTexture() : nullptr;
    }
    // A frame that took no drawable logs "end" and presents nothing. Otherwise the drawable joins
    // the presented list even when there is no present command buffer, and the reset stops a
    // second call from presenting it again.
    void ShellEndFrame()
    {
        MetalTestShell* shell = MetalTestShell::Current();
        shell->events.push_back("end");
        if (shell->drawable != nullptr)
        {
            mtl::CommandBufferRef buffer = GetMetalPresentCommandBuffer();
            if (buffer != nullptr)
                buffer->PresentDrawable(shell->drawable);
            shell->presented.push_back(shell->drawable);
            shell->drawable.reset();
        }
    }
    void ShellStartFrame()
    {
        MetalTestShell* shell = MetalTestShell::Current();
        shell->events.push_back("start");
        ToMetal(shell->color)->drawableSource = shell;
    }
    void ShellReport() { MetalTestShell::Current()->events.push_back("report"); }
    float ShellVideoMemory() { return 512.0f; }
}

// The initialiser list saves the services and caps before the body can replace or alter them, so
// the destructor can restore both.
MetalTestShell::MetalTestShell(const MetalShellAnswers& answers, bool createDevice)
    : m_PreviousServices(GetMetalServices()), m_PreviousCaps(GetGraphicsCaps())
{
    s_Current = this;
    TextureIdMap::Create();
    device = std::make_shared<mtl::Device>();
    device->SetName(answers.name);
    // An empty list leaves the device with the feature sets it was constructed with.
    if (!answers.featureSets.empty())
        device->SetSupportedFeatureSets(answers.featureSets);
    device->SetSupportedSampleCounts(answers.sampleCounts);
    device->SetSystemVersion(answers.systemVersion);
    layer.SetDevice(device);
    layer.SetPixelFormat(mtl::kPixelFormatBGRA8Unorm);
    layer.SetDrawableSize(750, 1334);
    queues[0] = device->NewCommandQueue();
    queues[1] = device->NewCommandQueue();

    MetalServices services;
    services.getMetalDevice = &ShellDevice;
    services.getOSVersionPacked = &ShellOSVersion;
    services.estimateVideoMemoryMB = &ShellVideoMemory;
    services.mainDisplayCommandQueue = &ShellQueue;
    services.mainDisplayColorSurface = &ShellColor;
    services.mainDisplayDepthSurface = &ShellDepth;
    services.metalNextDrawable = &ShellNextDrawable;
    services.endFrameRendering = &ShellEndFrame;
    services.startFrameRendering = &ShellStartFrame;
    services.reportGfxDeviceStatsToAppShell = &ShellReport;
    // Must come before CreateGfxDeviceMetal, so that device creation finds the shell's device and
    // queues through the services. The callbacks are usable by now because s_Current, device and
    // queues are already set.
    InstallMetalServices(services);
    // Without a device, a test still gets the simulated Metal objects and the installed services,
    // but no surfaces and no open frame.
    if (!createDevice)
        return;

    gfx = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    if (gfx == nullptr)
        return;
    SetGfxDeviceForTests(gfx);

    // Matches the layer's drawable size, since a drawable serves as the colour target or as its
    // resolve.
    ShellSurfaceSize size;
    size.width = 750;
    size.height = 1334;
    size.backBuffer = true;
    size.samples = answers.backBufferSamples;
    if (answers.backBufferSamples > 1)
    {
        // The multisample colour is drawn into; the drawable taken each frame is its resolve.
        mtl::TextureDescriptor colorDescriptor = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 750, 1334);
        colorDescriptor.type = mtl::kTextureType2DMultisample;
        colorDescriptor.sampleCount = answers.backBufferSamples;
        colorDescriptor.usage = mtl::kTextureUsageRenderTarget;
        colorDescriptor.storageMode = mtl::kStorageModePrivate;
        mtl::TextureRef multisample = device->NewTexture(colorDescriptor);
        color = InitShellRenderSurface(nullptr, true, 2, RegisterShellTexture(nullptr, multisample), mtl::kPixelFormatBGRA8Unorm, 0, size);
        // A stand-in until the first frame's drawable takes its place.
        ToMetal(color)->resolveOrStencil = device->NewTexture(mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatBGRA8Unorm, 750, 1334));
    }
    else
        color = InitShellRenderSurface(nullptr, true, 2, RegisterShellTexture(nullptr, nullptr), mtl::kPixelFormatBGRA8Unorm, 0, size);
    ToMetal(color)->drawableSource = this;
    mtl::TextureDescriptor depthDescriptor = mtl::TextureDescriptor::Texture2D(mtl::kPixelFormatDepth32Float, 750, 1334);
    depthDescriptor.usage = mtl::kTextureUsageRenderTarget;
    depthDescriptor.storageMode = mtl::kStorageModePrivate;
    // Metal requires the attachments of one pass to share a sample count, so depth follows colour:
    // with backBufferSamples at 4, both textures have 4 samples.
    if (answers.backBufferSamples > 1)
    {
        depthDescriptor.type = mtl::kTextureType2DMultisample;
        depthDescriptor.sampleCount = answers.backBufferSamples;
    }
    depthTexture = device->NewTexture(depthDescriptor);
    depth = InitShellRenderSurface(nullptr, false, 2, RegisterShellTexture(nullptr, depthTexture), mtl::kPixelFormatDepth32Float, 0, size);
    // Comes last because the frame is opened on both finished surfaces.
    gfx->BeginMetalFrame(color, depth);
}

// Teardown runs in dependency order: surfaces go while gfx and the texture ID map still exist, and
// the services and s_Current stay in place until the device is gone.
MetalTestShell::~MetalTestShell()
{
    if (gfx != nullptr)
    {
        device->HoldCompletion(false);
        SetGfxDeviceForTests(nullptr);
        for (RenderSurfaceBase* surface : {color, depth})
        {
            if (surface == nullptr)
                continue;
            // Reads textureID from the surface, so it has to precede the dealloc.
            UnregisterTextureMetal(surface->textureID);
            gfx->DeallocRenderSurface(surface);
        }
        VELTO_DELETE(gfx, kMemGfxDevice);
        gfx = nullptr;
    }
    // Repeated outside the branch for shells built without gfx; completion must not be held when
    // waiting for the device to go idle.
    device->HoldCompletion(false);
    device->WaitUntilIdle();
    drawable.reset();
    presented.clear();
    depthTexture.reset();
    metal::ClearMetalClasses();
    TextureIdMap::Destroy();
    InstallMetalServices(m_PreviousServices);
    GetGraphicsCaps() = m_PreviousCaps;
    s_Current = nullptr;
}

RenderTargetSetup MetalTestShell::BackBufferSetup() const { return ColorDepthSetup(color, depth); }

RenderTargetSetup ColorDepthSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    return setup;
}

// ---- The environment ---------------------------------------------------------------------------

#include "Runtime/Shaders/FastPropertyName.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    class MetalDeviceTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            InitializeShaderPropertyNames();
            InitializeGraphicsCaps();
        }
    };
}

VELTO_TEST_ENVIRONMENT(MetalDeviceTestEnvironment);

namespace
{
    bool CaptureMetalConsole(int, const char* format, va_list args)
    {
        // Formatted text beyond 1023 characters is cut off, as vsnprintf reserves the last byte
        // for the terminator.
        char text[1024];
        vsnprintf(text, sizeof(text), format, args);
        MetalConsoleCapture::Text() += text;
        return false;
    }
}

// Clears the shared text before hooking the log, so a capture starts empty. The text outlives the
// capture and stays readable until the next one begins.
MetalConsoleCapture::MetalConsoleCapture()
{
    Text().clear();
    SetLogPrintHook(&CaptureMetalConsole);
}

MetalConsoleCapture::~MetalConsoleCapture() { SetLogPrintHook(nullptr); }

// A function-local static is built on first use, so the hook can append to it whatever the order
// of static initialisation.
std::string& MetalConsoleCapture::Text()
{
    static std::string text;
    return text;
}

// Every line ends in a newline, the last included: "a" and "b" give "a\nb\n", and an empty list
// gives an empty string.
std::string JoinRecordLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Counts matching lines, not occurrences: a line containing the needle twice adds one. An empty
// needle matches every line.
int CountRecordLines(const std::vector<std::string>& lines, const std::string& needle)
{
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(needle) != std::string::npos; }));
}

std::vector<std::string> RecordLinesSince(const mtl::CommandBufferRef& buffer, size_t start)
{
    std::vector<std::string> lines = buffer->Record();
    // Clamping keeps the erase within range: of 5 lines, start 2 leaves the last 3, while start 9
    // is cut to 5 and leaves none.
    lines.erase(lines.begin(), lines.begin() + ptrdiff_t(std::min(start, lines.size())));
    return lines;
}
