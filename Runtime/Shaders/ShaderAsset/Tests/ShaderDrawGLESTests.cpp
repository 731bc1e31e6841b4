// Shaders drawing on a real headless ES context: sub-programs loaded from a content-builder blob,
// chosen for the keywords in effect, bound with the global and local property values, and read back.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderAsset/PrismPassState.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderAsset/ShaderProgramLoad.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace shader_draw_gles_tests
{
    // A full-screen triangle from gl_VertexID in the given colour times "_Color".
    std::string ColourProgram(const char* rgb)
    {
        // One text serves both stages; the VERTEX or FRAGMENT macro picks the half to compile. No
        // vertex data is needed: ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3), a
        // triangle that covers the whole clip square, so every pixel of the target gets the
        // colour. The rgb text is pasted in as it is and must be three GLSL float literals
        // separated by commas.
        return std::string("#version 300 es\nuniform lowp vec4 _Color;\n"
                           "#ifdef VERTEX\nvoid main() { gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0); }\n#endif\n"
                           "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(") +
               rgb + ", 1.0) * _Color; }\n#endif\n";
    }

    contentbuilder::ShaderAssetDescription VariantShader()
    {
        // The four variants can be told apart by the pixel they draw: no keywords red, FOG_LINEAR
        // green, both keywords blue, and SHADOWS_SOFT alone does not compile. The order matters as
        // well, because the tests take sub-program 0 to be the red, keyword-free variant and
        // expect it to be the one made in advance.
        contentbuilder::ShaderAssetDescription description;
        description.name = "Test/Variants";
        contentbuilder::ShaderSubShaderDescription subShader;
        contentbuilder::ShaderPassDescription pass;
        auto variant = [](std::vector<std::string> keywords, std::string text) {
            contentbuilder::ShaderVariantDescription v;
            v.keywords = std::move(keywords);
            v.programText = std::move(text);
            return v;
        };
        pass.variants.push_back(variant({}, ColourProgram("1.0, 0.0, 0.0")));
        pass.variants.push_back(variant({"FOG_LINEAR"}, ColourProgram("0.0, 1.0, 0.0")));
        pass.variants.push_back(variant({"FOG_LINEAR", "SHADOWS_SOFT"}, ColourProgram("0.0, 0.0, 1.0")));
        pass.variants.push_back(variant({"SHADOWS_SOFT"}, "#version 300 es\nthis does not compile\n"));
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    TextureID MakeTextureID(uint32_t value)
    {
        TextureID id;
        id.id = value;
        return id;
    }
}
using namespace shader_draw_gles_tests;

// Gives a test a real device with an 8 x 8 target already bound, and one pass whose programs come
// from VariantShader. The pass is put together by hand from the serialized records, without
// building a runtime shader, so tests can change its state directly. Tests that need the whole
// load path create their own shader objects and delete them before they end.
class ShaderDrawGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEGLLayer();
        InstallShaderAssetLayer();
        InitializeShaderPropertyNames();
        RegisterBuiltinShaderKeywords();
        InitializeGraphicsCaps();
        // Without a context the pointer stays null and the test is skipped. TearDown still runs
        // after a skip and uses this null to tell that there is nothing to undo.
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        if (device == nullptr)
            GTEST_SKIP() << "no headless OpenGL ES 3 context";
        TextureIdMap::Create();
        SetRealGfxDevice(device);
        CreateGlobalPassContext();

        // An 8 x 8 target cleared to black.
        color = device->CreateRenderColorSurface(MakeTextureID(3001), 8, 8, 1, 1, 2, 0, 0);
        RenderTargetSetup target;
        target.color[0] = color;
        target.colorCount = 1;
        device->SetRenderTargets(target);
        RectInt viewport;
        viewport.width = 8;
        viewport.height = 8;
        device->SetViewport(viewport);

        // The pass: the shader's programs loaded from its blob, full colour writes, no depth test.
        const contentbuilder::ShaderAssetDescription description = VariantShader();
        const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
        shader = CreateObjectOfType<Shader>();
        shader->SetName(description.name.c_str());
        // The records are loaded against this shader, so its decompressed blob has to be filled
        // before the loop below asks for the programs.
        shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        SerializedShader serialized;
        contentbuilder::FillSerializedShader(description, serialized);
        const SerializedPass& stored = serialized.m_SubShaders[0].m_Passes[0];
        for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
        {
            const dynamic_array<SerializedSubProgram>& records = stored.m_Programs[stage].m_SubPrograms;
            Prism::Program* program = VELTO_NEW(Prism::Program, kMemShader, kMemShader, records.size(), stage);
            // Sub-programs are added in record order, so index i of the program is variant i of
            // the description; the tests rely on this when they ask for sub-program 0.
            for (const SerializedSubProgram& record : records)
                program->AddSubProgram(LoadGpuProgramFromShaderBlob(record, &used, *shader));
            ASSERT_EQ(records.size(), program->GetVariantCount());
            // Only the first variant is compiled here. The broken one is left for the draw that
            // selects it.
            EXPECT_TRUE(program->GetSubProgram(0)->EnsureGpuProgram());
            state->AttachProgram(stage, program);
            // Gives up the reference held since creation. The state goes on handing the program
            // out through GetProgram, so the program must be attached before this release.
            program->Release();
        }
        state->m_Blend[0].colMask.value = 15;
        state->m_Blend[0].srcBlend.value = 1;
        state->m_Blend[0].srcBlendAlpha.value = 1;
        state->m_ZTest.value = 8;
        state->m_Culling.value = 0;
    }
    void TearDown() override
    {
        // Reached after a skipped SetUp too, when neither the pass context nor the texture map
        // exists.
        if (device == nullptr)
            return;
        state.reset();  // its sub-programs go before the device
        DeleteEngineObject(shader);
        DestroyGlobalPassContext();
        device->DestroyRenderSurface(color);
        // The device is withdrawn from global use before it is deleted, so that nothing can reach
        // a deleted device through the global pointer. The surface has to be destroyed earlier,
        // while the device is still there to do it.
        SetRealGfxDevice(nullptr);
        VELTO_DELETE(device, kMemGfxDevice);
        ShutdownDisplayForGLES();
        TextureIdMap::Destroy();
        ResetGfxDeviceServices();
    }

    // Applies the pass with the keywords, draws the triangle and reads the centre pixel.
    std::vector<int> DrawWith(std::initializer_list<int> keywords, const ShaderPropertySheet* local, Prism::SubProgramSelection& selection)
    {
        const float black[4] = {0, 0, 0, 1};
        device->Clear(1, black, 1.0f, 0);
        ShaderPassContext context;
        // Keywords are enabled on a copy, so one draw's keywords do not stay on in the global
        // context for the next. Property values set globally before the call do come along with
        // the copy.
        context.CopyFrom(*GetGlobalPassContext());
        for (int k : keywords)
            context.keywords.Enable(k);
        Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
        // Only a result of -1 counts as a failure; which other value comes back does not matter
        // here.
        EXPECT_EQ(0, ApplyPassState(*device, *state, 0, local, context, nullptr, chosen, nullptr, &selection) == -1 ? 1 : 0);
        device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
        // The 0xEE filler differs from the black clear and from the expected colours, so a
        // readback that writes nothing cannot pass for a drawn pixel.
        std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
        ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
        // Row 4, column 4 of the 8 x 8 image: (4 * 8 + 4) * 4 = byte 144. The channels are
        // returned as ints so that callers can compare them with a tolerance.
        const uint8_t* centre = pixels.data() + (4 * 8 + 4) * 4;
        return {centre[0], centre[1], centre[2], centre[3]};
    }

    GfxDevice* device = nullptr;
    RenderSurfaceBase* color = nullptr;
    Shader* shader = nullptr;
    // One list is passed to every load, for both stages, so it gathers entries over the whole
    // pass.
    std::vector<int32_t> used;
    // Made together with the fixture, before any device exists, and emptied by TearDown while the
    // device is still alive.
    std::unique_ptr<Prism::PassState> state = std::make_unique<Prism::PassState>();
};

TEST_F(ShaderDrawGLESTest, TheVariantOfTheKeywordsDrawsItsColourTimesTheGlobalAndLocalColour)
{
    // Half of the green variant's 1.0 is 127.5 on the 0 to 255 scale, which may round either way,
    // hence the tolerance of 1 below.
    GetGlobalPassContext()->properties.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 1.0f), 0);
    // Starts at a value the test does not expect, so a call that leaves the result unwritten fails
    // the check.
    Prism::SubProgramSelection selection = Prism::kSelectionErrorShader;
    std::vector<int> pixel = DrawWith({kShaderKeywordFogLinear}, nullptr, selection);
    EXPECT_EQ(Prism::kSelectionChosen, selection);
    EXPECT_EQ(0, pixel[0]);
    EXPECT_NEAR(128, pixel[1], 1);
    EXPECT_EQ(0, pixel[2]);

    ShaderPropertySheet local(kMemShader);
    // The global colour is still 0.5, so a full 255 in blue shows that the local sheet wins over
    // the global one.
    local.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), 0);
    pixel = DrawWith({kShaderKeywordFogLinear, kShaderKeywordShadowsSoft}, &local, selection);
    EXPECT_EQ((std::vector<int>{0, 0, 255, 255}), pixel);
}

TEST_F(ShaderDrawGLESTest, AVariantTheDeviceCannotCompileGivesWayToTheNextBest)
{
    GetGlobalPassContext()->properties.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), 0);
    Prism::SubProgramSelection selection = Prism::kSelectionErrorShader;
    // The exact match for SHADOWS_SOFT is the variant that does not compile. Selection has to drop
    // it and choose again among the rest, and the result still counts as chosen, not as the error
    // shader.
    const std::vector<int> pixel = DrawWith({kShaderKeywordShadowsSoft}, nullptr, selection);
    EXPECT_EQ(Prism::kSelectionChosen, selection);
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), pixel);  // the keyword-free variant
    // Four variants were loaded; the one that failed to compile has been taken out of the program.
    EXPECT_EQ(3u, state->GetProgram(kShaderStageVertex)->GetVariantCount());
}

TEST_F(ShaderDrawGLESTest, StateVariantsShareEqualValuesAndUndeclaredPropertiesFollowTheGlobalValue)
{
    ShaderPassContext* global = GetGlobalPassContext();
    // Key 0 gets its variant while the source blend is still the constant 1 from SetUp. Adding the
    // same key again makes nothing new and returns false.
    ASSERT_TRUE(state->AddStateVariant(*device, 0, nullptr, &global->properties));
    EXPECT_FALSE(state->AddStateVariant(*device, 0, nullptr, &global->properties));
    // From here on the source blend is read from a property. The variant of key 0 was resolved
    // earlier and keeps 1, while those added below take the 5 from their own sheets.
    state->m_Blend[0].srcBlend.propertyId = ShaderPropertyNameToID("_SrcBlend");
    ShaderPropertySheet material(kMemShader);
    // SetFloat takes the value as its last argument, unlike SetVector above, where the value comes
    // second.
    material.SetFloat(ShaderPropertyNameToID("_SrcBlend"), 0, 5.0f);
    ASSERT_TRUE(state->AddStateVariant(*device, 77, &material, &global->properties));
    ShaderPropertySheet alike(kMemShader);
    alike.SetFloat(ShaderPropertyNameToID("_SrcBlend"), 0, 5.0f);
    ASSERT_TRUE(state->AddStateVariant(*device, 78, &alike, &global->properties));
    // Equal descriptors give the device's one state object; an unknown key takes the first variant.
    EXPECT_EQ(state->SelectStates(*device, 77, &material, &global->properties).blend, state->SelectStates(*device, 78, &alike, &global->properties).blend);
    EXPECT_NE(state->SelectStates(*device, 0, nullptr, &global->properties).blend, state->SelectStates(*device, 77, &material, &global->properties).blend);
    // The material passed here asks for 5, yet the result is the blend state of key 0: with an
    // unknown key the first variant decides, not the sheet.
    EXPECT_EQ(state->SelectStates(*device, 0, nullptr, &global->properties).blend, state->SelectStates(*device, 12345, &material, &global->properties).blend);

    // A depth test read from a property the shader does not declare is resolved at every application.
    state->m_ZTest.propertyId = ShaderPropertyNameToID("_GlobalZTest");
    // Only "_SrcBlend" is declared, which leaves "_GlobalZTest" as a property the shader does not
    // know. CollectPropertyIds has to run before the check of HasDynamicState, since it is given
    // the declared sheet to compare with.
    ShaderPropertySheet declared(kMemShader);
    declared.SetFloat(ShaderPropertyNameToID("_SrcBlend"), 0, 1.0f);
    dynamic_array<int32_t> shaderList(kMemTempAlloc);
    state->CollectPropertyIds(declared, shaderList);
    ASSERT_TRUE(state->HasDynamicState());
    global->properties.SetFloat(ShaderPropertyNameToID("_GlobalZTest"), 0, 8.0f);
    const DeviceDepthState* always = state->SelectStates(*device, 0, nullptr, &global->properties).depth;
    global->properties.SetFloat(ShaderPropertyNameToID("_GlobalZTest"), 0, 2.0f);
    const DeviceDepthState* less = state->SelectStates(*device, 0, nullptr, &global->properties).depth;
    EXPECT_NE(always, less);
    // Going back to 8 must return the same pointer as before: an equal depth state is reused, not
    // created again at each application.
    global->properties.SetFloat(ShaderPropertyNameToID("_GlobalZTest"), 0, 8.0f);
    EXPECT_EQ(always, state->SelectStates(*device, 0, nullptr, &global->properties).depth);
}

TEST_F(ShaderDrawGLESTest, TheRuntimeShaderIsBuiltOnceWithEachProgramsFirstVariantMadeAndDraws)
{
    const contentbuilder::ShaderAssetDescription description = VariantShader();
    const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
    Shader* built = CreateObjectOfType<Shader>();
    built->SetName(description.name.c_str());
    built->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
    contentbuilder::FillSerializedShader(description, *built->GetParsedForm());
    // This reference points into the parsed form, which is gone once the runtime shader is built.
    // The changes must be made before CreateRuntimeShader, and the reference must not be used
    // after it.
    SerializedShaderState& storedState = built->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_State;
    storedState.zTest.val = 8;
    storedState.culling.val = 0;
    built->CreateRuntimeShader();
    Prism::RuntimeShader* runtime = built->GetRuntimeShader();
    ASSERT_NE(nullptr, runtime);
    EXPECT_EQ(nullptr, built->GetParsedForm());
    EXPECT_TRUE(built->GetDecompressedBlob().empty());
    built->CreateRuntimeShader();  // a second build does nothing
    EXPECT_EQ(runtime, built->GetRuntimeShader());

    ASSERT_EQ(1, runtime->GetSubShaderCount());
    Prism::Pass& pass = *runtime->GetSubShader(0).GetPass(0);
    for (int stage : {int(kShaderStageVertex), int(kShaderStageFragment)})
    {
        Prism::Program* program = pass.m_State.GetProgram(stage);
        ASSERT_NE(nullptr, program);
        // Building compiles just the first variant of each program. The second stays without a GPU
        // program until a draw needs it.
        EXPECT_NE(nullptr, program->GetSubProgram(0)->GetGpuProgram());
        EXPECT_EQ(nullptr, program->GetSubProgram(1)->GetGpuProgram());
    }
    EXPECT_EQ(1u, pass.m_State.GetStateVariantCount());

    GetGlobalPassContext()->properties.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), 0);
    const float black[4] = {0, 0, 0, 1};
    device->Clear(1, black, 1.0f, 0);
    ShaderPassContext context;
    context.CopyFrom(*GetGlobalPassContext());
    // This selects variant 1, which was checked above to have no GPU program yet, so the draw
    // below also covers making a variant on demand.
    context.keywords.Enable(kShaderKeywordFogLinear);
    Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
    Prism::SubProgramSelection selection = Prism::kSelectionErrorShader;
    EXPECT_NE(-1, ApplyPassState(*device, pass.m_State, 0, nullptr, context, nullptr, chosen, nullptr, &selection));
    EXPECT_EQ(Prism::kSelectionChosen, selection);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
    ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    const uint8_t* centre = pixels.data() + (4 * 8 + 4) * 4;
    EXPECT_EQ((std::vector<int>{0, 255, 0, 255}), (std::vector<int>{centre[0], centre[1], centre[2], centre[3]}));
    DeleteEngineObject(built);
}

namespace shader_draw_gles_tests
{
    // The print hook is a plain function without a user pointer, so the captured text needs a
    // place outside the test. It outlasts a test and has to be cleared before use.
    std::string s_GlesConsole;
    bool CaptureGlesConsole(int, const char* format, va_list args)
    {
        char buffer[1024];
        // Text longer than the buffer is cut at 1023 characters and still terminated.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        s_GlesConsole += buffer;
        return false;
    }

    // A shader read from the content builder's description, waiting for its awake.
    Shader* ReadShaderFromDescription(const contentbuilder::ShaderAssetDescription& description)
    {
        // Returns a shader that still has its parsed form. Callers can change that form first and
        // then call AwakeAfterLoad, which builds the runtime shader from it; later changes would
        // come too late. The caller owns the object and deletes it.
        const std::vector<uint8_t> blob = contentbuilder::BuildShaderProgramBlob(description);
        Shader* shader = CreateObjectOfType<Shader>();
        shader->GetDecompressedBlob().assign(blob.data(), blob.data() + blob.size());
        contentbuilder::FillSerializedShader(description, *shader->GetParsedForm());
        shader->AfterReload();
        return shader;
    }

    // LookupBuiltin has no argument for test data, so the shaders it hands out are kept here. A
    // test must set both before it calls LoadDefaultShaders.
    Shader* s_LookupError = nullptr;
    Shader* s_LookupClear = nullptr;
    Shader* LookupBuiltin(const char* name)
    {
        // The lookup goes by resource file name, not by the "Hidden/..." name inside the shader.
        // Other names give null, and so does a known name whose pointer is not set.
        return std::string(name) == "Internal-ErrorShader.shader" ? s_LookupError : std::string(name) == "Internal-Clear.shader" ? s_LookupClear : nullptr;
    }
}

TEST_F(ShaderDrawGLESTest, AShaderThatCannotRunDrawsWithTheErrorShaderAndQueuedFailuresSwitchOnce)
{
    s_GlesConsole.clear();
    SetLogPrintHook(&CaptureGlesConsole);
    contentbuilder::ShaderAssetDescription errorDescription = VariantShader();
    errorDescription.name = "Hidden/InternalErrorShader";
    s_LookupError = ReadShaderFromDescription(errorDescription);
    contentbuilder::ShaderAssetDescription clearDescription = VariantShader();
    clearDescription.name = "Hidden/InternalClear";
    s_LookupClear = ReadShaderFromDescription(clearDescription);
    // The two shaders were read but never awakened by the test, so the runtime shader checked next
    // comes from this loading step.
    ASSERT_TRUE(Shader::LoadDefaultShaders(&LookupBuiltin));
    ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());
    EXPECT_EQ(s_LookupError, Shader::GetDefault());
    EXPECT_EQ(s_LookupClear, Shader::GetClearShader());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), s_LookupError->GetRuntimeShader());

    // Every pass's programs missing: nothing survives.
    contentbuilder::ShaderAssetDescription brokenDescription = VariantShader();
    brokenDescription.name = "Test/Broken";
    Shader* broken = ReadShaderFromDescription(brokenDescription);
    // With an empty program mask the pass has nothing to run, so its only subshader is unsuitable
    // and the shader falls back to the error shader's runtime shader.
    broken->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_ProgramMask = 0;
    broken->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), broken->GetRuntimeShader());
    EXPECT_NE(std::string::npos, s_GlesConsole.find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
    EXPECT_NE(std::string::npos, s_GlesConsole.find("WARNING: Shader Unsupported: 'Test/Broken' - Setting to default shader.\n"));

    // A good shader queued twice for the error shader switches once; awake again changes nothing.
    Shader* good = ReadShaderFromDescription(VariantShader());
    good->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_TRUE(good->IsSupported());
    Prism::RuntimeShader* own = good->GetRuntimeShader();
    good->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(own, good->GetRuntimeShader());
    // Queuing changes nothing by itself; the switch happens in HandleShaderErrors. The second
    // entry for the same shader and the null in the recheck queue must both be tolerated there.
    Shader::QueueForErrorShader(good);
    Shader::QueueForErrorShader(good);
    Shader::QueueForSubShaderRecheck(nullptr);
    Shader::HandleShaderErrors();
    EXPECT_FALSE(good->IsSupported());

    SetLogPrintHook(nullptr);
    // These shaders go before the defaults are unloaded, because a shader that was switched draws
    // with the error shader's runtime shader. The lookup shaders that back the defaults go last.
    DeleteEngineObject(good);
    DeleteEngineObject(broken);
    Shader::UnloadDefaultShaders();
    EXPECT_EQ(nullptr, Shader::GetDefault());
    EXPECT_EQ(nullptr, Shader::GetDefaultRuntimeShader());
    DeleteEngineObject(s_LookupClear);
    DeleteEngineObject(s_LookupError);
}

// A pass none of whose variants the device compiles draws with the error shader's first pass and
// queues its shader for a recheck; handling the errors then removes the subshader that cannot run and
// the shader, left without subshaders, draws with the error shader from then on.
TEST_F(ShaderDrawGLESTest, APassNothingOfWhichCompilesDrawsTheErrorShaderUntilTheRecheckSwitchesItsShader)
{
    // Pass::ApplyPass takes no device argument, unlike ApplyPassState, so the device has to be
    // installed globally for this test.
    SetGfxDeviceForTests(device);
    contentbuilder::ShaderAssetDescription errorDescription = VariantShader();
    errorDescription.name = "Hidden/InternalErrorShader";
    s_LookupError = ReadShaderFromDescription(errorDescription);
    // With no clear shader to be found, the result of loading is ignored below; this test needs
    // only the error shader, which is asserted right after.
    s_LookupClear = nullptr;
    (void)Shader::LoadDefaultShaders(&LookupBuiltin);
    ASSERT_NE(nullptr, Shader::GetDefaultRuntimeShader());

    contentbuilder::ShaderAssetDescription description = VariantShader();
    description.name = "Test/NeverCompiles";
    description.subShaders[0].passes[0].zTest = 8.0f;  // always
    description.subShaders[0].passes[0].culling = 0.0f;
    for (contentbuilder::ShaderVariantDescription& variant : description.subShaders[0].passes[0].variants)
        variant.programText = "#version 300 es\nthis does not compile\n";
    Shader* failing = ReadShaderFromDescription(description);
    failing->AwakeAfterLoad(kDidLoadFromDisk);
    // The sources are all broken, yet loading still reports the shader as supported. The failure
    // comes to light only when the pass is applied.
    ASSERT_TRUE(failing->IsSupported());

    GetGlobalPassContext()->properties.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), 0);
    const float black[4] = {0, 0, 0, 1};
    device->Clear(1, black, 1.0f, 0);
    ShaderPassContext context;
    context.CopyFrom(*GetGlobalPassContext());
    // FOG_LINEAR would pick the green variant in a normal selection. The error pass is expected to
    // use its sub-program 0 regardless of keywords, so the centre pixel comes out red.
    context.keywords.Enable(kShaderKeywordFogLinear);
    Prism::Pass& pass = *failing->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    Prism::SubProgram* chosen[kShaderStageSlotCount] = {};
    // The failing shader is passed in so that the pass can queue it for the recheck. The call
    // still succeeds, because the error shader's programs stand in.
    EXPECT_NE(-1, pass.ApplyPass(0, nullptr, context, failing, nullptr, chosen, nullptr));
    Prism::Program* errorVertex = Shader::GetDefaultRuntimeShader()->GetActiveSubShader().GetPass(0)->m_State.GetProgram(kShaderStageVertex);
    EXPECT_EQ(errorVertex->GetSubProgram(0), chosen[kShaderStageVertex]);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    std::vector<uint8_t> pixels(8 * 8 * 4, 0xEE);
    ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    const uint8_t* centre = pixels.data() + (4 * 8 + 4) * 4;
    EXPECT_EQ((std::vector<int>{255, 0, 0, 255}), (std::vector<int>{centre[0], centre[1], centre[2], centre[3]}));  // the error shader's {}
    EXPECT_TRUE(failing->IsSupported());  // only queued

    // The queued recheck is carried out here. The single subshader has no variant left that
    // compiles, so it is removed and nothing remains to draw with.
    Shader::HandleShaderErrors();
    EXPECT_FALSE(failing->IsSupported());
    EXPECT_EQ(Shader::GetDefaultRuntimeShader(), failing->GetRuntimeShader());

    DeleteEngineObject(failing);
    Shader::UnloadDefaultShaders();
    DeleteEngineObject(s_LookupError);
    s_LookupError = nullptr;
    SetGfxDeviceForTests(nullptr);
    // Makes the fixture's device the real one again after the test device was cleared, so that
    // TearDown starts from the state SetUp left.
    SetRealGfxDevice(device);
}

// A shadow-caster pass with the constant depth bias 1, 1 gets no bias; other constants, a bias read
// from a property and a bias of 1, 1 on another pass type keep theirs.
TEST_F(ShaderDrawGLESTest, AShadowCasterLosesOnlyTheConstantUnitBias)
{
    // One shader is built for each case, so the bias stored by one cannot affect another. The
    // expected values are those in the built pass state, and nothing is drawn.
    struct Case
    {
        const char* lightMode;
        float units, factor;
        const char* property;
        float expectedUnits, expectedFactor;
    };
    const Case cases[] = {
        {"ShadowCaster", 1, 1, nullptr, 0, 0},
        {"ShadowCaster", 2, 2, nullptr, 2, 2},
        {"ShadowCaster", 1, 1, "_Bias", 0, 1},  // units read from the property, the factor kept
        {"ForwardBase", 1, 1, nullptr, 1, 1},
    };
    for (const Case& c : cases)
    {
        contentbuilder::ShaderAssetDescription description = VariantShader();
        description.subShaders[0].passes[0].tags = {{"LIGHTMODE", c.lightMode}};
        Shader* built = ReadShaderFromDescription(description);
        // The bias is written into the parsed form between reading and awakening, since the
        // runtime pass takes its state from there when it is built.
        SerializedShaderState& stored = built->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_State;
        stored.offsetUnits.val = c.units;
        stored.offsetFactor.val = c.factor;
        if (c.property != nullptr)
            stored.offsetUnits.name = ShaderPropertyNameToID(c.property);
        built->AwakeAfterLoad(kDidLoadFromDisk);
        // An unsupported shader would hand out the error shader's runtime shader, and the checks
        // below would then look at the wrong pass.
        ASSERT_TRUE(built->IsSupported()) << c.lightMode;
        // Hides the fixture's own state member. It refers into the built shader and is valid only
        // until that is deleted at the end of the loop body.
        const Prism::PassState& state = built->GetRuntimeShader()->GetSubShader(0).GetPass(0)->m_State;
        // In the property case the stored units of 1 do not survive as a constant: the value is 0
        // and the property id is set. The factor stays 1, which shows that the unit bias was not
        // treated as constant and removed.
        EXPECT_EQ(c.expectedUnits, state.m_OffsetUnits.value) << c.lightMode << " " << c.units;
        EXPECT_EQ(c.expectedFactor, state.m_OffsetFactor.value) << c.lightMode << " " << c.units;
        // An id of -1 marks a value that is read from no property.
        EXPECT_EQ(c.property != nullptr ? ShaderPropertyNameToID(c.property) : -1, state.m_OffsetUnits.propertyId);
        DeleteEngineObject(built);
    }
}
