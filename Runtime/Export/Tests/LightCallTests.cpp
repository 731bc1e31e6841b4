// Scripts set a light's shadow strength and bias through VeltoEngine.Light on real light
// components: the strength's range and its warning, a destroyed light, and a settings record that
// something else still holds.
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightmapSettings.h"
#include "Runtime/Camera/Lighting/Projector.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace
{
    // The export tests' environment with the engine's light component in place of its stand-in, and
    // the engine's projector, lightmap settings, textures, sky component and materials.
    class LightCallTestEnvironment : public ExportTestEnvironment
    {
    protected:
        // Calls the ScriptComponentTestEnvironment version by name and so passes over whatever
        // ExportTestEnvironment does in this step. The list below therefore has to provide the
        // classes these tests need.
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideLightClassImplementation();
            ProvideProjectorClassImplementation();
            ProvideLightmapSettingsClassImplementation();
            ProvideTextureClassImplementations();
            ProvideSkyboxClassImplementation();
            ProvideShaderClassImplementation();
            ProvideMaterialsClassImplementations();
        }
    };

    // The warnings posted while it lives, with the instance ids they name.
    class WarningCapture
    {
    public:
        // Registers the object's own address as the callback's data. The destructor must
        // unregister with the same function and address, or a later log entry would write into a
        // dead object.
        WarningCapture()
        {
            InstallMiscLayer();
            GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
        }
        ~WarningCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }
        // A copy would not be registered itself, yet its destructor would still unregister, so
        // copying is ruled out.
        WarningCapture(const WarningCapture&) = delete;
        WarningCapture& operator=(const WarningCapture&) = delete;

        std::vector<std::pair<std::string, int32_t>> warnings;

    private:
        // A static function, since the callback list takes a plain function and a data pointer.
        // That pointer arrives as const, and the cast is valid because the captures in these tests
        // are not const objects. Entries without the warning bit are ignored.
        static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
        {
            if ((entry.mode & kLogModeWarning) != 0)
                const_cast<WarningCapture*>(static_cast<const WarningCapture*>(self))->warnings.emplace_back(entry.message, entry.instanceID);
        }
    };

    class LightCallTest : public ExportCallTest
    {
    protected:
        Light* NewLight(const char* name)
        {
            GameObject* go = NewGameObject(name);
            return static_cast<Light*>(CreateAndAddComponentUnchecked(*go, TYPEOF(Light)));
        }
        VeltoEngine::Light* Script(Light* light) { return Wrap<VeltoEngine::Light>(light); }
        // Reads the stored record directly, so a test can check what was kept apart from what the
        // script getter returns.
        static float Strength(const Light* light) { return light->GetLightData().m_Shadows.m_Strength; }
    };
}

VELTO_TEST_ENVIRONMENT(LightCallTestEnvironment);

TEST_F(LightCallTest, ShadowStrengthIsKeptWithinZeroToOneAndAClampIsReported)
{
    Light* light = NewLight("Sun");
    VeltoEngine::Light* script = Script(light);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float value;
        float stored;
        const char* warning;  // null: none
    };
    // Both ends of the range are accepted silently. NaN is not within the range either: it is
    // stored as 1 and reported. The value is printed with six decimals, so 1.5 appears as
    // 1.500000.
    const Case cases[] = {
        {0.5f, 0.5f, nullptr},
        {1.5f, 1.0f, "Shadow strength 1.500000 was clamped to 0..1 range."},
        {0.0f, 0.0f, nullptr},
        {-0.25f, 0.0f, "Shadow strength -0.250000 was clamped to 0..1 range."},
        {1.0f, 1.0f, nullptr},
        {nan, 1.0f, "Shadow strength nan was clamped to 0..1 range."},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so the warning count starts from zero.
        WarningCapture capture;
        // 0.3 is not the expected result of any case, so a setter that did nothing would be
        // noticed.
        light->SetShadowStrength(0.3f);
        VeltoEngine::Light_set_shadowStrength(script, c.value);
        EXPECT_EQ(c.stored, Strength(light)) << c.value;
        EXPECT_EQ(c.stored, VeltoEngine::Light_get_shadowStrength(script)) << c.value;
        if (c.warning == nullptr)
            EXPECT_TRUE(capture.warnings.empty()) << c.value;
        else
        {
            ASSERT_EQ(1u, capture.warnings.size()) << c.value;
            EXPECT_EQ(c.warning, capture.warnings[0].first);
            EXPECT_EQ(light->GetInstanceID(), capture.warnings[0].second) << "the warning names the light";
        }
    }
}

TEST_F(LightCallTest, ADestroyedLightIsWarnedAboutWithoutAnIdThenRefused)
{
    Light* light = NewLight("Gone");
    VeltoEngine::Light* script = Script(light);
    VeltoEngine::Object_DestroyImmediate(script);
    // The managed object stays usable after the destroy; only its native pointer is cleared.
    ASSERT_EQ(nullptr, script->m_CachedPtr);

    WarningCapture capture;
    // One call gives both a warning and an exception, so the range check comes before the light is
    // looked up. With no light to name, the warning carries id 0.
    const RaisedException strength = CatchManaged([&] { VeltoEngine::Light_set_shadowStrength(script, 1.5f); });
    EXPECT_EQ("System.NullReferenceException", strength.className);
    ASSERT_EQ(1u, capture.warnings.size());
    EXPECT_EQ("Shadow strength 1.500000 was clamped to 0..1 range.", capture.warnings[0].first);
    EXPECT_EQ(0, capture.warnings[0].second);

    // Within range there is nothing to warn about; the refusal is the same.
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { VeltoEngine::Light_set_shadowStrength(script, 0.5f); }).className);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { (void)VeltoEngine::Light_get_shadowStrength(script); }).className);
    EXPECT_EQ("System.NullReferenceException", CatchManaged([&] { VeltoEngine::Light_set_shadowBias(script, 0.1f); }).className);
    // Still the one warning from the first call: none of the three refusals after it added
    // another.
    EXPECT_EQ(1u, capture.warnings.size());
}

TEST_F(LightCallTest, ShadowSettingsChangeOnlyTheLightsOwnRecord)
{
    Light* first = NewLight("First");
    Light* second = NewLight("Second");
    // Both lights start with the same bias and strength, so each later difference can be traced to
    // a single setter.
    second->SetShadowBias(0.05f);
    second->SetShadowStrength(0.8f);
    first->SetShadowBias(0.05f);
    first->SetShadowStrength(0.8f);

    // Another holder of each light's record, as a culling pass or a render job keeps one.
    SharedLightData* heldFirst = first->GetSharedLightData();
    SharedLightData* heldSecond = second->GetSharedLightData();
    // The extra reference makes each record shared, which is the condition under which a setter
    // must copy before it writes.
    heldFirst->AddRef();
    heldSecond->AddRef();

    // Each light goes through a different setter, so the copy before writing is checked for bias
    // and for strength.
    VeltoEngine::Light_set_shadowBias(Script(first), 0.75f);
    VeltoEngine::Light_set_shadowStrength(Script(second), 0.25f);

    EXPECT_NE(heldFirst, first->GetSharedLightData()) << "the shared record was copied before the write";
    EXPECT_EQ(0.75f, first->GetLightData().m_Shadows.m_Bias);
    // The old holder keeps seeing 0.05 while the light itself now has 0.75.
    EXPECT_EQ(0.05f, heldFirst->m_Shadows.m_Bias);
    EXPECT_EQ(0.8f, first->GetLightData().m_Shadows.m_Strength) << "the copy keeps the other values";

    EXPECT_NE(heldSecond, second->GetSharedLightData());
    EXPECT_EQ(0.25f, Strength(second));
    EXPECT_EQ(0.8f, heldSecond->m_Shadows.m_Strength);
    EXPECT_EQ(0.05f, second->GetLightData().m_Shadows.m_Bias) << "the other light is untouched";

    // The bias is kept as given: no range.
    VeltoEngine::Light_set_shadowBias(Script(second), -3.5f);
    EXPECT_EQ(-3.5f, second->GetLightData().m_Shadows.m_Bias);
    EXPECT_EQ(0.75f, first->GetLightData().m_Shadows.m_Bias);

    // Balances the two AddRef calls. The lights have moved on to their own copies, so the held
    // records must not be read after this.
    heldFirst->Release();
    heldSecond->Release();
}
