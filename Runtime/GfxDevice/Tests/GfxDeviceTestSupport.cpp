#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Testing/Harness/EngineTestEnvironment.h"

// Not reset between tests; compare it with a value read beforehand.
int TestGfxDevice::s_Destroyed = 0;

TestGfxDevice::TestGfxDevice(int renderer) : GfxThreadableDevice(kMemGfxDevice)
{
    m_Renderer = (GfxDeviceRenderer)renderer;
    m_IsThreadable = true;
    m_MaxBufferedFrames = 1;
}

TestGfxDevice::~TestGfxDevice()
{
    // Done here and not left to the base: once this destructor has finished, virtual calls such as
    // DeleteBuffer no longer reach this class.
    ReleaseDeviceResources();
    ++s_Destroyed;
}

// Matches the whole string: "SetBackfaceMode" does not count an entry "SetBackfaceMode 1".
int TestGfxDevice::CountCalls(const std::string& call) const
{
    int count = 0;
    for (const std::string& c : calls)
        count += c == call ? 1 : 0;
    return count;
}

void TestGfxDevice::ClearDirtyFlags()
{
    // Dirty state is kept in three places; clearing them together lets a test see which one a
    // later call marks.
    m_BuiltinParamValues.dirty = false;
    m_State.renderStateDirty = false;
    m_MatrixChangeFlags = 0;
}

void TestGfxDevice::SetSharedBuffers(GfxBuffer* channel0, GfxBuffer* quad16, GfxBuffer* quad32)
{
    m_DefaultChannelBuffers[0] = channel0;
    m_QuadIndexBuffer16 = quad16;
    m_QuadIndexBuffer32 = quad32;
    // The count follows the buffer, so a null buffer never comes with a count above 0.
    m_QuadCount32 = quad32 != nullptr ? 100 : 0;
}

void TestGfxDevice::InvalidateState()
{
    // The base runs first, so calls it makes into this class are listed before this entry.
    GfxThreadableDevice::InvalidateState();
    calls.push_back("InvalidateState");
}

void TestGfxDevice::SetBackfaceMode(bool clockwise) { calls.push_back(clockwise ? "SetBackfaceMode 1" : "SetBackfaceMode 0"); }

// Records the call without freeing the buffer, which stays with whoever made it.
void TestGfxDevice::DeleteBuffer(GfxBuffer*) { calls.push_back("DeleteBuffer"); }

// ---- Service doubles ---------------------------------------------------------------------------

GfxServiceDoubles& GetGfxServiceDoubles()
{
    // Made on first use and then shared. ResetAfterTest assigns over it in place, so references to
    // it stay valid.
    static GfxServiceDoubles doubles;
    return doubles;
}

namespace
{
    int64_t DoubleQueryShell(GfxShellQuery query)
    {
        GfxServiceDoubles& doubles = GetGfxServiceDoubles();
        switch (query)
        {
            case GfxShellQuery::SelectedRenderingAPI: return doubles.renderingAPI;
            case GfxShellQuery::NotifyGfxInited: ++doubles.notifyGfxInited; return 0;
            case GfxShellQuery::ProcessorCount: return doubles.processorCount;
            case GfxShellQuery::PhysicalMemoryMB: return doubles.physicalMemoryMB;
        }
        // A query without a case above answers 0.
        return 0;
    }

    GfxDevice* DoubleCreateGLESDevice(int renderer)
    {
        // Recorded before the renderer is checked, so a refused attempt shows up in the list too.
        GetGfxServiceDoubles().createdRenderers.push_back(renderer);
        // The test device stands for renderers 8 and 11; 17 has none here.
        if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x)
            return nullptr;
        return VELTO_NEW(TestGfxDevice, kMemGfxDevice, renderer);
    }

    GfxDevice* DoubleCreateMetalDevice()
    {
        GetGfxServiceDoubles().createdRenderers.push_back(kGfxRendererMetal);
        return VELTO_NEW(TestGfxDevice, kMemGfxDevice, kGfxRendererMetal);
    }

    GfxDevice* DoubleCreateClientDevice(int, int, int mode)
    {
        // The mode is recorded even when clientResult is null. The result is not made here: each
        // call returns the pointer the test stored.
        GetGfxServiceDoubles().clientModes.push_back(mode);
        return GetGfxServiceDoubles().clientResult;
    }

    void DoubleRunTextureService(GfxTextureService service) { GetGfxServiceDoubles().textureServices.push_back(service); }
}

int DoubleFallbackFormat(int graphicsFormat)
{
    ++GetGfxServiceDoubles().fallbackCalls;
    // The table holds a chain and a loop. 10 leads to 11, then 12, then 0, which ends it; 20 and
    // 21 lead to each other, so a caller that follows fallbacks needs its own stop.
    switch (graphicsFormat)
    {
        case 10: return 11;
        case 11: return 12;
        case 20: return 21;
        case 21: return 20;
        default: return 0;
    }
}

// The table carries no state: each copy reports to the same doubles.
GfxDeviceServices MakeDoubleGfxDeviceServices()
{
    GfxDeviceServices services;
    services.queryShell = &DoubleQueryShell;
    services.createGLESDevice = &DoubleCreateGLESDevice;
    services.createMetalDevice = &DoubleCreateMetalDevice;
    services.createClientDevice = &DoubleCreateClientDevice;
    services.runTextureService = &DoubleRunTextureService;
    services.getFallbackFormat = &DoubleFallbackFormat;
    return services;
}

// ---- Log capture -------------------------------------------------------------------------------

GfxLogCapture::GfxLogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    // Registered with this object's address, so the capture must stay where it is until the
    // destructor unregisters the same pair.
    GetGlobalCallbacks().onLogEntry.Register(&GfxLogCapture::OnLogEntry, this);
}

GfxLogCapture::~GfxLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&GfxLogCapture::OnLogEntry, this); }

void GfxLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    // The pointer is the one given to Register. Casting const away is allowed because the capture
    // itself was not made const.
    GfxLogCapture* capture = const_cast<GfxLogCapture*>(static_cast<const GfxLogCapture*>(self));
    capture->m_Text += entry.message;
    // The line break keeps a search from matching across two entries.
    capture->m_Text += "\n";
}

// Looks the step up by name and returns its index, or -1 when no step has it; callers must check
// before indexing the steps.
int FindEndGraphicsJobsLateStep()
{
    for (int step = 0; step < kPlayerLoopStepCount; ++step)
        if (std::strcmp(GetPlayerLoopStepName(step), "EndGraphicsJobsLate") == 0)
            return step;
    return -1;
}

// ---- The buffer device ------------------------------------------------------------------------

BufferTestDevice::~BufferTestDevice()
{
    // The dynamic VBO hands its buffers back while this device is whole.
    ReleaseDeviceResources();
    // The device owns its scratch buffers; a slot that was never filled is null, which delete
    // accepts.
    for (Buffer* scratch : m_Scratch)
        delete scratch;
    for (Declaration* declaration : declarations)
        delete declaration;
}

GfxBuffer* BufferTestDevice::CreateBuffer(const GfxBufferDesc& desc, const void* data, uint32_t)
{
    // Recorded before the failure switch, so a test also sees the requests that were refused.
    created.push_back(desc);
    if (failCreation)
        return nullptr;
    Buffer* buffer = new Buffer(desc);
    if (data != nullptr)
        std::memcpy(buffer->bytes.data(), data, desc.size);
    return buffer;
}

void* BufferTestDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    Buffer* memory = static_cast<Buffer*>(buffer);
    // The range must end inside the buffer: in one of 64 bytes, offset 48 with size 32 ends at 80
    // and gives null. Otherwise the pointer leads straight into the bytes, so writes show at once.
    if (memory == nullptr || offset + size > memory->bytes.size())
        return nullptr;
    return memory->bytes.data() + offset;
}

void BufferTestDevice::DeleteBuffer(GfxBuffer* buffer)
{
    // Null counts as a call too, and deleting it does nothing.
    ++deleted;
    delete static_cast<Buffer*>(buffer);
}

VertexDeclaration* BufferTestDevice::GetVertexDeclaration(const VertexChannelsInfo& layout)
{
    Declaration* declaration = new Declaration;
    std::memcpy(declaration->layout, &layout, sizeof(declaration->layout));
    uint32_t streams = 0;
    // Each channel has four entries. The low three bits of the last say whether it is present, the
    // low two bits of the first name its stream. A present channel on stream 2 sets mask bit 4;
    // channels on one stream share a bit.
    for (int channel = 0; channel < 12; ++channel)
        if ((declaration->layout[channel * 4 + 3] & 7) != 0)
            streams |= 1u << (declaration->layout[channel * 4] & 3);
    declaration->SetStreamMask(streams);
    // Each call makes a new declaration, which lives as long as the device.
    declarations.push_back(declaration);
    return declaration;
}

GfxBuffer* BufferTestDevice::GetScratchBuffer(int kind, int vertexCount, int* outStride)
{
    const int stride = kind == 0 ? 16 : 28;
    int count = 1;
    // Rounds up to a power of two, at least 1: 5 vertices become 8, which for kind 0 takes 8 * 16
    // = 128 bytes.
    while (count < vertexCount)
        count <<= 1;
    Buffer*& scratch = m_Scratch[kind & 1];
    if (scratch == nullptr || scratch->bytes.size() < (size_t)(count * stride))
    {
        // Growing replaces the buffer, so a pointer from an earlier call for this slot is no
        // longer valid.
        delete scratch;
        GfxBufferDesc desc;
        desc.size = (size_t)(count * stride);
        desc.target = 1;
        scratch = new Buffer(desc);
        static const uint8_t kKind0[16] = {0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 0};
        static const float kKind1[7] = {0, 0, -1, 1, 0, 0, -1};
        // Every vertex gets the same values. They are written only when the buffer is made; a
        // large enough one is returned as it is.
        for (int v = 0; v < count; ++v)
            std::memcpy(scratch->bytes.data() + v * stride, kind == 0 ? static_cast<const void*>(kKind0) : static_cast<const void*>(kKind1), (size_t)stride);
    }
    *outStride = stride;
    return scratch;
}

void BufferTestDevice::DrawBuffers(GfxBuffer* indexBuffer, int indexSize, const VertexStreamSource* streams, int streamCount,
                                   const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration)
{
    Draw draw;
    draw.indexBuffer = indexBuffer;
    draw.indexSize = indexSize;
    // Streams and ranges are copied, so the caller's arrays may go away; the buffers and the
    // declaration are kept as pointers only.
    draw.streams.assign(streams, streams + streamCount);
    draw.ranges.assign(ranges, ranges + rangeCount);
    draw.declaration = declaration;
    draws.push_back(draw);
}

// ---- The environment ---------------------------------------------------------------------------

namespace
{
    class GfxDeviceTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            InitializeShaderPropertyNames();
            InitializeGraphicsCaps();
        }

        void ResetAfterTest() override
        {
            // Comes first: destroying a device runs texture services and empties caps strings, so
            // it must precede the resets of the services, the caps and the doubles.
            DestroyGfxDevice();
            SetRealGfxDevice(nullptr);
            // A test may have left the role with a thread that has since ended.
            SetRealGfxDeviceThread(CurrentThreadID());
            SetCurrentGfxThreadingMode(kGfxThreadingModeDirect);
            ResetGfxDeviceServices();
            // Caps changed by a test, such as hasGPUFences, must not reach the next one.
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
            SetBatchmode(false);
            GetGfxServiceDoubles() = GfxServiceDoubles();
            // InitializeGfxDevice puts its callback into this slot; emptying it lets the next test
            // see whether start-up fills it.
            int step = FindEndGraphicsJobsLateStep();
            if (step >= 0)
                GetPlayerLoopCallbacks().steps[step] = nullptr;
        }
    };
}

VELTO_TEST_ENVIRONMENT(GfxDeviceTestEnvironment);

void TestGfxDevice::Clear(int flags, const float* color, float depth, uint32_t stencil)
{
    // Four floats are read whatever the flags say, so color must point to that many.
    ClearCall call = {flags, {color[0], color[1], color[2], color[3]}, depth, stencil};
    clearCalls.push_back(call);
}

void TestGfxDevice::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    // Both kinds of resolve share one list, which keeps their order. Source 5 and destination 9
    // give "color 5 9"; neither surface may be null.
    resolves.push_back("color " + std::to_string(source->textureID.id) + " " + std::to_string(destination->textureID.id));
}

void TestGfxDevice::ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    resolves.push_back("depth " + std::to_string(source->textureID.id) + " " + std::to_string(destination->textureID.id));
}
