// The fingerprints of the realtime GI inputs: rounding, materials, the environment and lights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/LightTypes.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/Settings/GraphicsSettings.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyHash.h"

namespace
{
    // Checks that the hashes of GI inputs change when a relevant input changes and stay put when
    // an irrelevant one does. Most tests take a baseline hash, alter one property and compare,
    // restoring the property or taking a new baseline before the next step so that each difference
    // has a single cause. Floats in positions, directions and matrices are first rounded to
    // thousandths, which the rounding test pins with exact integers. The last tests cover which
    // lights are collected as realtime or baked, and how a light's bake type is chosen. The
    // fixture supplies the light manager those tests rely on.
    class GIInputHashes : public ::testing::Test
    {
    protected:
        void SetUp() override { CreateLightManager(); }
        void TearDown() override
        {
            // Kept objects are deleted while the light manager still exists; it is destroyed last,
            // mirroring its creation in SetUp.
            for (Object* object : m_Objects)
                DeleteEngineObject(object);
            DestroyLightManager();
        }
        // Hands ownership to the fixture and returns the same pointer, so it can wrap a creation
        // call. Keep an object only once and do not delete it in the test, or TearDown would
        // delete it a second time.
        template<class T>
        T* Keep(T* object)
        {
            m_Objects.push_back(object);
            return object;
        }
        Light* NewLight(int type, const Vector3f& position = Vector3f(0, 0, 0)) { return NewGITestLight(type, position); }
        // Dereferences the query result unchecked, so the light must sit on a game object that has
        // a Transform.
        static Transform& TransformOf(Light& light) { return *light.GetGameObject().QueryComponent<Transform>(); }
        std::vector<Object*> m_Objects;
    };

    int32_t GIHashTestId(const char* name) { return ShaderPropertyNameToID(name); }
}

TEST(GIInputRounding, ValuesWithinOneThousandthHashAlike)
{
    // The rule is value * 1000 + 0.5, truncated: 0.1001 gives 100.6 and so 100, 0.1004 gives 100.9
    // and so 100, and 0.1006 gives 101.1 and so 101.
    EXPECT_EQ(RoundForGIHash(0.1001f), 100);
    EXPECT_EQ(RoundForGIHash(0.1004f), 100);
    EXPECT_EQ(RoundForGIHash(0.1006f), 101);
    // Truncation makes the zero bucket twice as wide as the others, from about -0.0015 to 0.0005.
    // Here -0.6 + 0.5 = -0.1 becomes 0, while -1.6 + 0.5 = -1.1 becomes -1.
    EXPECT_EQ(RoundForGIHash(-0.0006f), 0);  // truncation toward zero after adding a half
    EXPECT_EQ(RoundForGIHash(-0.0016f), -1);
    EXPECT_EQ(RoundForGIHash(-1.0f), -999);  // -999.5 truncated
    struct Case
    {
        // Being close is not enough to hash alike: 0.1004 and 0.1006 are only 0.0002 apart but
        // fall on either side of a rounding step. The values -0.0004 and 0.0004 share the zero
        // bucket.
        float a, b;
        bool same;
    } cases[] = {{0.1001f, 0.1004f, true}, {0.1004f, 0.1006f, false}, {-0.0004f, 0.0004f, true}, {2.0f, 2.0002f, true}};
    for (const Case& c : cases)
        EXPECT_EQ(HashRoundedVector3(Vector3f(c.a, 0.5f, -1.0f)) == HashRoundedVector3(Vector3f(c.b, 0.5f, -1.0f)), c.same) << c.a << " " << c.b;
    // A fresh hash of the three rounded integers.
    const int32_t rounded[3] = {100, 500, -999};
    // Pins the exact input of the hash: three packed 32-bit integers, 12 bytes in x, y, z order.
    // For y, 0.5 becomes 500.5 and then 500.
    EXPECT_EQ(HashRoundedVector3(Vector3f(0.1001f, 0.5f, -1.0f)), SpookyHash128(rounded, sizeof(rounded)));

    Matrix4x4f m;
    m.SetIdentity();
    const Hash128 identity = HashRoundedMatrix(m);
    // A single element decides the result: 0.0004 still rounds to 0 like the identity's own value,
    // while 0.0006 gives 1.1 and so 1.
    m.Get(0, 3) = 0.0004f;
    EXPECT_EQ(HashRoundedMatrix(m), identity);
    m.Get(0, 3) = 0.0006f;
    EXPECT_NE(HashRoundedMatrix(m), identity);
}

TEST_F(GIInputHashes, MaterialsHashByTheirPropertiesWhateverTheOrderTheyWereAddedIn)
{
    Material* a = Keep(CreateObjectOfType<Material>());
    Material* b = Keep(CreateObjectOfType<Material>());
    a->GetSavedProperties().floats[GIHashTestId("_GIHashExposure")] = 1.5f;
    a->GetSavedProperties().colors[GIHashTestId("_GIHashTint")] = Vector4f(1, 0, 0, 1);
    a->GetSavedProperties().textures[GIHashTestId("_GIHashTex")] = SavedTextureEnv();
    // Registered in the other order, so the ids (and the maps' orders) differ.
    b->GetSavedProperties().textures[GIHashTestId("_GIHashTex2")] = SavedTextureEnv();
    b->GetSavedProperties().colors[GIHashTestId("_GIHashTint2")] = Vector4f(1, 0, 0, 1);
    b->GetSavedProperties().floats[GIHashTestId("_GIHashExposure2")] = 1.5f;
    // Holds the same names and values as b, assigned in a different order, so the two hashes must
    // agree. Material a shares only the values, which shows that property names are hashed too.
    Material* c = Keep(CreateObjectOfType<Material>());
    c->GetSavedProperties().colors[GIHashTestId("_GIHashTint2")] = Vector4f(1, 0, 0, 1);
    c->GetSavedProperties().floats[GIHashTestId("_GIHashExposure2")] = 1.5f;
    c->GetSavedProperties().textures[GIHashTestId("_GIHashTex2")] = SavedTextureEnv();
    EXPECT_EQ(HashMaterialForGI(b), HashMaterialForGI(c));
    EXPECT_NE(HashMaterialForGI(a), HashMaterialForGI(b));  // other names

    const Hash128 before = HashMaterialForGI(c);
    c->GetSavedProperties().floats[GIHashTestId("_GIHashExposure2")] = 1.25f;
    EXPECT_NE(HashMaterialForGI(c), before);
    // Putting the old value back must bring the old hash back: the result depends on the current
    // contents, not on how often they were changed.
    c->GetSavedProperties().floats[GIHashTestId("_GIHashExposure2")] = 1.5f;
    EXPECT_EQ(HashMaterialForGI(c), before);
    // A texture entry counts with its offset, not just its name.
    c->GetSavedProperties().textures[GIHashTestId("_GIHashTex2")].offset = Vector2f(0.5f, 0);
    EXPECT_NE(HashMaterialForGI(c), before);
    // The offset is reset first, so that the lightmap flags are the only difference from the
    // baseline. The exclusive or flips the bit whatever its current state, which guarantees a
    // change.
    c->GetSavedProperties().textures[GIHashTestId("_GIHashTex2")].offset = Vector2f(0, 0);
    c->SetLightmapFlags(c->GetLightmapFlags() ^ 2u);
    EXPECT_NE(HashMaterialForGI(c), before);

    // Null is accepted and gives the default hash rather than failing.
    EXPECT_EQ(HashMaterialForGI(nullptr), Hash128());
    EXPECT_TRUE(HashMaterialForGI(Keep(CreateObjectOfType<Material>())).IsValid());  // no properties still hashes
}

TEST_F(GIInputHashes, TheEnvironmentFingerprintFollowsTheAmbientMode)
{
    RenderSettings* settings = Keep(CreateObjectOfType<RenderSettings>());
    settings->m_AmbientMode = kAmbientFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    // A black sky hashes nothing but the mode and the closing constant into (0, 0).
    uint64_t h1 = 0, h2 = 0;
    const int32_t mode = kAmbientFlat;
    const uint32_t salt = 0x0C02D526u;
    // h1 and h2 are both seed and result, so the second call continues from the first. Swapping
    // the calls would give another hash. Both inputs are 4 bytes long.
    SpookyHash::Hash128(&mode, 4, &h1, &h2);
    SpookyHash::Hash128(&salt, 4, &h1, &h2);
    const Hash128 black = HashEnvironmentOf(*settings);
    EXPECT_TRUE(black.IsValid());
    EXPECT_EQ(black, Hash128(h1, h2));

    // The mode stays flat, so only the sky colour can cause the difference from black.
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
    const Hash128 grey = HashEnvironmentOf(*settings);
    EXPECT_NE(grey, black);
    settings->m_AmbientEquatorColor = ColorRGBAf(0, 1, 0, 1);  // flat ignores the other colours
    EXPECT_EQ(HashEnvironmentOf(*settings), grey);
    // The green equator set above now takes effect. Since the mode changed as well, the ground
    // colour is then altered alone to show that the colours count in this mode.
    settings->m_AmbientMode = kAmbientTrilight;
    const Hash128 trilight = HashEnvironmentOf(*settings);
    EXPECT_NE(trilight, grey);
    settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 1, 1);
    EXPECT_NE(HashEnvironmentOf(*settings), trilight);
    // Skybox mode without a material is hashed like the flat colour, under its own mode.
    settings->m_AmbientMode = kAmbientSkybox;
    settings->m_SkyboxMaterial = 0;
    // The sky colour is still the grey from before, so the mode is what separates the two hashes.
    EXPECT_NE(HashEnvironmentOf(*settings), grey);
}

TEST_F(GIInputHashes, ASkyboxEnvironmentFollowsItsMaterialTheSunAndTheIntensity)
{
    RenderSettings* settings = Keep(CreateObjectOfType<RenderSettings>());
    Material* sky = Keep(CreateObjectOfType<Material>());
    sky->GetSavedProperties().floats[GIHashTestId("_GIHashSkyExposure")] = 1.0f;
    settings->m_AmbientMode = kAmbientSkybox;
    settings->m_SkyboxMaterial = sky->GetInstanceID();
    settings->m_AmbientIntensity = 1.0f;
    Light* sun = NewLight(kLightDirectional);
    settings->m_Sun = sun->GetInstanceID();

    const Hash128 start = HashEnvironmentOf(*settings);
    // The skybox hash is only the first part of the environment hash, so the two must not be used
    // interchangeably.
    EXPECT_NE(HashSkyboxEnvironmentOf(*settings), start);  // the mode and constant follow
    TransformOf(*sun).SetPosition(Vector3f(10, 20, 30));
    EXPECT_EQ(HashEnvironmentOf(*settings), start);  // only the direction counts
    // So small an angle shifts the direction by at most about 0.0001 per component, which rounds
    // to the same integers as before.
    TransformOf(*sun).SetRotation(EulerToQuaternion(Vector3f(0.0001f, 0, 0)));
    EXPECT_EQ(HashEnvironmentOf(*settings), start);  // within a thousandth
    TransformOf(*sun).SetRotation(EulerToQuaternion(Vector3f(0.3f, 0, 0)));
    const Hash128 turned = HashEnvironmentOf(*settings);
    EXPECT_NE(turned, start);
    settings->m_AmbientIntensity = 1.5f;
    EXPECT_NE(HashEnvironmentOf(*settings), turned);
    // Intensity goes back to 1 first, so the next difference from turned comes from the sky
    // material's float alone.
    settings->m_AmbientIntensity = 1.0f;
    sky->GetSavedProperties().floats[GIHashTestId("_GIHashSkyExposure")] = 2.0f;
    EXPECT_NE(HashEnvironmentOf(*settings), turned);
}

TEST_F(GIInputHashes, LightsHashTheirGIStateMovingADirectionalLightKeepsIt)
{
    Light* sun = NewLight(kLightDirectional);
    Light* lamp = NewLight(kLightPoint, Vector3f(1, 2, 3));
    const Hash128 sunStart = HashLight(*sun);
    const Hash128 lampStart = HashLight(*lamp);
    EXPECT_NE(sunStart, lampStart);

    // A directional light's position has no effect on its hash, whereas moving the point light
    // from z = 3 to z = 4 changes it.
    TransformOf(*sun).SetPosition(Vector3f(5, 5, 5));
    EXPECT_EQ(HashLight(*sun), sunStart);
    TransformOf(*lamp).SetPosition(Vector3f(1, 2, 4));
    EXPECT_NE(HashLight(*lamp), lampStart);
    TransformOf(*sun).SetRotation(EulerToQuaternion(Vector3f(0, 0.5f, 0)));
    const Hash128 sunTurned = HashLight(*sun);
    EXPECT_NE(sunTurned, sunStart);

    sun->SetColor(ColorRGBAf(1, 0.5f, 0.5f, 1));
    EXPECT_NE(HashLight(*sun), sunTurned);
    // A new baseline that includes the colour, so the bounce intensity is tested alone.
    const Hash128 coloured = HashLight(*sun);
    sun->GetSharedLightData()->m_BounceIntensity = 0.0f;
    EXPECT_NE(HashLight(*sun), coloured);

    // Without a graphics settings object this step is skipped rather than failed.
    GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    if (graphics != nullptr)
    {
        const Hash128 gamma = HashLight(*sun);
        // The local named gamma holds the hash under whichever setting was current. Flipping the
        // setting tests both starting states alike, and the second flip restores the shared
        // settings for later tests.
        graphics->SetLightsUseLinearIntensity(!graphics->LightsUseLinearIntensity());
        EXPECT_NE(HashLight(*sun), gamma);
        graphics->SetLightsUseLinearIntensity(!graphics->LightsUseLinearIntensity());
    }
}

TEST_F(GIInputHashes, RealtimeLightCollectionSkipsOffBakedAndDarkLights)
{
    Light* realtime = NewLight(kLightPoint);
    Light* off = NewLight(kLightPoint);
    off->SetEnabled(false);
    Light* inactive = NewLight(kLightSpot);
    inactive->GetGameObject().SetActive(false);
    Light* dark = NewLight(kLightPoint);
    dark->SetIntensity(0.0f);
    Light* baked = NewLight(kLightPoint);
    // Both output fields are set: this light counts as baked by its recorded baking output, not by
    // its own m_Lightmapping.
    baked->GetSharedLightData()->m_BakingOutput.isBaked = true;
    baked->GetSharedLightData()->m_BakingOutput.lightmapBakeType = kLightBakeBaked;
    Light* area = NewLight(kLightArea);
    Light* notBakedYet = NewLight(kLightDirectional);
    notBakedYet->GetSharedLightData()->m_Lightmapping = kLightBakeBaked;  // no baking output: realtime

    std::vector<Light*> lights;
    // Two of the seven lights remain. The area light drops out too, although it is enabled and not
    // set up as dark, because area lights count as baked.
    EXPECT_EQ(CollectRealtimeLights(lights), 2);
    // Comparing whole vectors also fixes the order, which here is the order of creation.
    EXPECT_EQ(lights, (std::vector<Light*>{realtime, notBakedYet}));

    // Mode 1 takes what GI bakes by the light's own bake type; zero intensity counts without the check.
    lights.clear();
    EXPECT_EQ(CollectLights(lights, kGICollectNotRealtime, false, 0), 2);
    // The light notBakedYet appears in both lists: realtime by its absent baking output, baked by
    // its own type. The light named baked is missing here because only its output was marked.
    EXPECT_EQ(lights, (std::vector<Light*>{area, notBakedYet}));
    (void)dark;
    (void)baked;
}

TEST_F(GIInputHashes, TheBakeTypeForGITreatsAreasAsBakedAndModeTwoAsShadows)
{
    Light* area = NewLight(kLightArea);
    Light* mixed = NewLight(kLightPoint);
    mixed->GetSharedLightData()->m_Lightmapping = kLightBakeMixed;
    // The second number of the pair is the mode that was passed in; the first is the bake type
    // chosen for it.
    EXPECT_EQ(GetLightBakeTypeForGI(area->GetLightData(), 0), (std::pair<int32_t, int32_t>(kLightBakeBaked, 0)));
    // Without a render pipeline that says otherwise, mixed lighting is supported.
    EXPECT_EQ(GetLightBakeTypeForGI(mixed->GetLightData(), 1), (std::pair<int32_t, int32_t>(kLightBakeMixed, 1)));
    // In mode 2 the answer turns on shadows: the same mixed light gives 0 while it casts none and
    // kLightBakeBaked once its shadow type is 1.
    EXPECT_EQ(GetLightBakeTypeForGI(mixed->GetLightData(), 2), (std::pair<int32_t, int32_t>(0, 2)));
    mixed->GetSharedLightData()->m_Shadows.m_Type = 1;
    EXPECT_EQ(GetLightBakeTypeForGI(mixed->GetLightData(), 2), (std::pair<int32_t, int32_t>(kLightBakeBaked, 2)));
    EXPECT_EQ(NotifyOptionalGIListener(), nullptr);

    // A render pipeline without mixed lighting: a mixed light counts as realtime, so mode 1 (what GI
    // bakes) leaves it out.
    const MeshRenderersServices saved = GetMeshRenderersServices();
    // Works on a copy, so the saved services stay unchanged for the restore and only the one
    // callback differs.
    MeshRenderersServices noMixed = saved;
    noMixed.isLightmapBakeTypeSupported = [](int bakeType) { return bakeType != kLightBakeMixed; };
    InstallMeshRenderersServices(noMixed);
    EXPECT_EQ(GetLightBakeTypeForGI(mixed->GetLightData(), 1), (std::pair<int32_t, int32_t>(kLightBakeRealtime, 1)));
    std::vector<Light*> baked;
    // The area light is still collected, since its baked type does not depend on support for mixed
    // lighting.
    CollectLights(baked, kGICollectNotRealtime, false, 1);
    EXPECT_EQ(baked, (std::vector<Light*>{area}));
    // The installed services outlive this test, so they must be put back. The checks above are
    // EXPECT, not ASSERT, so a failed one still reaches this line.
    InstallMeshRenderersServices(saved);
}
