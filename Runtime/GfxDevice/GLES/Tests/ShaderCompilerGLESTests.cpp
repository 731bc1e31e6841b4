// Compiling and linking on the recording GL: failures with and without a driver log, the bound
// program's link failure, and the attach order.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // The recorder is declared before the device pointer, so it is destroyed after the destructor
    // body has deleted the device, and GL calls made during that deletion still have a recorder to
    // land in.
    struct CompilerDeviceFixture
    {
        RecordingGL gl;
        GfxDeviceGLES* device = nullptr;
        CompilerDeviceFixture()
        {
            gl.ScriptES3Limits();
            device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
            // Whatever device creation recorded is dropped here, so exact comparisons against the
            // call log see only what the test itself causes.
            gl.ClearLog();
            gl.posted.clear();
            gl.printed.clear();
        }
        ~CompilerDeviceFixture() { VELTO_DELETE(device, kMemGfxDevice); }
        ApiGLES& Api() { return device->GetApi(); }
    };

    size_t CountOccurrences(const std::string& text, const std::string& what)
    {
        size_t count = 0;
        // The search resumes one character past the last match, so overlapping matches count too:
        // "aa" is found twice in "aaa".
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++count;
        return count;
    }
}

TEST(ShaderCompilerGLES, AFailedCompileReportsTheLogOrOneErrorAndDeletesTheShader)
{
    CompilerDeviceFixture t;
    t.gl.script.compileStatus = 0;
    uint32_t shader = t.Api().CompileShader(4, "broken");
    // CheckShader takes the name by reference and overwrites it with kGLESInvalidName on failure,
    // so the delete check needs this copy.
    const uint32_t made = shader;
    EXPECT_FALSE(t.Api().CheckShader(shader));
    EXPECT_EQ(shader, kGLESInvalidName);
    EXPECT_EQ(CountOccurrences(t.gl.posted, "GLSL compilation failed, no infolog provided"), 1u) << t.gl.posted;
    EXPECT_EQ(t.gl.Count(GLCall("glDeleteShader", {made})), 1);

    // With a log, the log is printed instead.
    t.gl.posted.clear();
    t.gl.script.shaderLog = "0:1(1): error: syntax error";
    shader = t.Api().CompileShader(0, "broken");
    EXPECT_FALSE(t.Api().CheckShader(shader));
    EXPECT_NE(t.gl.printed.find("0:1(1): error: syntax error\n"), std::string::npos);
    EXPECT_EQ(t.gl.posted.find("no infolog"), std::string::npos);

    // Deleting again does nothing.
    t.gl.ClearLog();
    t.Api().DeleteShader(shader);
    EXPECT_TRUE(t.gl.calls.empty());
}

TEST(ShaderCompilerGLES, TheBoundProgramsLinkFailureLeavesProgramZeroBound)
{
    CompilerDeviceFixture t;
    uint32_t vertex = t.Api().CompileShader(0, "v");
    uint32_t fragment = t.Api().CompileShader(4, "f");
    t.gl.ClearLog();
    // A zero stands for a stage that is not present and gets no attach call; the two real shaders
    // are attached vertex first.
    uint32_t program = t.Api().CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glCreateProgram", {program}), GLCall("glAttachShader", {program, vertex}),
                                                     GLCall("glAttachShader", {program, fragment})}));
    // Binding the program first is what brings glUseProgram(0) into the failure path. GL defers
    // the deletion of a program that is still current, so the unbind has to come before the
    // delete.
    t.Api().UseProgram(program);
    t.gl.script.linkStatus = 0;
    t.gl.script.programLog = "unresolved varying";
    t.gl.ClearLog();
    const uint32_t made = program;
    t.Api().LinkProgram(program);
    EXPECT_FALSE(t.Api().CheckProgram(program));
    EXPECT_EQ(program, kGLESInvalidName);
    EXPECT_EQ(t.Api().GetProgram(), 0u);
    EXPECT_EQ(t.gl.calls, (std::vector<std::string>{GLCall("glLinkProgram", {made}), GLCall("glUseProgram", {0}), GLCall("glDeleteProgram", {made})}));
    EXPECT_NE(t.gl.posted.find("-------- GLSL link error: unresolved varying\n\n"), std::string::npos) << t.gl.posted;

    // Without a log the failure says so.
    t.gl.script.programLog.clear();
    t.gl.posted.clear();
    // The scripted link status is still 0, so CheckProgram fails for this new program even though
    // LinkProgram is not called on it.
    program = t.Api().CreateProgramWithShaders(vertex, 0, 0, 0, fragment);
    EXPECT_FALSE(t.Api().CheckProgram(program));
    EXPECT_NE(t.gl.posted.find("-------- GLSL link failed, no info log provided."), std::string::npos);
}
