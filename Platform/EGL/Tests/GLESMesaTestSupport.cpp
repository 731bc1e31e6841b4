/*
 * Boots the GLES device on the EGL layer for a test, collects its log text in static strings and
 * puts the graphics globals back afterwards. StartMesaDevice stores the requested level and zeroes
 * the query counter before it installs LevelShell, because that callback answers from both.
 * Printed text goes to s_Log alone, while posted entries go to s_Log and s_Posted. The read-back
 * helpers fetch GL entry points, so they are for use after the device has started.
 */
#include "Platform/EGL/Tests/GLESMesaTestSupport.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLESServices.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    std::string s_Log;
    std::string s_Posted;
    int s_Level = 2;
    int s_APIQueries = 0;

    bool CapturePrint(int, const char* format, va_list args)
    {
        // vsnprintf cuts a longer message at 8191 characters and still terminates it, so the
        // append below stays in bounds.
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, args);
        s_Log += buffer;
        return false;
    }

    void CaptureEntry(const void*, const LogEntry& entry, LogType, bool)
    {
        s_Log += entry.message;
        s_Log += "\n";
        s_Posted += entry.message;
        s_Posted += "\n";
    }

    // The renderer choice sees ES 3; the device's level request sees the level's API answer.
    int64_t LevelShell(GfxShellQuery query)
    {
        // The first query answers 3 whatever the level is. Later ones answer s_Level + 1, so level
        // 2 gives 3 and level 3 gives 4.
        if (query == GfxShellQuery::SelectedRenderingAPI)
            return s_APIQueries++ == 0 ? 3 : s_Level + 1;
        return MachineGfxShellAnswer(query);
    }

    class MesaTestEnvironment : public EngineTestEnvironment
    {
    public:
        void SetUp() override
        {
            InitializeShaderPropertyNames();
            InitializeGraphicsCaps();
            InstallMiscLayer();
            GetGlobalCallbacks().onLogEntry.Register(&CaptureEntry, this);
        }
        void ResetAfterTest() override
        {
            // The device goes first, while its display and services are still in place; the calls
            // below take those away.
            DestroyGfxDevice();
            SetRealGfxDevice(nullptr);
            SetRealGfxDeviceThread(CurrentThreadID());
            ShutdownDisplayForGLES();
            ResetGfxDeviceServices();
            ResetGLESServices();
            // Tests overwrite caps fields such as maxTextureUnits, so the caps are rebuilt here to
            // keep such a change out of the next test.
            CleanupGraphicsCaps();
            InitializeGraphicsCaps();
            GetGlobalBootConfig().Clear();
            SetLogPrintHook(nullptr);
            s_Log.clear();
            s_Posted.clear();
        }
    };
}
VELTO_TEST_ENVIRONMENT(MesaTestEnvironment);

GfxDevice* StartMesaDevice(int level)
{
    InstallEGLLayer();
    s_Level = level;
    s_APIQueries = 0;
    // Starts from a copy of the installed services and replaces only queryShell, so the other
    // entries stay as they were.
    GfxDeviceServices services = GetGfxDeviceServices();
    services.queryShell = &LevelShell;
    InstallGfxDeviceServices(services);
    GetGlobalBootConfig().Parse("force-gfx-direct=1\n", nullptr, 0);
    // Hooked before initialization so that start-up output is captured too.
    SetLogPrintHook(&CapturePrint);
    return InitializeGfxDevice();
}

std::string& MesaLog() { return s_Log; }
std::string& MesaPosted() { return s_Posted; }

std::string ShaderSource(ApiGLES& api, uint32_t shader)
{
    auto getSource = reinterpret_cast<PFNGLGETSHADERSOURCEPROC>(api.GetEntry(kGL_glGetShaderSource));
    std::vector<char> text(8192, '\0');
    GLsizei length = 0;
    // length leaves out the terminator, so the returned string is exactly the source. The buffer
    // holds 8191 characters plus the terminator, and a longer source comes back cut.
    getSource(shader, (GLsizei)text.size(), &length, text.data());
    return std::string(text.data(), (size_t)length);
}

int AttribLocation(ApiGLES& api, uint32_t program, const char* name)
{
    return reinterpret_cast<PFNGLGETATTRIBLOCATIONPROC>(api.GetEntry(kGL_glGetAttribLocation))(program, name);
}

void GetUniformFloat(ApiGLES& api, uint32_t program, const char* name, float* out)
{
    const GLint location = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(api.GetEntry(kGL_glGetUniformLocation))(program, name);
    auto getProgramResource = reinterpret_cast<void(GL_APIENTRYP)(GLuint, GLint, GLfloat*)>(GetGLProcAddress("glGetUniformfv"));
    // A name that is not an active uniform gives location -1. out is then left untouched, so the
    // caller must initialize it.
    if (getProgramResource != nullptr && location != -1)
        getProgramResource(program, location, out);
}
