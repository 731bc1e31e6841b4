#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Testing/Harness/EngineTestEnvironment.h"

int TestGfxDevice::s_Destroyed = 0;

TestGfxDevice::TestGfxDevice(int renderer) : GfxThreadableDevice(kMemGfxDevice)
{
    m_Renderer = (GfxDeviceRenderer)renderer;
    m_IsThreadable = true;
    m_MaxBufferedFrames = 1;
}

TestGfxDevice::~TestGfxDevice()
{
    ReleaseDeviceResources();
    ++s_Destroyed;
}

int TestGfxDevice::CountCalls(const std::string& call) const
{
    int count = 0;
    for (const std::string& c : calls)
        count += c == call ? 1 : 0;
    return count;
}

void TestGfxDevice::ClearDirtyFlags()
{
    m_BuiltinParamValues.dirty = false;
    m_State.renderStateDirty = false;
    m_MatrixChangeFlags = 0;
}

void TestGfxDevice::SetSharedBuffers(GfxBuffer* channel0, GfxBuffer* quad16, GfxBuffer* quad32)
{
    m_DefaultChannelBuffers[0] = channel0;
    m_QuadIndexBuffer16 = quad16;
    m_QuadIndexBuffer32 = quad32;
    m_QuadCount32 = quad32 != nullptr ? 100 : 0;
}

void TestGfxDevice::InvalidateState()
{
    GfxThreadableDevice::InvalidateState();
    calls.push_back("InvalidateState");
}

void TestGfxDevice::SetBackfaceMode(bool clockwise) { calls.push_back(clockwise ? "SetBackfaceMode 1" : "SetBackfaceMode 0"); }

void TestGfxDevice::DeleteBuffer(GfxBuffer*) { calls.push_back("DeleteBuffer"); }

// ---- Service doubles ---------------------------------------------------------------------------

GfxServiceDoubles& GetGfxServiceDoubles()
{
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
        return 0;
    }

    GfxDevice* DoubleCreateGLESDevice(int renderer)
    {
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
        GetGfxServiceDoubles().clientModes.push_back(mode);
        return GetGfxServiceDoubles().clientResult;
    }

    void DoubleRunTextureService(GfxTextureService service) { GetGfxServiceDoubles().textureServices.push_back(service); }
}

int DoubleFallbackFormat(int graphicsFormat)
{
    ++GetGfxServiceDoubles().fallbackCalls;
    switch (graphicsFormat)
    {
        case 10: return 11;
        case 11: return 12;
        case 20: return 21;
        case 21: return 20;
        default: return 0;
    }
}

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

GfxLogCapture::GfxLogCapture() { GetGlobalCallbacks().onLogEntry.Register(&GfxLogCapture::OnLogEntry, this); }

GfxLogCapture::~GfxLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&GfxLogCapture::OnLogEntry, this); }

void GfxLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    GfxLogCapture* capture = const_cast<GfxLogCapture*>(static_cast<const GfxLogCapture*>(self));
    capture->m_Text += entry.message;
    capture->m_Text += "\n";
}

int FindEndGraphicsJobsLateStep()
{
    for (int step = 0; step < kPlayerLoopStepCount; ++step)
        if (std::strcmp(GetPlayerLoopStepName(step), "EndGraphicsJobsLate") == 0)
            return step;
    return -1;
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
            DestroyGfxDevice();
            SetRealGfxDevice(nullptr);
            SetRealGfxDeviceThread(CurrentThreadID());
            SetCurrentGfxThreadingMode(kGfxThreadingModeDirect);
            ResetGfxDeviceServices();
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
            SetBatchmode(false);
            GetGfxServiceDoubles() = GfxServiceDoubles();
            int step = FindEndGraphicsJobsLateStep();
            if (step >= 0)
                GetPlayerLoopCallbacks().steps[step] = nullptr;
        }
    };
}

VELTO_TEST_ENVIRONMENT(GfxDeviceTestEnvironment);
