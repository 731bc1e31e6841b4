/*
 * Checks how GPU programs are created, refused and destroyed for different renderers, and how
 * shader source is split by stage. The creation test runs a table in which each row installs
 * service doubles, brings up a device if it needs one, sets the capabilities, creates a program
 * and tears everything down again. The builder doubles count their calls in file-level counters,
 * which must be zeroed for each row. The remaining tests cover the creation record's defaults and
 * output parameters, and the text handling of ExtractDefineBlocks.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Testing/Harness/ScopedServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    typedef ScopedServices<GfxDeviceServices, GetGfxDeviceServices, InstallGfxDeviceServices> ScopedGfxServices;

    struct GLSLProgramDouble : GpuProgram
    {
    };
    int s_GLSLCreations = 0;
    // The stage word 6 marks a program as coming from this builder; the dummy Metal program is
    // checked for -1 instead. The caller gets the allocation and hands it back through
    // DestroyGpuProgram.
    GpuProgram* CreateGLSLDouble(const void*, size_t, GpuProgramCreationParams&)
    {
        ++s_GLSLCreations;
        GLSLProgramDouble* program = VELTO_NEW(GLSLProgramDouble, kMemGfxDevice);
        program->m_StageWord = 6;
        return program;
    }
    int s_MetalCreations = 0;
    // Returning null makes the counter the one sign that the builder was reached, so the Metal
    // rows expect a null program together with one call.
    GpuProgram* CreateMetalDouble(int, const void*, size_t, GpuProgramCreationParams&)
    {
        ++s_MetalCreations;
        return nullptr;  // a blob the device could not build
    }

    const char* const kUnrecognised =
        "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an old Velto version.";
}

TEST(GpuPrograms, CreationAndSupportFollowTheTypeTableOfEachRenderer)
{
    struct Case
    {
        int api;  // 0: no device (renderer 4), 3: OpenGL ES 3 (11), 4: Metal (16)
        int type;
        size_t size;
        const char* created;  // "glsl", "dummy" or null
        bool message;
        int support;
        int metalCalls;
    };
    // A support value of 0 lets the type through and 1 refuses it. This is separate from creation:
    // type 0 gives 0, yet creates nothing and logs a message. An empty blob of type 23 on Metal
    // yields the dummy, while eight bytes of the same type go to the builder.
    const Case cases[] = {
        {3, 5, 10, "glsl", false, 0, 0},      // in the caps' list
        {3, 4, 10, nullptr, false, 1, 0},     // missing from it: null, silent
        {3, 23, 0, nullptr, false, 1, 0},
        {3, 0, 10, nullptr, true, 0, 0},      // unrecognised, yet the check lets it through
        {3, 26, 10, nullptr, true, 0, 0},
        {3, 14, 10, nullptr, false, 1, 0},    // another platform's type
        {3, 25, 10, nullptr, false, 1, 0},
        {4, 23, 0, "dummy", false, 0, 0},
        {4, 24, 0, nullptr, false, 0, 1},     // a fragment blob always goes to the Metal builder
        {4, 23, 8, nullptr, false, 0, 1},
        {4, 5, 10, nullptr, false, 1, 0},
        {0, 5, 10, nullptr, false, 0, 0},
        {0, 14, 10, nullptr, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        GfxDeviceServices services = MakeDoubleGfxDeviceServices();
        services.createGLSLProgram = &CreateGLSLDouble;
        services.createMetalProgram = &CreateMetalDouble;
        // The record must be installed before InitializeGfxDevice, which then gets its renderer
        // and test device from the doubles.
        ScopedGfxServices scoped(services);
        GetGfxServiceDoubles().renderingAPI = c.api;
        GetGlobalBootConfig().Parse("force-gfx-direct=1\n", nullptr, 0);
        if (c.api != 0)
            ASSERT_NE(nullptr, InitializeGfxDevice());
        GraphicsCaps& caps = GetGraphicsCaps();
        // The list holds types 3 and 5, so on OpenGL ES type 5 is built and type 4 is refused.
        caps.supportedGLSLProgramTypes[0] = 3;
        caps.supportedGLSLProgramTypes[1] = 5;
        caps.supportedGLSLProgramTypeCount = 2;
        s_GLSLCreations = 0;
        s_MetalCreations = 0;

        GpuProgramCreationParams params;
        // Recognisable values, read back from the dummy program below to prove that it copies both
        // out of the creation parameters.
        params.vertexChannelMask = 0x13;
        params.channelBindings[1] = 4;
        const std::vector<uint8_t> data(c.size, 1);
        // Capture starts after the device is up, so messages from its initialisation are not
        // collected.
        GfxLogCapture log;
        GpuProgramSource source = {data.data(), data.size(), &params};
        int created = -1;
        // Without a device there is no member function to go through, so those rows call the free
        // function directly and created keeps its -1.
        GpuProgram* program = c.api != 0 ? GetGfxDevice().CreateGpuProgram(c.type, &source, &created) : CreateGpuProgram(c.type, data.data(), data.size(), params);
        const std::string label = std::to_string(c.api) + "/" + std::to_string(c.type);
        EXPECT_EQ(c.message, log.Contains(kUnrecognised)) << label;
        EXPECT_EQ(c.support, CheckGpuProgramTypeSupport(c.type)) << label;
        EXPECT_EQ(c.metalCalls, s_MetalCreations) << label;
        if (c.created == nullptr)
        {
            EXPECT_EQ(nullptr, program) << label;
        }
        else
        {
            ASSERT_NE(nullptr, program) << label;
            EXPECT_EQ(1, created);
            EXPECT_TRUE(program->IsSupported());
            if (std::string(c.created) == "dummy")
            {
                EXPECT_NE(nullptr, dynamic_cast<GpuProgramDummyMetal*>(program));
                EXPECT_EQ(-1, program->m_StageWord);
                EXPECT_EQ(0x13u, program->m_VertexChannelMask);
                EXPECT_EQ(4, program->m_ChannelBindings[1]);
            }
            else
            {
                EXPECT_EQ(1, s_GLSLCreations);
                EXPECT_EQ(6, program->m_StageWord);
            }
            // The program goes back while its device still exists. The boot setting is cleared
            // last, so it does not reach the next row.
            GetGfxDevice().DestroyGpuProgram(program);
        }
        DestroyGfxDevice();
        GetGlobalBootConfig().Clear();
    }
}

TEST(GpuPrograms, CreationRecordOwnsItsOutputParameters)
{
    GpuProgramCreationParams params;
    EXPECT_EQ(nullptr, params.outputParameters);
    EXPECT_EQ(-1, params.vertexChannelMask);
    EXPECT_EQ(-1, params.channelBindings[11]);
    // The output is not deleted here because the record owns it; a delete in the test would free
    // it twice. The buffer parameter gives it some content to release.
    GpuProgramParameters* output = AllocateOutputParameters(params);
    EXPECT_EQ(output, params.outputParameters);
    output->AddBufferParameter("_Data", 2, nullptr);
}

TEST(GpuPrograms, ExtractDefineBlocksSplitsStagesFromSharedCode)
{
    struct Case
    {
        const char* name;
        const char* source;
        const char* result;
        const char* remainder;
    };
    // Each body runs from the newline after the define's name up to its own #endif, and bodies are
    // joined as they are: \n1\n and \n2\n become \n1\n\n2\n. The newline after #endif goes with
    // the block. Inner #if pairs are counted, and an unclosed block stays in the remainder.
    const Case cases[] = {
        {"two stages", "shared\n#ifdef VERTEX\nvs\n#endif\nmid\n#ifdef FRAGMENT\nfs\n#endif\ntail", "\nvs\n", "shared\nmid\n#ifdef FRAGMENT\nfs\n#endif\ntail"},
        {"longer define", "#ifdef VERTEXCOLOR\nx\n#endif\n", "", "#ifdef VERTEXCOLOR\nx\n#endif\n"},
        {"nested", "#ifdef VERTEX\na\n#if X\nb\n#endif\nc\n#endif\nrest", "\na\n#if X\nb\n#endif\nc\n", "rest"},
        {"two blocks", "p\n#ifdef VERTEX\n1\n#endif\nq\n#ifdef VERTEX\n2\n#endif\nr", "\n1\n\n2\n", "p\nq\nr"},
        {"unterminated first", "p\n#ifdef VERTEX\nnever closed", "", "p\n#ifdef VERTEX\nnever closed"},
        {"unterminated later", "p\n#ifdef VERTEX\n1\n#endif\nq\n#ifdef VERTEX\nopen", "\n1\n", "p\nq\n#ifdef VERTEX\nopen"},
        {"endif at the end", "#ifdef VERTEX\n1\n#endif", "\n1\n", ""},
    };
    for (const Case& c : cases)
    {
        // Old text in the remainder must be replaced, not appended to.
        std::string remainder = "stale";
        EXPECT_EQ(c.result, ExtractDefineBlocks("VERTEX", c.source, &remainder)) << c.name;
        EXPECT_EQ(c.remainder, remainder) << c.name;
    }
    // The remainder is optional.
    EXPECT_EQ("\nvs\n", ExtractDefineBlocks("VERTEX", "#ifdef VERTEX\nvs\n#endif\n", nullptr));
}
