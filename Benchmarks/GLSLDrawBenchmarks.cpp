// Draws of one small indexed mesh on a real headless ES context: 10,000 draws, each after its own
// world matrix, with program, streams and declaration unchanged, through the device's DrawBuffers;
// against the GL calls the device makes for them (the object-to-world and world-to-object matrices
// and one glDrawElements) issued directly through the entry table; the device is expected within 1.5
// times the direct calls. The two are timed in alternating rounds of the 10,000 draws each, by the
// calling thread's processor time, each round's rendering finished after its draws and left out (so
// that no round's rasterization falls into the other side's), for at least ten seconds, and the goal
// reads the median of round pairs in both orders: the best of five interleaved repetitions of ten
// calls each, about a second in all, swung 2x between two runs of a loaded machine.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/AlternatingRounds.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    constexpr const char* kGoalName = "GLSLDraw";
    constexpr double kGoal = 1.5;  // the device within this many times the direct calls
    const int kDrawCount = 10000;
    const char kProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_WorldToObject;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "uniform lowp vec4 _Color;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = velto_MatrixVP * velto_ObjectToWorld * in_POSITION0 + velto_WorldToObject[3] * 0.0; }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = _Color; }\n#endif\n";

    GfxDeviceGLES* s_Device = nullptr;
    GlslGpuProgramGLES* s_Program = nullptr;
    GfxBuffer* s_Vertices = nullptr;
    GfxBuffer* s_Indices = nullptr;
    VertexDeclaration* s_Declaration = nullptr;
    std::vector<Matrix4x4f> s_Worlds;

    // The calling thread's processor seconds of the 10,000 draws through the device; the rendering
    // is finished after them, untimed.
    double DeviceDraws()
    {
        GfxDeviceGLES& device = *s_Device;
        VertexStreamSource stream;
        stream.buffer = s_Vertices;
        stream.stride = 12;
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        const double start = RoundClockSeconds(RoundClock::kThreadProcessor);
        for (const Matrix4x4f& world : s_Worlds)
        {
            device.SetWorldMatrix(world);
            device.DrawBuffers(s_Indices, 2, &stream, 1, &range, 1, s_Declaration);
        }
        const double end = RoundClockSeconds(RoundClock::kThreadProcessor);
        device.FinishRendering();
        return end - start;
    }

    // The same for the GL calls made directly.
    double DirectCalls()
    {
        ApiGLES& api = s_Device->GetApi();
        auto matrix4fv = reinterpret_cast<PFNGLUNIFORMMATRIX4FVPROC>(api.GetEntry(kGL_glUniformMatrix4fv));
        auto drawElements = reinterpret_cast<PFNGLDRAWELEMENTSPROC>(api.GetEntry(kGL_glDrawElements));
        const int32_t* locations = s_Program->GetBuiltinLocations();
        Matrix4x4f inverse;
        const double start = RoundClockSeconds(RoundClock::kThreadProcessor);
        for (const Matrix4x4f& world : s_Worlds)
        {
            (void)InvertAffineMatrix4x4(world, inverse);
            matrix4fv(locations[0], 1, GL_FALSE, world.GetPtr());
            matrix4fv(locations[1], 1, GL_FALSE, inverse.GetPtr());
            drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        }
        const double end = RoundClockSeconds(RoundClock::kThreadProcessor);
        s_Device->FinishRendering();
        return end - start;
    }

    bool Prepare(GfxDeviceGLES& device)
    {
        GpuProgramCreationParams params;
        s_Program = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kProgram, sizeof(kProgram) - 1, params));
        if (!s_Program->IsSupported() || params.outputParameters == nullptr)
            return false;
        static GpuProgramParameters s_Layout;
        s_Layout = *params.outputParameters;
        GpuProgram* programs[5] = {s_Program, nullptr, nullptr, nullptr, nullptr};
        const GpuProgramParameters* layouts[5] = {&s_Layout, nullptr, nullptr, nullptr, nullptr};
        const uint8_t* values[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        device.SetShadersThreadable(programs, layouts, values);

        const float positions[12] = {-0.1f, -0.1f, 0, 0.1f, -0.1f, 0, 0.1f, 0.1f, 0, -0.1f, 0.1f, 0};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(positions);
        vertexDesc.target = kGfxBufferTargetVertex;
        vertexDesc.stride = 12;
        s_Vertices = device.CreateBuffer(vertexDesc, positions, 0);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(indices);
        indexDesc.target = kGfxBufferTargetIndex;
        indexDesc.stride = 2;
        s_Indices = device.CreateBuffer(indexDesc, indices, 0);
        VertexChannelsInfo layout;
        layout.channels[0].format = 0;
        layout.channels[0].dimension = 3;
        s_Declaration = device.GetVertexDeclaration(layout);
        for (int i = 0; i < kDrawCount; ++i)
        {
            Matrix4x4f world;
            world.SetIdentity();
            world.m_Data[12] = (float)(i % 100) / 100.0f - 0.5f;
            world.m_Data[13] = (float)(i / 100) / 100.0f - 0.5f;
            s_Worlds.push_back(world);
        }
        // Everything but the world matrix is in place before the measured draws.
        device.SetWorldMatrix(s_Worlds[0]);
        VertexStreamSource stream;
        stream.buffer = s_Vertices;
        stream.stride = 12;
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        device.DrawBuffers(s_Indices, 2, &stream, 1, &range, 1, s_Declaration);
        device.FinishRendering();
        return s_Vertices != nullptr && s_Indices != nullptr && s_Declaration != nullptr;
    }
}

int main()
{
    InstallEGLLayer();
    InitializeShaderPropertyNames();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return ReportUnmeasured(kGoalName, kGoal, GoalBound::kAtMost);
    s_Device = static_cast<GfxDeviceGLES*>(device);
    if (!Prepare(*s_Device))
    {
        printf("the benchmark's program or buffers could not be made\n");
        return ReportUnmeasured(kGoalName, kGoal, GoalBound::kAtMost);
    }

    const AlternatingPlan plan{.roundsPerBlock = 50, .minSeconds = 10.0, .maxSeconds = 40.0, .steady = 1.1};
    const AlternatingResult rounds = TimeAlternatingRoundsTimedBySides(&DeviceDraws, &DirectCalls, plan);
    PrintAlternatingRounds("10,000 draws through DrawBuffers against direct GL calls", rounds);
    const double ratio = rounds.ratio;
    if (std::isfinite(ratio))
    {
        printf("one draw: %.2f us through DrawBuffers, %.2f us as direct GL calls: the device takes %.2fx the time\n", 1e6 * rounds.firstSeconds / kDrawCount,
               1e6 * rounds.secondSeconds / kDrawCount, ratio);
    }
    ReportGoal(kGoalName, ratio, kGoal, GoalBound::kAtMost);
    s_Device->DeleteBuffer(s_Vertices);
    s_Device->DeleteBuffer(s_Indices);
    s_Device->DestroyGpuProgram(s_Program);
    s_Device = nullptr;
    DestroyHeadlessGLESDevice(device);
    return 0;
}
