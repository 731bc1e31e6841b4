// 10,000 instances of one quad on a real headless ES context through DrawInstancedBatch (per-instance
// matrices and colours packed on worker jobs, uploaded, drawn as instanced draws of 500, then
// glFinish); against raw GL issuing the same frame with the same program, buffers and state (the
// prepared instance data uploaded chunk by chunk, the base instance set, one glDrawElementsInstanced
// per chunk), and against raw per-object draws (a matrix and a colour uniform, one glDrawElements per
// quad). Rates are of wall-clock time (the packing runs on worker threads). The ratios of the best
// rates are printed; the batch is expected within 1.5 times the raw instanced draws.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/HeadlessGLESDevice.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/Camera/InstancedDrawing.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Tests/InstancingMesaScene.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    const int kInstanceCount = 10000;
    // 10,000 divides evenly into 20 draws of 500. The raw path relies on that: it fills and draws
    // only full chunks.
    const int kPerDraw = 500;
    // One source holds both stages, parted by the VERTEX and FRAGMENT conditions. The matrix and
    // the colour are plain uniforms, so they have to be set again for each quad.
    const char kPerObjectProgram[] =
        "#version 300 es\n"
        "uniform highp mat4 velto_ObjectToWorld;\n"
        "uniform highp mat4 velto_MatrixVP;\n"
        "uniform lowp vec4 _Color;\n"
        "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
        "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n#endif\n"
        "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = _Color; }\n#endif\n";

    // The benchmark functions take no arguments of their own, so they share these. main sets the
    // device, Prepare fills in the rest, and main frees the queue, the scene and the per-object
    // program after the last run.
    GfxDeviceGLES* s_Device = nullptr;
    InstancingMesaScene* s_Scene = nullptr;
    RenderNodeQueue* s_Queue = nullptr;
    std::vector<InstanceEntrySlot> s_Entries;
    // The raw path's prepared frame: one block per chunk as the packers would write it.
    std::vector<std::vector<uint8_t>> s_Blocks;
    // One uniform buffer, the size of a single block, serves all the raw chunks in turn.
    uint32_t s_RawBuffer = 0;
    GlslGpuProgramGLES* s_PerObject = nullptr;

    // glFinish returns only when the GL has completed the commands issued so far. Without it a
    // frame's time would cover little more than handing the commands over.
    void Finish() { reinterpret_cast<PFNGLFINISHPROC>(s_Device->GetApi().GetEntry(kGL_glFinish))(); }

    void BM_DrawInstancedBatch(benchmark::State& state)
    {
        s_Scene->Bind();
        for (auto _ : state)
        {
            DrawInstancedBatch(s_Scene->layout, *s_Queue, s_Entries.data(), int(s_Entries.size()), 1, &InstancingMesaScene::GetDrawBuffers);
            // The wait is inside the timed loop, so work still pending on the queue's fences
            // counts towards its own frame and doesn't run into the next.
            s_Queue->WaitForFences();
            Finish();
        }
        // Items are instances, not frames; main's conversion to milliseconds relies on this in all
        // three benchmarks.
        state.SetItemsProcessed(state.iterations() * kInstanceCount);
    }
    // Each repetition is exactly 10 frames, 100,000 instances. UseRealTime is what bases the rate
    // on wall-clock time; the library would otherwise use the main thread's processor time.
    BENCHMARK(BM_DrawInstancedBatch)->Iterations(10)->Repetitions(5)->UseRealTime();

    void BM_RawInstanced(benchmark::State& state)
    {
        // Entry points are fetched before the loop, so their lookup isn't timed.
        ApiGLES& api = s_Device->GetApi();
        auto getInteger = reinterpret_cast<PFNGLGETINTEGERVPROC>(api.GetEntry(kGL_glGetIntegerv));
        auto blockIndex = reinterpret_cast<PFNGLGETUNIFORMBLOCKINDEXPROC>(api.GetEntry(kGL_glGetUniformBlockIndex));
        auto blockInfo = reinterpret_cast<PFNGLGETACTIVEUNIFORMBLOCKIVPROC>(api.GetEntry(kGL_glGetActiveUniformBlockiv));
        auto location = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(api.GetEntry(kGL_glGetUniformLocation));
        auto bindBase = reinterpret_cast<PFNGLBINDBUFFERBASEPROC>(api.GetEntry(kGL_glBindBufferBase));
        auto bindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(api.GetEntry(kGL_glBindBuffer));
        auto subData = reinterpret_cast<PFNGLBUFFERSUBDATAPROC>(api.GetEntry(kGL_glBufferSubData));
        auto uniform1fv = reinterpret_cast<PFNGLUNIFORM1FVPROC>(api.GetEntry(kGL_glUniform1fv));
        auto drawInstanced = reinterpret_cast<PFNGLDRAWELEMENTSINSTANCEDPROC>(api.GetEntry(kGL_glDrawElementsInstanced));

        // The state the device leaves after one batch: program, streams and declaration in place.
        s_Scene->Bind();
        // Only the first 500 entries are passed, since one chunk is enough to leave the state in
        // place.
        DrawInstancedBatch(s_Scene->layout, *s_Queue, s_Entries.data(), kPerDraw, 1, &InstancingMesaScene::GetDrawBuffers);
        s_Queue->WaitForFences();
        GLint program = 0;
        // The GL itself is asked which program the batch left current, so the raw draws run with
        // that very program.
        getInteger(GL_CURRENT_PROGRAM, &program);
        const GLuint block = blockIndex(GLuint(program), "VeltoInstancing_Props");
        GLint binding = 0;
        blockInfo(GLuint(program), block, GL_UNIFORM_BLOCK_BINDING, &binding);
        const GLint base = location(GLuint(program), "velto_BaseInstanceID");
        // The raw buffer takes over the binding point from which the program's block reads, so the
        // draws below see the prepared data.
        bindBase(GL_UNIFORM_BUFFER, GLuint(binding), s_RawBuffer);
        for (auto _ : state)
        {
            for (const std::vector<uint8_t>& chunk : s_Blocks)
            {
                bindBuffer(GL_UNIFORM_BUFFER, s_RawBuffer);
                // Each chunk overwrites the same bytes from offset 0. That is sound because the GL
                // executes commands in order: a draw sees the upload before it, not the one after.
                subData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(chunk.size()), chunk.data());
                const float half = 0.5f;
                // The base is the same for each chunk, as each block holds its own 500 instances
                // from the first slot on.
                uniform1fv(base, 1, &half);
                // Six indices make the quad's two triangles, and the null pointer means offset 0
                // in the bound index buffer.
                drawInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, kPerDraw);
            }
            Finish();
        }
        state.SetItemsProcessed(state.iterations() * kInstanceCount);
    }
    BENCHMARK(BM_RawInstanced)->Iterations(10)->Repetitions(5)->UseRealTime();

    void BM_RawPerObject(benchmark::State& state)
    {
        ApiGLES& api = s_Device->GetApi();
        auto useProgram = reinterpret_cast<PFNGLUSEPROGRAMPROC>(api.GetEntry(kGL_glUseProgram));
        auto location = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(api.GetEntry(kGL_glGetUniformLocation));
        auto matrix4fv = reinterpret_cast<PFNGLUNIFORMMATRIX4FVPROC>(api.GetEntry(kGL_glUniformMatrix4fv));
        auto uniform4fv = reinterpret_cast<PFNGLUNIFORM4FVPROC>(api.GetEntry(kGL_glUniform4fv));
        auto drawElements = reinterpret_cast<PFNGLDRAWELEMENTSPROC>(api.GetEntry(kGL_glDrawElements));
        s_Scene->Bind();
        // This batch is drawn only for the quad's vertex and index buffers it leaves bound; the
        // program is replaced just below.
        DrawInstancedBatch(s_Scene->layout, *s_Queue, s_Entries.data(), kPerDraw, 1, &InstancingMesaScene::GetDrawBuffers);
        s_Queue->WaitForFences();
        const GLuint program = s_PerObject->GetGLProgram();
        // This has to come before the uniform calls, which act on the current program.
        useProgram(program);
        const GLint world = location(program, "velto_ObjectToWorld");
        const GLint viewProjection = location(program, "velto_MatrixVP");
        const GLint color = location(program, "_Color");
        Matrix4x4f identity;
        identity.SetIdentity();
        // Uniform values stay with the program, so the view-projection is set once for all frames.
        matrix4fv(viewProjection, 1, GL_FALSE, identity.GetPtr());
        // Colours are turned into floats ahead of the loop, for example byte 51 into 0.2, to keep
        // the conversion out of the timing.
        std::vector<float> colors(size_t(kInstanceCount) * 4);
        for (int i = 0; i < kInstanceCount; ++i)
        {
            uint8_t bytes[4];
            InstancingMesaScene::ColorBytes(i, bytes);
            for (int c = 0; c < 4; ++c)
                colors[size_t(i) * 4 + size_t(c)] = bytes[c] / 255.0f;
        }
        for (auto _ : state)
        {
            for (int i = 0; i < kInstanceCount; ++i)
            {
                // Three GL calls a quad, 30,000 a frame, against four for each chunk of 500 in the
                // raw instanced path.
                matrix4fv(world, 1, GL_FALSE, s_Queue->GetNode(i).worldMatrix.GetPtr());
                uniform4fv(color, 1, &colors[size_t(i) * 4]);
                drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
            }
            Finish();
        }
        state.SetItemsProcessed(state.iterations() * kInstanceCount);
        // The program was changed by direct GL calls the device didn't see, so its state is
        // invalidated before other benchmarks draw through it.
        s_Device->InvalidateState();
    }
    BENCHMARK(BM_RawPerObject)->Iterations(10)->Repetitions(5)->UseRealTime();

    bool Prepare()
    {
        s_Scene = new InstancingMesaScene(*s_Device, 100, 100);
        // The layout has to hold exactly 500 instances a draw, because the raw path's blocks and
        // draw calls are built on that number.
        if (!s_Scene->program->IsSupported() || s_Scene->layout.instancesPerDraw != uint32_t(kPerDraw))
            return false;
        s_Queue = new RenderNodeQueue(kMemDefault);
        s_Scene->FillNodes(*s_Queue, s_Entries, kInstanceCount);

        // The raw frame: matrices then colours of each chunk at the block's offsets.
        const InstancedPropertyLayout& layout = s_Scene->layout;
        // The upper 32 bits of the entry are used as the byte size of the uniform block.
        const uint32_t size = uint32_t(layout.buffers[0] >> 32);
        for (int first = 0; first < kInstanceCount; first += kPerDraw)
        {
            // Zeroed, so bytes that no record covers, such as padding, have a defined value.
            std::vector<uint8_t> block(size, 0);
            for (const InstancedPropertyRecord& record : layout.records)
                for (int k = 0; k < kPerDraw; ++k)
                {
                    const RenderNode& node = s_Queue->GetNode(first + k);
                    // Any record other than the object-to-world matrix is filled from the node's
                    // single custom property. A layout with a second property would need a further
                    // case here.
                    const void* value = record.builtin == kInstancedObjectToWorld ? static_cast<const void*>(node.worldMatrix.GetPtr())
                                                                                  : static_cast<const void*>(node.GetSingleCustomProperties()->GetValueBytes());
                    // Each property is an array of its own within the block. With offset 32000 and
                    // stride 16, instance 2 lands at byte 32032.
                    std::memcpy(block.data() + record.offset + size_t(k) * record.stride, value, record.GetElementBytes());
                }
            s_Blocks.push_back(block);
        }
        ApiGLES& api = s_Device->GetApi();
        reinterpret_cast<PFNGLGENBUFFERSPROC>(api.GetEntry(kGL_glGenBuffers))(1, &s_RawBuffer);
        reinterpret_cast<PFNGLBINDBUFFERPROC>(api.GetEntry(kGL_glBindBuffer))(GL_UNIFORM_BUFFER, s_RawBuffer);
        // Null data only reserves the storage. Each chunk has exactly this size, so the later
        // uploads fit.
        reinterpret_cast<PFNGLBUFFERDATAPROC>(api.GetEntry(kGL_glBufferData))(GL_UNIFORM_BUFFER, GLsizeiptr(size), nullptr, GL_DYNAMIC_DRAW);

        GpuProgramCreationParams params;
        // The length leaves out the terminating zero that sizeof counts.
        s_PerObject = static_cast<GlslGpuProgramGLES*>(CreateGlslGpuProgramGLES(kPerObjectProgram, sizeof(kPerObjectProgram) - 1, params));
        return s_PerObject->IsSupported();
    }
}

int main(int argc, char** argv)
{
    InstallEGLLayer();
    InitializeShaderPropertyNames();
    GfxDevice* device = CreateHeadlessGLESDevice();
    if (device == nullptr)
        return 1;
    s_Device = static_cast<GfxDeviceGLES*>(device);
    SetGfxDeviceForTests(device);
    GetGraphicsCaps().renderer = kGfxRendererOpenGLES3x;
    InitInstancingCaps();
    CreateJobSystem();
    // Prepare comes last in the set-up, as it builds the scene and the programs on the device
    // installed above.
    if (!Prepare())
    {
        printf("the benchmark's program or buffers could not be made\n");
        return 1;
    }

    BestRateReporter reporter;
    RunInterleavedBenchmarks(argc, argv, reporter);

    const double batch = reporter.BestRate("BM_DrawInstancedBatch");
    const double instanced = reporter.BestRate("BM_RawInstanced");
    const double perObject = reporter.BestRate("BM_RawPerObject");
    // All three rates are used as divisors or compared below, so if one isn't above zero nothing
    // is printed and no goal is reported.
    if (batch > 0 && instanced > 0 && perObject > 0)
    {
        // Milliseconds a frame are 1e3 * 10,000 / rate: at 2,000,000 instances a second, 5 ms.
        const double frame = 1e3 * kInstanceCount;
        // Rates are inverse to times, so the raw rate over the batch's rate is the batch's time
        // over the raw time. 3,000,000 against 2,000,000 gives 1.5, just within the goal.
        const double ratio = instanced / batch;
        printf("10,000 instances: %.2f ms through DrawInstancedBatch, %.2f ms as raw instanced draws, %.2f ms as raw per-object draws\n",
               frame / batch, frame / instanced, frame / perObject);
        printf("the batch takes %.2fx the raw instanced time and %.2fx the raw per-object time\n", ratio, perObject / batch);
        ReportGoal("Instancing", ratio, 1.5, GoalBound::kAtMost);
    }
    delete s_Queue;
    delete s_Scene;
    // The program is destroyed through the device, so this has to happen while the device still
    // exists.
    s_Device->DestroyGpuProgram(s_PerObject);
    DestroyJobSystem();
    // The global device is cleared first, so it never points at a destroyed one.
    SetGfxDeviceForTests(nullptr);
    DestroyHeadlessGLESDevice(device);
    return 0;
}
