#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalBuffers.h"
#include "Runtime/GfxDevice/Metal/MetalCompute.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalTestShell.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    std::string g_PassConsole;
    bool CapturePassConsole(int, const char* format, va_list args)
    {
        char text[1024];
        vsnprintf(text, sizeof(text), format, args);
        g_PassConsole += text;
        return false;
    }
    struct ConsoleCapture
    {
        ConsoleCapture()
        {
            g_PassConsole.clear();
            SetLogPrintHook(&CapturePassConsole);
        }
        ~ConsoleCapture() { SetLogPrintHook(nullptr); }
        bool Has(const std::string& text) const { return g_PassConsole.find(text) != std::string::npos; }
    };

    std::string JoinedLines(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
    int CountMatching(const std::vector<std::string>& lines, const std::string& needle)
    {
        return (int)std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(needle) != std::string::npos; });
    }

    const char* const kKernel = "kernel void computeMain(device uint* out [[buffer(0)]], uint id [[thread_position_in_grid]]) { out[id] = id; }\n";

    std::vector<uint8_t> KernelBlob(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
    {
        std::vector<uint8_t> blob(source.begin(), source.end());
        for (uint32_t word : {x, y, z})
            for (int i = 0; i < 4; ++i)
                blob.push_back((uint8_t)(word >> (8 * i)));
        return blob;
    }

    BufferMetal* MakeComputeBuffer(GfxDeviceMetal& gfx, size_t size)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetStructured | 0x10;
        desc.computeBufferID = gfx.CreateComputeBufferID();
        return static_cast<BufferMetal*>(gfx.CreateBuffer(desc, nullptr, 0));
    }
}

// ---- Compute ------------------------------------------------------------------------------------

TEST(MetalCompute, RandomWriteTargetsKeepTheirIndexRange)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    EXPECT_FALSE(gfx.HasActiveRandomWriteTarget());
    TextureID texture;
    texture.id = 5;
    for (int bad : {8, -1})
    {
        ConsoleCapture console;
        gfx.SetRandomWriteTargetTexture(bad, texture);
        ComputeBufferID buffer;
        buffer.id = 3;
        gfx.SetRandomWriteTargetBuffer(bad, buffer);
        EXPECT_TRUE(console.Has("Random write target index out of bounds")) << bad;
        EXPECT_FALSE(gfx.HasActiveRandomWriteTarget()) << bad;
    }
    gfx.SetRandomWriteTargetTexture(7, texture);
    EXPECT_TRUE(gfx.HasActiveRandomWriteTarget());
    EXPECT_EQ(7, gfx.GetHighestRandomWriteIndex());
    gfx.SetRandomWriteTargetTexture(0, texture);
    EXPECT_EQ(7, gfx.GetHighestRandomWriteIndex());
    gfx.ClearRandomWriteTargets();
    EXPECT_FALSE(gfx.HasActiveRandomWriteTarget());
}

TEST(MetalCompute, ProgramCreationChecksTheBlobTheEntryPointAndTheThreadgroup)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    {
        ConsoleCapture console;
        const std::vector<uint8_t> blob = KernelBlob(kKernel, 32, 32, 2);
        ComputeProgramHandle* program = gfx.CreateComputeProgram(blob.data(), blob.size(), "Big");
        ASSERT_NE(nullptr, program);
        EXPECT_TRUE(console.Has("Metal: Compute shader (Big) has 2048 threads in a threadgroup which is more than the supported max of 1024 in this device\n"))
            << g_PassConsole;
        EXPECT_EQ(32u, ToMetal(program)->threadsX);
        EXPECT_EQ(2u, ToMetal(program)->threadsZ);
        EXPECT_EQ(1u, gfx.GetComputePipelineCount());
        gfx.DestroyComputeProgram(program);
        EXPECT_EQ(nullptr, program);
        EXPECT_EQ(0u, gfx.GetComputePipelineCount());
    }
    {
        ConsoleCapture console;
        const std::vector<uint8_t> blob = KernelBlob("kernel void other(device uint* out [[buffer(0)]]) { out[0] = 1; }\n", 8, 8, 1);
        EXPECT_EQ(nullptr, gfx.CreateComputeProgram(blob.data(), blob.size(), nullptr));
        EXPECT_TRUE(console.Has("Metal: Failed to get shader entry point\n")) << g_PassConsole;
    }
    {
        // A blob too short for its threadgroup words is refused before anything is read.
        ConsoleCapture console;
        const uint8_t tiny[11] = {};
        EXPECT_EQ(nullptr, gfx.CreateComputeProgram(tiny, sizeof(tiny), nullptr));
        EXPECT_TRUE(console.Has("Metal: Failed to create compute library\n")) << g_PassConsole;
    }
    {
        // Without compute support no program is made.
        const uint32_t caps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps = caps & ~0x4000u;
        const std::vector<uint8_t> blob = KernelBlob(kKernel, 8, 8, 1);
        EXPECT_EQ(nullptr, gfx.CreateComputeProgram(blob.data(), blob.size(), nullptr));
        GetGraphicsCaps().shaderCaps = caps;
    }
}

TEST(MetalCompute, SelectingAProgramClosesThePassAndEachDispatchEndsTheEncoder)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const std::vector<uint8_t> blob = KernelBlob(kKernel, 64, 1, 1);
    ComputeProgramHandle* program = gfx.CreateComputeProgram(blob.data(), blob.size(), "Fill");
    ASSERT_NE(nullptr, program);
    BufferMetal* output = MakeComputeBuffer(gfx, 256);

    // Without a program nothing is bound.
    ComputeBufferResources resources;
    const ComputeBufferID outputs[1] = {output->GetDesc().computeBufferID};
    const uint32_t outputBinds[1] = {0};
    resources.outputCount = 1;
    resources.outputBuffers = outputs;
    resources.outputBindPoints = outputBinds;
    gfx.UpdateComputeResources(resources);
    EXPECT_EQ(nullptr, gfx.GetBoundBuffer(0, 0));
    EXPECT_FALSE(output->gpuWritten);

    gfx.SetRenderTargets(shell.BackBufferSetup());
    gfx.EnsureRenderPass();
    ASSERT_TRUE(gfx.IsRenderPassOpen());
    mtl::CommandBufferRef current = gfx.GetCommandBuffer();
    gfx.SetComputeProgram(program);
    EXPECT_FALSE(gfx.IsRenderPassOpen());
    EXPECT_EQ(current, gfx.GetCommandBuffer());
    EXPECT_EQ(nullptr, gfx.GetComputeCommandBuffer());
    gfx.UpdateComputeResources(resources);
    EXPECT_EQ(current, output->lastGpuWriter);
    EXPECT_TRUE(output->gpuWritten);
    gfx.DispatchComputeProgram(program, 4, 1, 1);
    // A second dispatch without selecting again runs on the separate compute command buffer.
    gfx.SetComputeProgram(program);
    gfx.UpdateComputeResources(resources);
    gfx.DispatchComputeProgram(program, 2, 2, 1);
    const std::vector<std::string> lines = current->Record();
    EXPECT_EQ(2, CountMatching(lines, "dispatchThreadgroups:(")) << JoinedLines(lines);
    EXPECT_EQ(1, CountMatching(lines, "dispatchThreadgroups:(4, 1, 1) threadsPerThreadgroup:(64, 1, 1)")) << JoinedLines(lines);

    // A written buffer read back at once waits for the commit.
    uint32_t read[2] = {9, 9};
    gfx.GetComputeBufferData(output, read, sizeof(read), 0);
    EXPECT_EQ(0, shell.device->PendingCommandBuffers());
    EXPECT_NE(current, gfx.GetCommandBuffer());

    gfx.DeleteBuffer(output);
    gfx.DestroyComputeProgram(program);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinedLines(shell.device->ValidationFailures());
}

TEST(MetalCompute, IndirectDispatchReadsTheArgumentsOnTheCpuOrTheGpu)
{
    MetalTestShell shell;
    GfxDeviceMetal& gfx = *shell.gfx;
    const std::vector<uint8_t> blob = KernelBlob(kKernel, 16, 1, 1);
    ComputeProgramHandle* program = gfx.CreateComputeProgram(blob.data(), blob.size(), nullptr);
    ASSERT_NE(nullptr, program);
    BufferMetal* output = MakeComputeBuffer(gfx, 64);
    BufferMetal* arguments = MakeComputeBuffer(gfx, 16);
    const uint32_t counts[4] = {0, 3, 2, 1};
    gfx.SetComputeBufferData(arguments, counts, sizeof(counts), 0);
    ComputeBufferResources resources;
    const ComputeBufferID outputs[1] = {output->GetDesc().computeBufferID};
    const uint32_t outputBinds[1] = {0};
    resources.outputCount = 1;
    resources.outputBuffers = outputs;
    resources.outputBindPoints = outputBinds;

    const bool indirect = GetGraphicsCaps().metal.hasIndirectDraws;
    GetGraphicsCaps().metal.hasIndirectDraws = false;
    gfx.SetComputeProgram(program);
    gfx.UpdateComputeResources(resources);
    mtl::CommandBufferRef current = gfx.GetCommandBuffer();
    gfx.DispatchComputeProgramIndirect(program, arguments->GetDesc().computeBufferID, 4);
    // The counts are those in the buffer at the call, whatever is written later.
    const uint32_t later[3] = {7, 7, 7};
    gfx.SetComputeBufferData(arguments, later, sizeof(later), 4);
    {
        // Three counts past the buffer dispatch nothing.
        ConsoleCapture console;
        gfx.SetComputeProgram(program);
        gfx.UpdateComputeResources(resources);
        gfx.DispatchComputeProgramIndirect(program, arguments->GetDesc().computeBufferID, 8);
        EXPECT_TRUE(console.Has("arguments lie outside the buffer")) << g_PassConsole;
    }
    std::vector<std::string> lines = current->Record();
    EXPECT_EQ(1, CountMatching(lines, "dispatchThreadgroups:(3, 2, 1) threadsPerThreadgroup:(16, 1, 1)")) << JoinedLines(lines);
    EXPECT_EQ(1, CountMatching(lines, "dispatchThreadgroups:(")) << JoinedLines(lines);

    GetGraphicsCaps().metal.hasIndirectDraws = true;
    gfx.SetComputeProgram(program);
    gfx.UpdateComputeResources(resources);
    current = gfx.GetCommandBuffer();
    gfx.DispatchComputeProgramIndirect(program, arguments->GetDesc().computeBufferID, 0);
    lines = current->Record();
    EXPECT_EQ(1, CountMatching(lines, "indirectBufferOffset:4 threadsPerThreadgroup:(16, 1, 1)")) << JoinedLines(lines);
    GetGraphicsCaps().metal.hasIndirectDraws = indirect;

    gfx.DeleteBuffer(output);
    gfx.DeleteBuffer(arguments);
    gfx.DestroyComputeProgram(program);
    shell.Present();
    shell.WaitIdle();
    EXPECT_TRUE(shell.device->ValidationFailures().empty()) << JoinedLines(shell.device->ValidationFailures());
}
