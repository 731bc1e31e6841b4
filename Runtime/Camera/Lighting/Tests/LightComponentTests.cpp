// The light component: defaults, setters, halos and its stored versions read back from serialized
// files laid out by hand.
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/Tests/LightingTestSupport.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Misc/AnimationModuleInterface.h"
#include "Runtime/Misc/GenericPropertyBinding.h"
#include "Runtime/Misc/ModuleInterfaces.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{

    // Writes an object reference as a bare id, carrying the hidden and pointer flags. The id stays
    // 0, since nothing in these tests assigns it.
    struct PointerField
    {
        const char* typeName;
        int32_t id = 0;
        static const char* GetTypeString() { return "PPtr<Object>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(id, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };

    // The fields of a light as one version of the player stored them.
    struct StoredLight
    {
        // Version 8 is also what TheStoredLayoutIsVersionEightWithItsFieldFlags finds in the
        // engine's own type tree, so an untouched StoredLight describes the current layout. The
        // baking output carries its own version, 2 by default.
        int version = 8;
        int bakingVersion = 2;
        // Adds m_ActuallyLightmapped between the baking output and the flare. The tests turn it on
        // for light versions up to 6 and must do so by hand, because it does not follow from the
        // version field.
        bool withActuallyLightmapped = false;
        // The name is data here so that a test can store the same value under the older field
        // name.
        const char* bounceName = "m_BounceIntensity";
        int32_t type = 0;
        ColorRGBAf color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
        float intensity = 1.5f, range = 12.0f, spotAngle = 30.0f, cookieSize = 7.0f;
        int32_t shadowType = 2, resolution = 1, customResolution = -1;
        float strength = 0.5f, bias = 0.1f, normalBias = 0.3f, nearPlane = 0.4f;
        bool drawHalo = false;
        int32_t probeIndex = 3, maskChannel = 1, bakeType = 1, mixedMode = 0;
        bool isBaked = true;
        // Reaches the file only when bakingVersion is 1; with version 2 a value set here has no
        // effect.
        int32_t bakeMask = 0;
        bool actuallyLightmapped = false;
        int32_t renderMode = 1;
        uint32_t cullingMask = 0x0000FF0Fu;
        int32_t lightmapping = 1;
        float areaX = 2.0f, areaY = 3.0f;
        float bounce = 0.75f;
        float temperature = 5000.0f;
        bool useTemperature = true;

        static const char* GetTypeString() { return "Light"; }

        // The calls run in the order that the type tree test expects of the engine's light, with
        // the optional lightmapped flag slipped in after the baking output. Changing a name, a
        // type or an Align here changes the stored layout that every file test reads.
        template<class T>
        void Transfer(T& t)
        {
            // Marks the light's own node. The nested structs set versions for theirs, so a test
            // can age the light and its baking output independently.
            t.SetVersion(version);
            PointerField gameObject{"PPtr<GameObject>"};
            t.Transfer(gameObject, "m_GameObject");
            uint8_t enabled = 1;
            t.Transfer(enabled, "m_Enabled");
            // Pads after the one-byte value so that the four-byte m_Type starts on a multiple of
            // four.
            t.Align();
            t.Transfer(type, "m_Type");
            t.Transfer(color, "m_Color");
            t.Transfer(intensity, "m_Intensity");
            t.Transfer(range, "m_Range");
            t.Transfer(spotAngle, "m_SpotAngle");
            t.Transfer(cookieSize, "m_CookieSize");
            // The nested structs only hold a reference back to this light: they give the file a
            // child node with its own type name, while the values stay in the flat fields that
            // tests fill in.
            Shadows shadows{*this};
            t.Transfer(shadows, "m_Shadows");
            PointerField cookie{"PPtr<Texture>"};
            t.Transfer(cookie, "m_Cookie");
            t.Transfer(drawHalo, "m_DrawHalo");
            t.Align();
            Baking baking{*this};
            t.Transfer(baking, "m_BakingOutput");
            // One byte plus its padding. Both belong inside the condition, so that current layouts
            // get no trace of the field.
            if (withActuallyLightmapped)
            {
                t.Transfer(actuallyLightmapped, "m_ActuallyLightmapped");
                t.Align();
            }
            PointerField flare{"PPtr<Flare>"};
            t.Transfer(flare, "m_Flare");
            t.Transfer(renderMode, "m_RenderMode");
            Mask mask{*this};
            t.Transfer(mask, "m_CullingMask");
            t.Transfer(lightmapping, "m_Lightmapping");
            Area area{*this};
            t.Transfer(area, "m_AreaSize");
            t.Transfer(bounce, bounceName);
            t.Transfer(temperature, "m_ColorTemperature");
            t.Transfer(useTemperature, "m_UseColorTemperature");
            t.Align();
        }

        struct Shadows
        {
            StoredLight& s;
            static const char* GetTypeString() { return "ShadowSettings"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(s.shadowType, "m_Type");
                t.Transfer(s.resolution, "m_Resolution");
                t.Transfer(s.customResolution, "m_CustomResolution");
                t.Transfer(s.strength, "m_Strength");
                t.Transfer(s.bias, "m_Bias");
                t.Transfer(s.normalBias, "m_NormalBias");
                t.Transfer(s.nearPlane, "m_NearPlane");
            }
        };
        struct BakeMode
        {
            StoredLight& s;
            static const char* GetTypeString() { return "LightmapBakeMode"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(s.bakeType, "lightmapBakeType");
                t.Transfer(s.mixedMode, "mixedLightingMode");
            }
        };
        struct Baking
        {
            StoredLight& s;
            static const char* GetTypeString() { return "LightBakingOutput"; }
            template<class T>
            void Transfer(T& t)
            {
                // Set from the stored light rather than fixed, because version 1 of this struct
                // has to be produced as well.
                t.SetVersion(s.bakingVersion);
                t.Transfer(s.probeIndex, "probeOcclusionLightIndex");
                t.Transfer(s.maskChannel, "occlusionMaskChannel");
                // The two bake values sit one level deeper than their neighbours, in a node of
                // their own.
                BakeMode mode{s};
                t.Transfer(mode, "lightmapBakeMode");
                t.Transfer(s.isBaked, "isBaked");
                t.Align();
                // The old mask goes last, after the padding of isBaked. The newer fields are still
                // written beside it, so a version 1 test can show that the mask wins over them.
                if (s.bakingVersion == 1)
                    t.Transfer(s.bakeMask, "lightmapBakeMask");
            }
        };
        struct Mask
        {
            StoredLight& s;
            static const char* GetTypeString() { return "BitField"; }
            template<class T>
            void Transfer(T& t)
            {
                // Fixed at 2, the version that the type tree test expects on m_CullingMask.
                t.SetVersion(2);
                t.Transfer(s.cullingMask, "m_Bits");
            }
        };
        struct Area
        {
            StoredLight& s;
            static const char* GetTypeString() { return "Vector2f"; }
            template<class T>
            void Transfer(T& t)
            {
                t.Transfer(s.areaX, "x");
                t.Transfer(s.areaY, "y");
            }
        };
    };

    // Adds what reading a file needs to the lighting fixture: a file system and the asynchronous
    // reader. Tests that call Read must use this fixture, not the plain LightingFixture.
    class LightFileTest : public LightingFixture
    {
    protected:
        void SetUp() override
        {
            LightingFixture::SetUp();
            CreateFileSystem();
            CreateAsyncReadManager();
        }
        void TearDown() override
        {
            // Takes things down in the reverse order of SetUp, so the reader goes before the file
            // system and the lighting fixture goes last.
            DestroyAsyncReadManager();
            DestroyFileSystem();
            LightingFixture::TearDown();
        }

        // Writes the given layout to a serialized file and reads it back into a new light. The
        // argument is a copy because the transfer functions take their fields by non-const
        // reference; the caller's values stay as the expected ones.
        Light* Read(StoredLight stored)
        {
            Light* read = CreateObjectOfType<Light>();
            // Puts the defaults in place first, so a field that the reader does not take from the
            // file has a known value, such as 6570 for the colour temperature.
            read->Reset();
            // An EXPECT rather than an ASSERT, since a fatal assertion cannot be used in a
            // function that returns a value. After a failed read the caller still gets the light,
            // with further checks likely to fail.
            EXPECT_TRUE(ReadStoredObject(stored, "Light", ClassID::Light, *read));
            return read;
        }
    };
}

TEST_F(LightingFixture, ALightMadeByCodeAndResetIsAWhitePointLight)
{
    Light* light = NewLight(kLightPoint);
    light->Reset();
    const SharedLightData& d = light->GetLightData();
    EXPECT_EQ(d.m_Type, kLightPoint);
    EXPECT_EQ(d.m_Color, ColorRGBAf(1, 1, 1, 1));
    EXPECT_EQ(d.m_Intensity, 1.0f);
    EXPECT_EQ(d.m_Range, 10.0f);
    EXPECT_EQ(d.m_SpotAngle, 30.0f);
    EXPECT_EQ(d.m_Shadows.m_Type, 0);
    EXPECT_FALSE(d.m_DrawHalo);
    // All 32 bits are set, so the light starts out reaching every layer.
    EXPECT_EQ(d.m_CullingMask, 0xFFFFFFFFu);
    EXPECT_EQ(d.m_ColorTemperature, 6570.0f);
    EXPECT_FALSE(d.m_UseColorTemperature);
    // The two handles mark absence differently: 0 means no halo, while -1 means no flare. Code
    // that checks one must not borrow the other's test.
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(light->GetFlareHandle(), -1);
}

TEST_F(LightingFixture, SettersStoreZeroForNegativeIntensityAndNonPositiveRange)
{
    Light* light = NewLight(kLightSpot);
    light->SetRange(-3.0f);
    light->SetIntensity(-1.0f);
    EXPECT_EQ(light->GetLightData().m_Range, 0.0f);
    EXPECT_EQ(light->GetLightData().m_Intensity, 0.0f);
    // Every ordered comparison with NaN is false, so a setter that only tested for a range below
    // zero would store the NaN. This expects it to be treated like a non-positive range.
    light->SetRange(std::nanf(""));
    EXPECT_EQ(light->GetLightData().m_Range, 0.0f);
    // Too wide an angle is clamped, not refused: 500 becomes 179.
    light->SetSpotAngle(500.0f);
    EXPECT_EQ(light->GetLightData().m_SpotAngle, 179.0f);
}

TEST_F(LightingFixture, AHaloFollowsTheLightsSwitchAndComesBackWithANewId)
{
    Light* light = NewLight(kLightPoint);
    light->SetDrawHalo(true);
    ASSERT_EQ(light->GetHaloHandle(), 1);
    // Disabling drops the halo itself but leaves the draw-halo setting on, which is why enabling
    // the light again is enough to bring one back.
    light->SetEnabled(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
    light->SetEnabled(true);
    // The second halo gets id 2 although id 1 has been given up, so a handle kept from before the
    // switch does not name the new halo.
    EXPECT_EQ(light->GetHaloHandle(), 2);
    const std::vector<std::string>& calls = GetLightingServiceLog().calls;
    // Searches the whole log, because the removal is followed by the calls that set up the second
    // halo.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "remove halo 1"), calls.end());
    // White at halo strength 0.5: 255 x gamma(0.5) = 188; size 0.5 x range 10.
    EXPECT_EQ(calls.back(), "set halo 2 188 5.000000");
}

TEST_F(LightFileTest, TheCurrentVersionReadsEveryField)
{
    // Stored values such as intensity 1.5, range 12 and temperature 5000 differ from the reset
    // values 1, 10 and 6570, so a field that the reader missed shows up as its default.
    StoredLight stored;
    Light* light = Read(stored);
    const SharedLightData& d = light->GetLightData();
    EXPECT_EQ(d.m_Type, 0);
    EXPECT_EQ(d.m_Color, stored.color);
    EXPECT_EQ(d.m_Intensity, 1.5f);
    EXPECT_EQ(d.m_Range, 12.0f);
    EXPECT_EQ(d.m_CookieSize, 7.0f);
    EXPECT_EQ(d.m_Shadows.m_Type, 2);
    // Exact equality is right for the floats here: the current version passes them through without
    // any arithmetic.
    EXPECT_EQ(d.m_Shadows.m_NearPlane, 0.4f);
    EXPECT_EQ(d.m_BakingOutput.probeOcclusionLightIndex, 3);
    EXPECT_EQ(d.m_BakingOutput.lightmapBakeType, 1);
    EXPECT_TRUE(d.m_BakingOutput.isBaked);
    EXPECT_EQ(d.m_RenderMode, 1);
    EXPECT_EQ(d.m_CullingMask, 0x0000FF0Fu);
    EXPECT_EQ(d.m_Lightmapping, 1);
    EXPECT_EQ(d.m_AreaSize.y, 3.0f);
    EXPECT_EQ(d.m_BounceIntensity, 0.75f);
    EXPECT_EQ(d.m_ColorTemperature, 5000.0f);
    EXPECT_TRUE(d.m_UseColorTemperature);
}

TEST_F(LightFileTest, OlderVersionsAreUpgraded)
{
    struct Case
    {
        const char* what;
        int version;
        int colorSpace;
        float intensity;
        float expectedIntensity;
    };
    // In gamma space version 5 gives 2 x 0.5 = 1. In linear space the doubled value is also
    // gamma-encoded: 0.1 becomes 0.2 and then 1.055 x 0.2^(1/2.4) - 0.055 = 0.4845. The 0.5 row
    // cannot show that second step, because gamma(1) is 1 as well.
    const Case cases[] = {
        {"version 7 drops the colour temperature", 7, 0, 1.5f, 1.5f},
        {"version 5 doubles the intensity in gamma space", 5, 0, 0.5f, 1.0f},
        {"version 5 of 0.5 in linear space reads 1", 5, 1, 0.5f, 1.0f},
        {"version 5 of 0.1 in linear space reads gamma(0.2)", 5, 1, 0.1f, 0.48452f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Must come before Read, since the upgrade depends on the colour space active while the
        // object is loaded.
        SetColorSpace(c.colorSpace);
        StoredLight stored;
        stored.version = c.version;
        stored.intensity = c.intensity;
        // True for the version 5 rows and false for version 7, in line with the layout each
        // version is given in the other tests.
        stored.withActuallyLightmapped = c.version <= 6;
        const SharedLightData& d = Read(stored)->GetLightData();
        EXPECT_NEAR(d.m_Intensity, c.expectedIntensity, 1e-4f);
        // The file does hold 5000 and a true switch in all rows, so these checks prove that
        // versions 5 and 7 ignore the stored temperature instead of merely lacking one.
        EXPECT_EQ(d.m_ColorTemperature, 6570.0f);
        EXPECT_FALSE(d.m_UseColorTemperature);
    }
}

TEST_F(LightFileTest, VersionTwoMakesTheCookieSizeTwiceTheSpotAngle)
{
    StoredLight stored;
    stored.version = 2;
    stored.withActuallyLightmapped = true;
    // A value that must be thrown away: the result is twice the stored spot angle, 2 x 30 = 60,
    // and not 3.
    stored.cookieSize = 3.0f;
    EXPECT_EQ(Read(stored)->GetLightData().m_CookieSize, 60.0f);
}

TEST_F(LightFileTest, VersionSixConvertsTheOldLightmappedFlag)
{
    for (bool lightmapped : {true, false})
    {
        StoredLight stored;
        stored.version = 6;
        stored.withActuallyLightmapped = true;
        stored.actuallyLightmapped = lightmapped;
        // The bake output version stays at 2 here, so the conversion is triggered by the light's
        // version 6 alone.
        const LightBakingOutput& out = Read(stored)->GetLightData().m_BakingOutput;
        // The file stores 3 and 1 for these two indices; the upgrade overwrites both with -1.
        EXPECT_EQ(out.probeOcclusionLightIndex, -1);
        EXPECT_EQ(out.occlusionMaskChannel, -1);
        // A lightmapped light becomes bake type 2 and the other one type 4, in place of the stored
        // type 1.
        EXPECT_EQ(out.lightmapBakeType, lightmapped ? 2 : 4);
        EXPECT_EQ(out.isBaked, lightmapped);
        // The mixed mode is checked only for the light that was not lightmapped, where 2 replaces
        // the stored 0.
        if (!lightmapped)
            EXPECT_EQ(out.mixedLightingMode, 2);
    }
}

TEST_F(LightFileTest, AVersionOneBakingOutputConvertsItsBakeMask)
{
    struct Case
    {
        int32_t mask;
        int bakeType, mixedMode;
        bool baked;
    };
    // Bit 0 alone gives bake type 4, and together with bit 17 it gives type 1. Masks 4 and 8 both
    // give type 1 and differ in the mixed mode, 1 against 2. An empty mask ends like bit 0 in its
    // type, but is not baked.
    const Case cases[] = {
        {1 | (1 << 17), 1, 0, true}, {1, 4, 0, true}, {2, 2, 0, false}, {4, 1, 1, true}, {8, 1, 2, true}, {0, 4, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        StoredLight stored;
        // Only the nested struct is aged; the light itself stays at version 8. The baking output
        // therefore has to be upgraded by its own version number.
        stored.bakingVersion = 1;
        stored.bakeMask = c.mask;
        const LightBakingOutput& out = Read(stored)->GetLightData().m_BakingOutput;
        EXPECT_EQ(out.lightmapBakeType, c.bakeType);
        EXPECT_EQ(out.probeOcclusionLightIndex, -1);
        // For masks 2 and 0 the mixed mode is left unchecked, so the 0 in those rows of the table
        // promises nothing.
        if (c.mask != 2 && c.mask != 0)
            EXPECT_EQ(out.mixedLightingMode, c.mixedMode);
        // Mask 2 is expected to read as baked whatever its row says. The file stores true for
        // every row, so the false result for mask 0 shows that the flag comes from the mask.
        EXPECT_EQ(out.isBaked, c.baked || c.mask == 2);
    }
}

TEST_F(LightFileTest, TheBounceIntensityIsFoundUnderItsOldName)
{
    StoredLight stored;
    // The version stays at 8, so the value can only be found by its older name and not through a
    // version check.
    stored.bounceName = "m_IndirectIntensity";
    stored.bounce = 0.25f;
    EXPECT_EQ(Read(stored)->GetLightData().m_BounceIntensity, 0.25f);
}

TEST_F(LightingFixture, AnimatedPropertiesGoThroughTheSetters)
{
    GenericPropertyBinding binding;
    RegisterLightAnimationProperties(binding);
    // Adding or removing an animated property of the light means changing this count.
    EXPECT_EQ(binding.Count(), 14u);
    Light* light = NewLight(kLightArea);
    // Follows the two steps of binding: the name is resolved to a record, then BindValue fills in
    // the curve's customIndex for this light. The returned curve is only complete after both, as
    // the get and set calls below take nothing but the curve.
    auto bind = [&](const char* name) {
        GenericPropertyBindingRecord record;
        EXPECT_TRUE(binding.GenerateBinding(name, false, record)) << name;
        BoundCurve curve;
        curve.targetObject = light;
        EXPECT_NE(binding.BindValue(*light, record, curve.customIndex), nullptr) << name;
        return curve;
    };
    const BoundCurve halo = bind("m_DrawHalo");
    // A float counts as true by its distance from zero, so -0.5 switches the halo on and reads
    // back as 1, not as -0.5. The 0.0005 below is close enough to zero to count as false.
    binding.SetFloatValue(halo, -0.5f);
    EXPECT_TRUE(light->GetLightData().m_DrawHalo);
    EXPECT_EQ(binding.GetFloatValue(halo), 1.0f);
    binding.SetFloatValue(halo, 0.0005f);
    EXPECT_FALSE(light->GetLightData().m_DrawHalo);
    // An area light's animated range reads its computed range.
    EXPECT_NEAR(binding.GetFloatValue(bind("m_Range")), 7.0533681f, 1e-5f);
    // Writes a single channel; red, blue and alpha must keep their 1 from the default white.
    binding.SetFloatValue(bind("m_Color.g"), 0.25f);
    EXPECT_EQ(light->GetLightData().m_Color, ColorRGBAf(1.0f, 0.25f, 1.0f, 1.0f));
    EXPECT_EQ(GetLightAnimationBinding(), nullptr);  // no animation module in these tests
}

namespace
{
    // Records what the light class registers and unregisters, and keeps the handler so that the
    // test can drive it as the animation module would.
    struct LightAnimationDouble final : IAnimation
    {
        std::vector<std::pair<const TypeRecord*, int>> registered, unregistered;
        // Not cleared by UnregisterBinding. It must not be used once the class has cleaned up,
        // because the table it points to is freed then.
        IAnimationBinding* handler = nullptr;
        void RegisterBindingHandler(const TypeRecord* type, int kind, IAnimationBinding* binding) override
        {
            registered.emplace_back(type, kind);
            handler = binding;
        }
        void UnregisterBinding(const TypeRecord* type, int kind) override { unregistered.emplace_back(type, kind); }
    };
}

// With the animation module the class registers its table under kind 25, and the table answers as
// a handler; its clean-up unregisters it before freeing it.
TEST_F(LightingFixture, TheClassRegistersItsTableWithTheAnimationModule)
{
    LightAnimationDouble animation;
    // Has to be in place before InitializeClass, which registers with whatever module is set at
    // that moment.
    SetIAnimation(&animation);
    Light::InitializeClass();
    ASSERT_EQ(1u, animation.registered.size());
    EXPECT_EQ(TYPEOF(Light), animation.registered[0].first);
    EXPECT_EQ(25, animation.registered[0].second);
    ASSERT_EQ(GetLightAnimationBinding(), animation.handler);
    Light* light = NewLight(kLightPoint);
    GenericPropertyBindingRecord record;
    ASSERT_TRUE(animation.handler->GenerateBinding("m_Intensity", false, record));
    BoundCurve curve;
    curve.targetObject = light;
    // The binding reports the type of the value it animates, here a float.
    EXPECT_EQ(TYPEOF_BUILTIN(float), animation.handler->BindValue(*light, record, curve.customIndex));
    animation.handler->SetFloatValue(curve, 2.5f);
    EXPECT_EQ(2.5f, light->GetLightData().m_Intensity);
    EXPECT_EQ(2.5f, animation.handler->GetFloatValue(curve));
    // Runs while the double is still installed, so the unregistering reaches it. Only afterwards
    // is the module pointer cleared, before the local double goes out of scope.
    Light::CleanupClass();
    // Equal lists mean that the same type and kind pairs came back, once each and in the same
    // order.
    EXPECT_EQ(animation.registered, animation.unregistered);
    EXPECT_EQ(nullptr, GetLightAnimationBinding());
    SetIAnimation(nullptr);
}

TEST_F(LightingFixture, ALinearIntensitySwitchRecomputesEveryLightsColourOnAPrivateRecord)
{
    Light* light = NewLight(kLightPoint);
    light->SetIntensity(2.0f);
    light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    SharedLightData* held = light->GetSharedLightData();
    // The extra count makes the record shared, which forces the recomputation to give the light a
    // copy of its own instead of writing into the held one.
    held->AddRef();
    RecomputeAllLightColors(true);
    ASSERT_NE(light->GetSharedLightData(), held);
    // With linear intensity the colour is converted first and scaled after: lin(0.5) is about
    // 0.214, times 2 gives 0.428. The held record keeps the result of scaling before converting.
    EXPECT_NEAR(light->GetLightData().m_FinalColor.r, GammaToLinearSpaceValue(0.5f) * 2.0f, 1e-6f);
    EXPECT_EQ(held->m_FinalColor.r, 1.0f);  // gamma rule: lin(2 x 0.5)
    held->Release();
}

TEST_F(LightingFixture, ALensFlareTakesASlotWhileTheLightShowsAndGivesItBack)
{
    // Static so that the lambdas below can use them without a capture. They outlive the test,
    // hence the clear before use.
    static std::vector<std::string> calls;
    static LightFlareSlot filled;
    calls.clear();
    // Starts from the usual doubles and replaces just the flare calls, so the other services keep
    // working.
    LightingServices services = MakeLightingServiceDoubles();
    services.acquireFlareSlot = []() -> int32_t {
        calls.push_back("acquire");
        return 3;
    };
    services.releaseFlareSlot = [](int32_t slot) { calls.push_back("release " + std::to_string(slot)); };
    services.fillFlareSlot = [](int32_t slot, const LightFlareSlot& data) {
        calls.push_back("fill " + std::to_string(slot));
        filled = data;
    };
    InstallLightingServices(services);
    Light* light = NewLight(kLightDirectional);
    Object* flare = CreateObjectOfType<MaterialDouble>();  // any asset stands for the flare here
    light->SetFlare(flare->GetInstanceID());
    light->UpdateFlare();
    EXPECT_EQ(light->GetFlareHandle(), 3);
    // A directional light has no position for its flare, so the slot is marked infinite.
    EXPECT_TRUE(filled.infinite);
    EXPECT_EQ(filled.flareInstanceID, flare->GetInstanceID());
    EXPECT_EQ(filled.ignoredLayers, 6u);
    EXPECT_EQ(filled.color, ColorRGBAf(1, 1, 1, 1));
    light->SetEnabled(false);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    // Comparing the whole list also rules out extra calls: one slot is taken, filled once and
    // released under the same number.
    EXPECT_EQ(calls, (std::vector<std::string>{"acquire", "fill 3", "release 3"}));
}

TEST_F(LightFileTest, TheStoredLayoutIsVersionEightWithItsFieldFlags)
{
    Light* light = CreateObjectOfType<Light>();
    TypeTree tree;
    GenerateTypeTree(*light, tree, 0);
    EXPECT_EQ(tree.Nodes()[0].m_Version, 8);
    std::vector<std::string> fields;
    // Returns the first node with the name at any depth, or null. It suits names that occur once;
    // m_Type, for one, is used by both the light and its shadow settings.
    auto find = [&](const char* name) -> const TypeTreeNode* {
        for (size_t i = 0; i < tree.NodeCount(); ++i)
            if (std::strcmp(tree.GetString(tree.Nodes()[i].m_NameStrOffset), name) == 0)
                return &tree.Nodes()[i];
        return nullptr;
    };
    // Level 0 is the light itself, so level 1 holds its direct fields and leaves out the contents
    // of nested structs.
    for (size_t i = 0; i < tree.NodeCount(); ++i)
        if (tree.Nodes()[i].m_Level == 1)
            fields.push_back(tree.GetString(tree.Nodes()[i].m_NameStrOffset));
    // Order counts as well as names. A field added to the light belongs here and in
    // StoredLight::Transfer at the same place.
    const std::vector<std::string> expected = {"m_GameObject", "m_Enabled", "m_Type", "m_Color", "m_Intensity", "m_Range", "m_SpotAngle",
                                               "m_CookieSize", "m_Shadows", "m_Cookie", "m_DrawHalo", "m_BakingOutput", "m_Flare",
                                               "m_RenderMode", "m_CullingMask", "m_Lightmapping", "m_AreaSize", "m_BounceIntensity",
                                               "m_ColorTemperature", "m_UseColorTemperature"};
    EXPECT_EQ(fields, expected);
    ASSERT_NE(find("m_AreaSize"), nullptr);
    // Masks out one flag and ignores the others, whereas the check on m_Bits below compares the
    // complete set of flags.
    EXPECT_EQ(find("m_AreaSize")->m_MetaFlag & 0x200000u, 0x200000u);
    EXPECT_EQ(find("m_Bits")->m_MetaFlag, 0x400001u);
    EXPECT_EQ(find("m_BakingOutput")->m_Version, 2);
    EXPECT_EQ(find("m_CullingMask")->m_Version, 2);
    // These are one-byte fields followed by padding, matching the Align calls in StoredLight.
    for (const char* aligned : {"m_DrawHalo", "isBaked", "m_UseColorTemperature"})
        EXPECT_NE(find(aligned)->m_MetaFlag & 0x4000u, 0u) << aligned;
    EXPECT_STREQ(tree.GetString(find("m_Cookie")->m_TypeStrOffset), "PPtr<Texture>");
    EXPECT_STREQ(tree.GetString(find("m_Flare")->m_TypeStrOffset), "PPtr<Flare>");
    DeleteEngineObject(light);
}
