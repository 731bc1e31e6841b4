// A loaded shader's pass applied on the OpenGL ES device over the recording GL: each stage's
// sub-program of the variant has a GL program linking both stages, and only the vertex stage's is
// made current.
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/RecordingGL.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

TEST(ShaderRecordingGLTest, OnlyTheVertexStagesProgramIsMadeCurrentWhileTheFragmentStagesExistsAndIsSupported)
{
    RecordingGL gl;
    gl.ScriptES3Limits();
    InstallShaderAssetLayer();
    // The current table is copied and put back with one entry changed, which keeps the other
    // services as they are. The reset at the end of the test undoes this for later tests.
    GfxDeviceServices services = GetGfxDeviceServices();
    services.createGLSLProgram = &CreateGlslGpuProgramGLES;
    InstallGfxDeviceServices(services);
    InitializeShaderPropertyNames();
    RegisterBuiltinShaderKeywords();
    InitializeGraphicsCaps();
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, device);
    TextureIdMap::Create();
    SetGfxDeviceForTests(device);
    CreateGlobalPassContext();

    // The sample shader's one pass, read from its blob as a loaded shader is.
    const contentbuilder::ShaderAssetDescription description = contentbuilder::MakeSampleShaderDescription();
    // The program data and the parsed form are made from the same description, so the blob indices
    // in the records match the entries. Both must be in place before CreateRuntimeShader builds
    // the passes from them.
    const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
    Shader* shader = CreateObjectOfType<Shader>();
    shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
    contentbuilder::FillSerializedShader(description, *shader->GetParsedForm());
    shader->CreateRuntimeShader();
    ASSERT_TRUE(shader->IsSupported());
    Prism::Pass& pass = *shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);

    // Calls logged while the shader was being created are dropped, so the counts below cover only
    // the apply and the draw.
    gl.ClearLog();
    ShaderPassContext context;
    context.CopyFrom(*GetGlobalPassContext());
    // ApplyPass fills one slot per stage with the sub-program it picked. The slots start as null,
    // so a stage left out shows up in the checks below.
    Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
    EXPECT_NE(-1, pass.ApplyPass(0, nullptr, context, shader, nullptr, chosen, nullptr));
    // The draw comes before the counting, so a program that is made current only when something is
    // drawn is counted as well.
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);

    ASSERT_NE(nullptr, chosen[kShaderStageVertex]);
    ASSERT_NE(nullptr, chosen[kShaderStageFragment]);
    GpuProgram* vertex = chosen[kShaderStageVertex]->GetGpuProgram();
    GpuProgram* fragment = chosen[kShaderStageFragment]->GetGpuProgram();
    ASSERT_NE(nullptr, vertex);
    ASSERT_NE(nullptr, fragment);
    EXPECT_NE(vertex, fragment);
    EXPECT_TRUE(fragment->IsSupported());
    // The cast is unchecked and relies on the program factory installed at the start of the test.
    const uint32_t vertexProgram = static_cast<GlslGpuProgramGLES*>(vertex)->GetGLProgram();
    const uint32_t fragmentProgram = static_cast<GlslGpuProgramGLES*>(fragment)->GetGLProgram();
    // GL uses 0 for no program, so without this check the zero count for the fragment program
    // could hold for a program that was never made.
    EXPECT_NE(0u, fragmentProgram);
    EXPECT_NE(vertexProgram, fragmentProgram);
    EXPECT_GE(gl.Count(GLCall("glUseProgram", {vertexProgram})), 1);
    EXPECT_EQ(0, gl.Count(GLCall("glUseProgram", {fragmentProgram})));

    // The shader goes first, while its device is still set and alive. The device is taken out of
    // use before it is deleted, and the texture id map outlives it.
    DeleteEngineObject(shader);
    DestroyGlobalPassContext();
    SetGfxDeviceForTests(nullptr);
    VELTO_DELETE(device, kMemGfxDevice);
    TextureIdMap::Destroy();
    ResetGfxDeviceServices();
}
