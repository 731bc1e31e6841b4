// Debug markers on the recording GL: the device's start-up marker goes through its GL object's
// insertion entry once, only when the capabilities report debug output.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/DebugMarkerGLES.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Checks that creating a GLES device writes one start-up marker into the GL debug stream, and
    // that a marker is dropped quietly when it cannot be delivered. A marker travels through a
    // record that points back to its owning ApiGLES, whose table supplies the insertion function.
    // Both the capability flag and the loaded entry matter, so the tests vary each in turn and
    // count matching calls in the recording GL's log.
    const std::string kStartUpMarker = "OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n";

    size_t CountStartingWith(const std::vector<std::string>& calls, const std::string& prefix)
    {
        size_t count = 0;
        for (const std::string& call : calls)
            count += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }
}

TEST(DebugMarkerGLES, TheDeviceMarksItsMasterContextOnceWhenDebugOutputIsReported)
{
    for (bool debugOutput : {true, false})
    {
        RecordingGL gl;
        gl.ScriptES3Limits();
        gl.script.extensions.push_back("GL_KHR_debug");
        gl.script.exported.insert("glDebugMessageInsertKHR");
        GetGraphicsCaps().gles.hasKHRDebug = debugOutput;
        GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        ASSERT_NE(device, nullptr);
        // The final -1 is the length argument, which tells GL that the text is null-terminated.
        // The log puts the text after the arguments, separated by a space.
        const std::string expected = GLCall("glDebugMessageInsertKHR", {GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, GL_DEBUG_SEVERITY_NOTIFICATION, -1}) +
                                     " " + kStartUpMarker;
        EXPECT_EQ(debugOutput ? 1u : 0u, CountStartingWith(gl.calls, "glDebugMessageInsert")) << debugOutput;
        if (debugOutput)
            EXPECT_EQ(1u, CountStartingWith(gl.calls, expected));
        VELTO_DELETE(device, kMemGfxDevice);
    }
}

TEST(DebugMarkerGLES, TheRecordPointsAtItsOwnerAndAMissingEntryInsertsNothing)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    GetGraphicsCaps().gles.hasKHRDebug = true;
    ApiGLES api;
    // The record is available before Init, when no entry has been loaded yet.
    const GLESDebugMarkerRecord* record = api.GetDebugMarkerRecord();
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(&api, record->owner);
    EXPECT_EQ(nullptr, record->reserved[0]);
    EXPECT_EQ(nullptr, record->reserved[2]);
    // Without the extension the entry is not loaded: the marker is skipped, not called through null.
    int level = 2;
    api.Init(level);
    ASSERT_EQ(nullptr, api.GetEntry(kGL_glDebugMessageInsert));
    gl.ClearLog();
    // The capability flag was set to true above, so the null entry is what has to stop this call.
    // A null record is accepted and ignored too.
    GLESInsertDebugMarker(record, "skipped");
    GLESInsertDebugMarker(nullptr, "no record");
    EXPECT_EQ(0u, CountStartingWith(gl.calls, "glDebugMessageInsert"));
}
