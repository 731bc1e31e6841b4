/*
 * Builds small runtime shaders in memory and checks which subshader and render queue they settle
 * on, which passes are thrown out, and what a fallback copy shares with its source. The helpers
 * assemble passes and subshaders directly, so the first cases need no serialized form; the last
 * two start from a Shader object and build from its parsed form. A print hook, installed before
 * each test body and taken out after it, appends console text to one string that the tests search
 * for messages.
 */
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/Tests/ShaderAssetTestSupport.h"

namespace runtime_shader_tests
{
    // Held at namespace level because the hook is a plain function that gets no user data. SetUp
    // empties it, so text printed by an earlier test can't satisfy a search here.
    std::string s_RuntimeConsole;

    bool CaptureRuntimeConsole(int, const char* format, va_list args)
    {
        char buffer[1024];
        // vsnprintf ends the text within the buffer, so a message longer than 1023 characters is
        // cut and its tail can't be searched for.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        s_RuntimeConsole += buffer;
        return false;
    }

    class RuntimeShaderTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            s_RuntimeConsole.clear();
            SetLogPrintHook(&CaptureRuntimeConsole);
        }
        // Without this, output of tests outside the fixture would still run through the hook and
        // pile up in the string.
        void TearDown() override { SetLogPrintHook(nullptr); }
    };

    // A pass of the kind with the LIGHTMODE value (none for null).
    Prism::Pass* MakePass(const char* lightMode, int kind = Prism::kPassKindNormal, const char* name = "")
    {
        Prism::Pass* pass = VELTO_NEW(Prism::Pass, kMemShader, kind);
        if (lightMode != nullptr)
            pass->m_Tags[kShaderTagLightMode] = ShaderTagRegistry::GetID(lightMode);
        pass->m_Name = name;
        // Comes last so that it works on the final tag and name.
        pass->ComputePassInfo();
        return pass;
    }

    // The subshader takes over the reference each pass is created with, so callers don't release
    // passes they hand in. A null queue leaves the tag map without a queue entry.
    Prism::SubShader* MakeSubShader(std::initializer_list<Prism::Pass*> passes, int32_t lod = 0, const char* queue = nullptr)
    {
        Prism::SubShader* sub = VELTO_NEW(Prism::SubShader, kMemShader);
        for (Prism::Pass* pass : passes)
            sub->AppendPass(pass);
        sub->m_LOD = lod;
        if (queue != nullptr)
            sub->m_Tags[kShaderTagQueue] = ShaderTagRegistry::GetID(queue);
        return sub;
    }
}
using namespace runtime_shader_tests;

// The subshaders have LOD 300 and 100. A maximum of 200 rules out the first, so index 1 becomes
// active; a maximum of 300 admits the first again, which shows that the limit is inclusive and
// that the earlier of two eligible subshaders wins.
TEST_F(RuntimeShaderTest, LevelOfDetailPathsAndQueueChooseTheActiveSubShader)
{
    Prism::RuntimeShader shader;
    shader.m_SubShaders.push_back(MakeSubShader({MakePass("Vertex"), MakePass("ForwardBase")}, 300, "Geometry+1"));
    // A queue name is matched without regard to case and its offset is added to the named base:
    // 3000 - 100 gives 2900 here, 2000 + 1 gives 2001 above.
    shader.m_SubShaders.push_back(MakeSubShader({MakePass("Deferred")}, 100, "transparent-100"));
    shader.SetMaximumLOD(nullptr, 200);
    EXPECT_EQ(1, shader.m_ActiveSubShaderIndex);
    EXPECT_EQ(2900, shader.m_Queue);
    // -1 marks a path that no eligible subshader serves.
    EXPECT_EQ(-1, shader.m_BestSubShaderForPath[0]);
    EXPECT_EQ(1, shader.m_BestSubShaderForPath[4]);  // only B eligible: it keeps path 4

    shader.SetMaximumLOD(nullptr, 300);
    EXPECT_EQ(0, shader.m_ActiveSubShaderIndex);
    EXPECT_EQ(2001, shader.m_Queue);
    EXPECT_EQ(0, shader.m_BestSubShaderForPath[0]);
    EXPECT_EQ(0, shader.m_BestSubShaderForPath[2]);
    EXPECT_EQ(-1, shader.m_BestSubShaderForPath[4]);  // path 0 chose a smaller index
    // GetQueue takes a subshader index, so index 1 still answers 2900 while the active queue is
    // 2001.
    EXPECT_EQ(2900, shader.GetQueue(1));
    EXPECT_EQ(2001, shader.GetQueue(0));
    EXPECT_TRUE(shader.m_HasLightingPasses);
}

TEST_F(RuntimeShaderTest, AnUndefinedQueueIsReportedAndTheDefaultStays)
{
    Prism::RuntimeShader shader;
    // The trailing x makes this neither a known queue name nor a name with an offset.
    shader.m_SubShaders.push_back(MakeSubShader({MakePass(nullptr)}, 0, "Geometryx"));
    ShaderLogCapture log;
    shader.ChooseActiveSubShader(nullptr);
    EXPECT_EQ(2000, shader.m_Queue);
    // The subshader keeps -1 for a queue it couldn't resolve, and the shader as a whole stays at
    // 2000.
    EXPECT_EQ(-1, shader.GetSubShader(0).m_Queue);
    ASSERT_EQ(2u, log.Messages().size());
    // This shader is never given a name, so the message prints Unknown in its place.
    EXPECT_NE(std::string::npos, log.Messages()[0].find("Shader Unknown uses undefined Queue: 'Geometryx'"));
}

TEST_F(RuntimeShaderTest, UnsupportedPassesTakeTheirPathAlongAndALoneGrabPassGoes)
{
    // Passes without programs are unsupported: the forward passes leave, the grab pass stays alone.
    Prism::SubShader* sub = MakeSubShader({MakePass(nullptr, Prism::kPassKindGrab), MakePass("ForwardBase", 0, "Base"), MakePass("ForwardAdd", 0, "Add")});
    Prism::Pass* grab = sub->GetPass(0);
    // The extra reference keeps the grab pass alive once the subshader drops it. A count of 1
    // afterwards proves that the subshader gave up its own.
    grab->AddRef();
    EXPECT_FALSE(sub->CheckAndRemoveUnsupportedPasses("Test/Forward"));
    EXPECT_EQ(0, sub->GetPassCount());
    EXPECT_EQ(1, grab->GetRefCount());
    grab->Release();
    EXPECT_NE(std::string::npos, s_RuntimeConsole.find("Unsupported: 'Test/Forward' - Pass 'Base' has no vertex shader\n"));
    EXPECT_NE(std::string::npos, s_RuntimeConsole.find("WARNING: Shader Unsupported: 'Test/Forward' - All passes removed\n"));
    VELTO_DELETE(sub, kMemShader);

    // A failing pass without LIGHTMODE refuses the whole subshader and removes nothing.
    Prism::SubShader* plain = MakeSubShader({MakePass(nullptr, Prism::kPassKindGrab), MakePass(nullptr), MakePass("ForwardBase")});
    EXPECT_FALSE(plain->CheckAndRemoveUnsupportedPasses("Test/Plain"));
    // Even the ForwardBase pass, which the first half saw removed, is still counted.
    EXPECT_EQ(3, plain->GetPassCount());
    VELTO_DELETE(plain, kMemShader);
}

TEST_F(RuntimeShaderTest, FallbackCopiesSharePassesAndTheLightModeTable)
{
    Prism::Pass* a = MakePass(nullptr);
    // Set after MakePass has already computed the pass info; the table built below still picks
    // these tags up.
    a->m_Tags[kShaderTagLightMode] = 19;
    Prism::Pass* b = MakePass(nullptr);
    b->m_Tags[kShaderTagLightMode] = 20;
    Prism::SubShader* sub = MakeSubShader({a, b, MakePass(nullptr)});
    sub->BuildPassIndexByLightMode();
    const int32_t unlit = gShaderPassTypeTagIDs[kPassSRPDefaultUnlit];
    ASSERT_EQ(size_t(unlit), sub->m_PassIndexByLightMode.size());
    for (int i = 0; i < unlit; ++i)
    {
        // A light mode tag with ID n uses slot n - 1: tag 19 puts pass 0 in slot 18, tag 20 puts
        // pass 1 in slot 19. The pass without a light mode lands in the last slot, that of the
        // default unlit tag, and 0xFFFF marks a slot without a pass.
        const uint16_t expected = i == 18 ? 0 : i == 19 ? 1 : i == unlit - 1 ? 2 : 0xFFFF;
        EXPECT_EQ(expected, sub->m_PassIndexByLightMode[size_t(i)]) << i;
    }
    Prism::SubShader* copy = Prism::SubShader::CloneForFallback(*sub);
    // The copy points at the same pass and adds a reference, 1 to 2.
    EXPECT_EQ(2, a->GetRefCount());
    EXPECT_EQ(-1, copy->m_Queue);
    EXPECT_EQ(sub->m_PassIndexByLightMode.size(), copy->m_PassIndexByLightMode.size());
    dynamic_array<Prism::Pass*> found;
    a->m_Name = "FORWARD";
    copy->FindPassesByName("FORWARD", found);
    // Names are compared with case, so this second search adds nothing and one result remains.
    copy->FindPassesByName("forward", found);
    ASSERT_EQ(1u, found.size());
    // A found pass is returned with a reference of its own, 2 to 3, which the caller has to
    // release.
    EXPECT_EQ(3, a->GetRefCount());
    found[0]->Release();
    VELTO_DELETE(copy, kMemShader);
    VELTO_DELETE(sub, kMemShader);
}

TEST_F(RuntimeShaderTest, BuildingReportsMissingFallbacksAndDropsUsePassesThatBringNothing)
{
    Shader* other = CreateObjectOfType<Shader>();
    other->GetParsedForm()->m_Name = "Other";
    Shader* shader = CreateObjectOfType<Shader>();
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = "Test/UsePass";
    parsed.m_FallbackName = "Missing/Fallback";
    // Three ways to bring nothing: a known shader without such a pass, a name without a slash, and
    // an empty shader name. Each sits alone in its subshader, so no subshader is left with a pass.
    for (const char* useName : {"Other/FORWARD", "NoSlash", "/FORWARD"})
    {
        parsed.m_SubShaders.emplace_back();
        parsed.m_SubShaders.back().m_Passes.emplace_back();
        parsed.m_SubShaders.back().m_Passes.back().m_Type = kSerializedPassUse;
        parsed.m_SubShaders.back().m_Passes.back().m_UseName = useName;
    }
    // Makes "Other" reachable by name, so that the first use name fails on the pass and not on the
    // shader.
    shader->GetDependencies().push_back(PPtr<Shader>(other));
    shader->SetBaked(true);
    shader->CreateRuntimeShader();
    EXPECT_EQ(nullptr, shader->GetRuntimeShader());
    // Building gives up the parsed form even when no subshader survives, so the reference taken
    // above must not be used from here on.
    EXPECT_EQ(nullptr, shader->GetParsedForm());
    EXPECT_NE(std::string::npos, s_RuntimeConsole.find("Shader 'Test/UsePass': fallback shader 'Missing/Fallback' not found\n"));
    EXPECT_NE(std::string::npos, s_RuntimeConsole.find("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"));
    DeleteEngineObject(shader);
    DeleteEngineObject(other);
}

TEST_F(RuntimeShaderTest, AFallbackNamingTheShaderItselfIsDropped)
{
    Shader* shader = CreateObjectOfType<Shader>();
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = parsed.m_FallbackName = "Test/Self";
    // Needed for both searches below: the "not supported" message itself contains the word
    // "fallbacks".
    parsed.m_DisableNoSubshadersMessage = true;
    shader->CreateRuntimeShader();
    EXPECT_EQ(std::string::npos, s_RuntimeConsole.find("fallback"));
    EXPECT_EQ(std::string::npos, s_RuntimeConsole.find("not supported on this GPU"));
    DeleteEngineObject(shader);
}
