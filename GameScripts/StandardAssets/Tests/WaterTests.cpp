// The water scripts in a script component world with real cameras, mesh renderers, materials, render
// textures and skyboxes; the engine's current camera, Render, the pixel-light count, the global
// keywords, the culling inversion, the depth-texture support, the camera's pixel size (641 x 361) and
// the frame clock are the tests' own, and every Render call is recorded with what the rendering
// camera looked like at that moment.
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameScripts/StandardAssets/StandardAssets.h"
#include "GameScripts/StandardAssets/WaterSurface.h"
#include "GameScripts/StandardAssets/WaterTiles.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/LightingQualityApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RenderTextureApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Export/System/ManagedSystemCalls.h"
#include "Runtime/Export/System/SystemCalls.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // Supplies the engine classes the water tests need on top of the export environment. Each
    // override calls its base version first and then adds its own: native class implementations
    // before the engine classes are set up, managed calls and the game scripts afterwards.
    class WaterTestEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            ProvideShaderClassImplementation();
            ProvideMaterialsClassImplementations();
            ProvideMeshClassImplementation();
            ProvideMeshRendererClassImplementation();
            ProvideRenderTextureClassImplementation();
            ProvideSkyboxClassImplementation();
            ProvideGUILayerClassImplementations();
        }
        void AfterEngineClasses() override
        {
            ExportTestEnvironment::AfterEngineClasses();
            RegisterManagedSystemCalls();    // mesh arrays
            RegisterRandomMathCurveCalls();  // rotations and Euler angles
            // Without this registration AddScriptOf could not rely on finding the water scripts by
            // name, as it looks them up as classes of the script assembly.
            RegisterStandardAssetsScripts();
        }
    };

    // One Render call: the camera and what it was set to draw.
    struct WaterRender
    {
        // The fields are copies taken during the call, because a surface or reflector puts its
        // state back once Render returns. The mirrored position, the turned culling and the dimmed
        // light count can only be seen here, not by asking the camera afterwards.
        ve::Camera* camera;
        std::string name;
        Vector3 position;
        Vector3 euler;
        int32_t cullingMask;
        ve::RenderTexture* target;
        bool invertCulling;
        int32_t pixelLights;
    };

    // State behind the call doubles. They are plain functions without captures, so they share one
    // global instance, and SetUp replaces it with a fresh one so that nothing carries over from
    // one test to the next.
    struct WaterWorld
    {
        ve::Camera* current = nullptr;
        std::vector<WaterRender> renders;
        int32_t pixelLights = 4;
        // Keeps the order of writes as well as the final value. A surface that sets 0 and then
        // restores 3 leaves {0, 3}, while one that leaves the count alone leaves the list empty,
        // although pixelLights reads 3 in both cases.
        std::vector<int32_t> pixelLightWrites;
        std::set<std::string> keywords;
        bool invertCulling = false;
        bool depthTextures = true;
        float delta = 0.0f;
        float time = 0.0f;
        std::vector<int32_t> lodWrites;
        // Called from inside a Render (a surface drawn by the auxiliary camera itself).
        std::function<void()> duringRender;
    };
    WaterWorld g_Water;

    std::string WaterTestText(managed::String* text)
    {
        if (text == nullptr)
            return "";
        // StringToUtf8 hands over a buffer that must go back through FreeText, so the text is
        // copied into a std::string before the release. A null string reads as empty.
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    managed::Object* WaterCurrent() { return g_Water.current; }
    // Records the render first and runs duringRender afterwards, so the hook runs while the
    // calling script is still inside its own Render. A nested render would be appended behind the
    // outer one, and would call the hook again.
    void WaterRenderCall(managed::Object* camera)
    {
        auto* cam = static_cast<ve::Camera*>(camera);
        ve::Transform* transform = ve::Component_get_transform(cam);
        g_Water.renders.push_back({cam, WaterTestText(ve::Object_get_name(cam)), ve::Transform_get_position(transform), ve::Transform_get_eulerAngles(transform),
                                   ve::Camera_get_cullingMask(cam), ve::Camera_get_targetTexture(cam), g_Water.invertCulling, g_Water.pixelLights});
        if (g_Water.duringRender)
            g_Water.duringRender();
    }
    int32_t WaterGetPixelLights() { return g_Water.pixelLights; }
    void WaterSetPixelLights(int32_t value)
    {
        g_Water.pixelLights = value;
        g_Water.pixelLightWrites.push_back(value);
    }
    void WaterEnable(managed::String* keyword) { g_Water.keywords.insert(WaterTestText(keyword)); }
    void WaterDisable(managed::String* keyword) { g_Water.keywords.erase(WaterTestText(keyword)); }
    int32_t WaterGetInvert() { return g_Water.invertCulling ? 1 : 0; }
    void WaterSetInvert(int32_t value) { g_Water.invertCulling = value != 0; }
    // Only format value 1 depends on depthTextures; other formats are reported as supported, so a
    // test can take depth textures away without stopping the colour targets.
    bool WaterHasRenderTexture(int32_t format) { return format != 1 || g_Water.depthTextures; }
    float WaterDelta() { return g_Water.delta; }
    float WaterTime() { return g_Water.time; }
    // The level is only logged and not applied to the shader, so a test can check both the value
    // and how often it was written.
    void WaterSetLod(managed::Object*, int32_t value) { g_Water.lodWrites.push_back(value); }
    int32_t WaterColorSpace() { return 0; }
    // Both pixel sizes are odd on purpose for the halving check: 641 / 2 gives 320 and 361 / 2
    // gives 180, which shows that the result is rounded down.
    int32_t WaterPixelWidth(managed::Object*) { return 641; }
    int32_t WaterPixelHeight(managed::Object*) { return 361; }
    // A material has the texture properties its shader declares (here: the saved ones), or a value set on it.
    int32_t WaterHasProperty(managed::Object* material, int32_t id)
    {
        // Goes from the managed wrapper to the native material through m_CachedPtr, since the
        // saved properties live on the native side.
        auto* native = static_cast<Material*>(static_cast<ve::Object*>(material)->m_CachedPtr);
        // The conditional applies to the whole "or" expression: either source of the property
        // gives 1. NewMaterial relies on the first source, because its bare shader declares no
        // properties and the entries are put into the saved textures by hand.
        return native->GetSavedProperties().textures.count(id) != 0 || native->HasPropertyFromScript(id) ? 1 : 0;
    }

    // Pairs the full managed signature of an engine call with the function that stands in for it.
    // The pointer is untyped, so the compiler cannot check that the parameters and return type
    // agree with the signature; keep the two in step by hand when adding an entry.
    struct WaterCall
    {
        const char* name;
        const void* function;
    };
    const WaterCall kWaterCalls[] = {
        {"VeltoEngine.Camera::get_current()", reinterpret_cast<const void*>(&WaterCurrent)},
        {"VeltoEngine.Camera::Render()", reinterpret_cast<const void*>(&WaterRenderCall)},
        {"VeltoEngine.QualitySettings::get_pixelLightCount()", reinterpret_cast<const void*>(&WaterGetPixelLights)},
        {"VeltoEngine.QualitySettings::set_pixelLightCount(System.Int32)", reinterpret_cast<const void*>(&WaterSetPixelLights)},
        {"VeltoEngine.Shader::EnableKeyword(System.String)", reinterpret_cast<const void*>(&WaterEnable)},
        {"VeltoEngine.Shader::DisableKeyword(System.String)", reinterpret_cast<const void*>(&WaterDisable)},
        {"VeltoEngine.GL::get_invertCulling()", reinterpret_cast<const void*>(&WaterGetInvert)},
        {"VeltoEngine.GL::set_invertCulling(System.Boolean)", reinterpret_cast<const void*>(&WaterSetInvert)},
        {"VeltoEngine.SystemInfo::HasRenderTextureNative(VeltoEngine.RenderTextureFormat)", reinterpret_cast<const void*>(&WaterHasRenderTexture)},
        {"VeltoEngine.Time::get_deltaTime()", reinterpret_cast<const void*>(&WaterDelta)},
        {"VeltoEngine.Time::get_time()", reinterpret_cast<const void*>(&WaterTime)},
        {"VeltoEngine.Shader::set_maximumLOD(System.Int32)", reinterpret_cast<const void*>(&WaterSetLod)},
        {"VeltoEngine.QualitySettings::get_activeColorSpace()", reinterpret_cast<const void*>(&WaterColorSpace)},
        {"VeltoEngine.Camera::get_pixelWidth()", reinterpret_cast<const void*>(&WaterPixelWidth)},
        {"VeltoEngine.Camera::get_pixelHeight()", reinterpret_cast<const void*>(&WaterPixelHeight)},
        {"VeltoEngine.Material::HasProperty(System.Int32)", reinterpret_cast<const void*>(&WaterHasProperty)},
    };

    // Fixture shared by the water tests. It installs the call doubles, builds materials, surfaces
    // and cameras, and deletes the native materials and shaders it made when the test ends.
    class WaterTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            g_Water = WaterWorld{};
            // This flag is the scripts' own global and not part of g_Water, so it needs a reset of
            // its own. Left true by an earlier failed test, it would make surfaces here skip their
            // rendering.
            WaterSurface_renderingNow() = false;
            for (const WaterCall& call : kWaterCalls)
                m_Doubles.push_back(std::make_unique<CallDouble>(call.name, call.function));
        }
        void TearDown() override
        {
            // The hook may hold references to locals of the test body, which are gone by now, so
            // it is dropped before anything else is torn down.
            g_Water.duringRender = nullptr;
            m_Doubles.clear();
            // Materials go before shaders because each material was constructed from one of these
            // shaders. Both go before the base teardown takes the test world down.
            for (Material* material : m_Materials)
                DeleteEngineObject(material);
            for (Shader* shader : m_Shaders)
                DeleteEngineObject(shader);
            ExportCallTest::TearDown();
        }

        // A material of a shader of its own; the water tag set when given.
        ve::Material* NewMaterial(const char* quality = nullptr, bool textureProperties = true)
        {
            // Each material gets a shader of its own, so tags and properties given to one cannot
            // show up on another. Shader and native material are both remembered for deletion in
            // TearDown.
            Shader* shader = CreateObjectOfType<Shader>();
            shader->AwakeAfterLoad(kDidLoadFromDisk);
            m_Shaders.push_back(shader);
            auto* material = static_cast<ve::Material*>(managed::ObjectNew(managed::ClassOf<ve::Material>()));
            ve::Material_ctor(material, Wrap<ve::Shader>(shader));
            auto* native = static_cast<Material*>(material->m_CachedPtr);
            m_Materials.push_back(native);
            // The texture properties a water shader declares.
            for (const char* property : {StandardAssets::kWaterMirrorTexProperty, StandardAssets::kWaterBelowTexProperty})
                if (textureProperties)
                    native->GetSavedProperties().textures[ShaderPropertyNameToID(property)] = SavedTextureEnv{};
            // The tag is set as an override on the material, since the bare shader carries none. A
            // null quality leaves the material untagged, which is a case of its own in the tests.
            if (quality != nullptr)
                native->SetOverrideTag(ShaderTagRegistry::GetID(StandardAssets::kWaterQualityTag), ShaderTagRegistry::GetID(quality));
            return material;
        }
        static managed::String* Text(const char* text) { return managed::StringNew(text); }
        // Managed and Native convert between the two sides of an object: the first gets or creates
        // the scripting wrapper, the second follows m_CachedPtr from a component's game object
        // back to the native one.
        static ve::GameObject* Managed(GameObject* object) { return reinterpret_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(object)); }
        static GameObject* Native(ve::Component* component) { return static_cast<GameObject*>(ve::Component_get_gameObject(component)->m_CachedPtr); }
        template <class T>
        T* AddScriptOf(GameObject* object, const char* className)
        {
            // The scripts are looked up in the game assembly with an empty namespace. The cast on
            // return is unchecked, so T must be the type that className names.
            managed::Class* klass = managed::ClassFromName(managed::ImageFromName("Assembly-CSharp.dll"), "", className);
            EXPECT_NE(nullptr, klass) << className;
            return static_cast<T*>(AddScript(object, klass)->GetInstance());
        }
        // A renderer drawing the material on a new object.
        GameObject* NewDrawn(const char* name, ve::Material* material)
        {
            GameObject* object = NewGameObject(name);
            auto* renderer = ve::GameObject_AddComponent<ve::MeshRenderer>(Managed(object));
            EXPECT_NE(nullptr, renderer);
            // The shared material is assigned, so the renderer draws the same material object the
            // test holds and the test can read back what a script writes to it.
            ve::Renderer_set_sharedMaterial(renderer, material);
            return object;
        }
        // The water at the origin facing up, on an inactive object until the fields are set.
        WaterSurface* NewSurface(ve::Material* material, WaterRenderMode requested = WaterRenderMode::Refractive)
        {
            GameObject* object = NewDrawn("Water", material);
            WaterSurface* surface = AddScriptOf<WaterSurface>(object, "WaterSurface");
            // Written once the script is on the object. Tests go on to change other fields, such
            // as targetSize or dimPixelLights, on the returned surface before they send the first
            // WillRender.
            surface->requestedMode = requested;
            return surface;
        }
        // A camera at the position looking at the origin, made the engine's current camera.
        ve::Camera* NewCamera(const char* name, Vector3 position)
        {
            // The camera made last is the current one, so the order of NewCamera calls decides
            // which camera the next WillRender draws for. A test that wants an earlier camera
            // again has to set g_Water.current itself.
            GameObject* object = NewGameObject(name);
            ve::Camera* camera = ve::GameObject_AddComponent<ve::Camera>(Managed(object));
            ve::Transform* transform = ve::Component_get_transform(camera);
            ve::Transform_set_position(transform, position);
            // From (0, 6, -6) the origin lies as far down as it lies forward, so the camera
            // pitches down by 45 degrees. The mirror test relies on that angle.
            ve::Transform_LookAt(transform, Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f});
            g_Water.current = camera;
            return camera;
        }
        // The engine drawing the object's renderer with the current camera.
        static void WillRender(ve::Component* component) { Native(component)->SendEngineMessage(kOnWillRenderObjectMessage); }
        static ::MonoBehaviour* NativeOf(ve::MonoBehaviour* behaviour) { return static_cast<::MonoBehaviour*>(behaviour->m_CachedPtr); }
        static bool KeywordOn(const char* keyword) { return g_Water.keywords.count(keyword) != 0; }
        static int MapCount(managed::KeyedStoreObject* map) { return map->m_Count; }
        static ve::Camera* MapValue(managed::KeyedStoreObject* map, ve::Camera* key)
        {
            // The raw lookup takes the address of the key, not the key. A negative index means the
            // key is absent and gives null; otherwise the index selects the matching slot in the
            // values array.
            const int32_t index = managed::DictionaryFindRaw(map, &key);
            return index >= 0 ? map->m_Values->Elements<ve::Camera*>()[index] : nullptr;
        }
        static ve::Vector4 Vector(ve::Material* material, const char* name)
        {
            // Vector properties are read through the colour call, with r, g, b, a standing for x,
            // y, z, w. The tests write the wave speeds through the colour setter in the same way.
            const ve::Color c = ve::Material_GetColor(material, Text(name));
            return {c.r, c.g, c.b, c.a};
        }

    private:
        // Holding the doubles here keeps them alive for the length of a test. The material and
        // shader pointers below are plain, and TearDown deletes them explicitly.
        std::vector<std::unique_ptr<CallDouble>> m_Doubles;
        std::vector<Material*> m_Materials;
        std::vector<Shader*> m_Shaders;
    };

    void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = 1e-3f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
    // Brings an angle into -180 to 180, so that a pitch reported as 315 compares as -45 whichever
    // form the engine returns.
    float Signed(float degrees) { return float(std::remainder(double(degrees), 360.0)); }
}

VELTO_TEST_ENVIRONMENT(WaterTestEnvironment);

TEST_F(WaterTest, TheMaterialsTagAndTheRequestChooseWhatRendersAndWhichKeywordIsOn)
{
    struct Case
    {
        const char* tag;  // null: no tag
        WaterRenderMode requested;
        size_t renders;
        bool belowTexture;
        const char* keyword;
    };
    // What renders is the lesser of what the material's tag allows and what the surface requests.
    // The full tag with a Reflective request gives one render, and the mirror tag with a
    // Refractive request also gives one. A missing or unknown tag counts as plain water whatever
    // is requested.
    const Case cases[] = {
        {nullptr, WaterRenderMode::Refractive, 0, false, StandardAssets::kWaterPlainKeyword},
        {"Something", WaterRenderMode::Refractive, 0, false, StandardAssets::kWaterPlainKeyword},
        {StandardAssets::kWaterQualityMirror, WaterRenderMode::Refractive, 1, false, StandardAssets::kWaterMirrorKeyword},
        {StandardAssets::kWaterQualityFull, WaterRenderMode::Reflective, 1, false, StandardAssets::kWaterMirrorKeyword},
        {StandardAssets::kWaterQualityFull, WaterRenderMode::Refractive, 2, true, StandardAssets::kWaterFullKeyword},
        {StandardAssets::kWaterQualityFull, WaterRenderMode::Simple, 0, false, StandardAssets::kWaterPlainKeyword},
    };
    ve::Camera* camera = NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.tag != nullptr ? c.tag : "(no tag)") + " requested " + std::to_string(int(c.requested)));
        g_Water.renders.clear();
        g_Water.pixelLightWrites.clear();
        // A value other than the default 4 and the dimmed 0, so a restored count cannot be
        // confused with either.
        g_Water.pixelLights = 3;
        // Starts with all three variant keywords on. The later comparison with a set of one then
        // proves that the surface switches the other two off, and not merely that it switches its
        // own on.
        g_Water.keywords = {StandardAssets::kWaterPlainKeyword, StandardAssets::kWaterMirrorKeyword, StandardAssets::kWaterFullKeyword};
        WaterSurface* surface = NewSurface(NewMaterial(c.tag), c.requested);
        WillRender(surface);

        ASSERT_EQ(c.renders, g_Water.renders.size());
        for (const WaterRender& render : g_Water.renders)
            EXPECT_EQ(0, render.pixelLights) << "the auxiliary cameras draw without pixel lights";
        EXPECT_EQ(3, g_Water.pixelLights) << "the count is restored";
        EXPECT_EQ((std::vector<int32_t>{0, 3}), g_Water.pixelLightWrites) << "saved and restored also when nothing renders";
        EXPECT_EQ(c.renders > 0, surface->reflectionTarget != nullptr);
        EXPECT_EQ(c.belowTexture, surface->refractionTarget != nullptr);
        // The counts are read through the map pointers, so both maps must exist even for a surface
        // that rendered nothing. An entry is added only for the kind of camera that was really
        // needed.
        EXPECT_EQ(c.renders > 0 ? 1 : 0, MapCount(surface->reflectionCameraByCamera));
        EXPECT_EQ(c.belowTexture ? 1 : 0, MapCount(surface->refractionCameraByCamera));
        EXPECT_EQ(std::set<std::string>{c.keyword}, g_Water.keywords) << "exactly one variant keyword";
        EXPECT_FALSE(WaterSurface_renderingNow());
    }

    // Without dimming the count is left alone.
    g_Water.pixelLightWrites.clear();
    WaterSurface* bright = NewSurface(NewMaterial(StandardAssets::kWaterQualityFull));
    // The count is still 3 from the last case, so an undimmed render has to record 3 and the write
    // log has to stay empty.
    bright->dimPixelLights = false;
    g_Water.renders.clear();
    WillRender(bright);
    EXPECT_TRUE(g_Water.pixelLightWrites.empty());
    ASSERT_EQ(2u, g_Water.renders.size());
    EXPECT_EQ(3, g_Water.renders[0].pixelLights);
    (void)camera;
}

TEST_F(WaterTest, TheMirrorCameraRendersFromTheMirroredPlaceWithoutTheWaterLayerAndIsPutBack)
{
    ve::Camera* camera = NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    ve::Camera_set_fieldOfView(camera, 50.0f);
    WaterSurface* surface = NewSurface(NewMaterial(StandardAssets::kWaterQualityFull));
    // All layers are requested for the mirror, and the water layer plus layer 0 for the view
    // below. After the water layer is removed the masks are all bits but that one, and exactly 1.
    // Drawing the water into its own textures is what the removal prevents.
    surface->reflectionLayers = -1;
    surface->refractionLayers = 1 << StandardAssets::kWaterLayer | 1;
    surface->targetSize = 128;
    WillRender(surface);
    ASSERT_EQ(2u, g_Water.renders.size());

    // The order is fixed: the mirror renders first and the view below the water second. Other
    // tests index the recorded renders on the same assumption.
    const WaterRender& mirror = g_Water.renders[0];
    const WaterRender& below = g_Water.renders[1];
    ve::Camera* mirrorCamera = MapValue(surface->reflectionCameraByCamera, camera);
    ve::Camera* belowCamera = MapValue(surface->refractionCameraByCamera, camera);
    EXPECT_EQ(mirrorCamera, mirror.camera);
    EXPECT_EQ(belowCamera, below.camera);
    // Mirrored in the plane y = 0.07 (the surface moved by the clip offset along its normal).
    ExpectNear({0.0f, -5.86f, -6.0f}, mirror.position);
    // A height of 6 mirrored in y = 0.07 becomes 2 x 0.07 - 6 = -5.86, and the 45 degree downward
    // pitch becomes 45 degrees upward. Mirroring also reverses the winding of triangles, which is
    // why the culling must be inverted for this render only.
    EXPECT_NEAR(-45.0f, Signed(mirror.euler.x), 1e-2f) << "the pitch turns over";
    EXPECT_TRUE(mirror.invertCulling) << "the mirror draws with the culling turned over";
    EXPECT_FALSE(below.invertCulling);
    EXPECT_FALSE(g_Water.invertCulling) << "and it is restored";
    EXPECT_EQ(~(1 << StandardAssets::kWaterLayer), mirror.cullingMask);
    EXPECT_EQ(1, below.cullingMask) << "layer 4 is never drawn";
    EXPECT_EQ(surface->reflectionTarget, mirror.target);
    EXPECT_EQ(surface->refractionTarget, below.target);
    // The view below the water is drawn from the rendering camera's own place; only the mirror is
    // moved.
    ExpectNear({0.0f, 6.0f, -6.0f}, below.position);

    // Afterwards the mirror camera stands where the rendering camera does.
    ExpectNear({0.0f, 6.0f, -6.0f}, ve::Transform_get_position(ve::Component_get_transform(mirrorCamera)));
    EXPECT_FALSE(ve::Behaviour_get_enabled(mirrorCamera)) << "it renders only when asked";
    EXPECT_FLOAT_EQ(50.0f, ve::Camera_get_fieldOfView(mirrorCamera));

    // The textures the material draws, with their names, sizes and flags.
    ve::Material* drawn = ve::Renderer_get_sharedMaterial(ve::Component_GetComponent<ve::Renderer>(surface));
    EXPECT_EQ(static_cast<ve::Texture*>(surface->reflectionTarget), ve::Material_GetTexture(drawn, Text(StandardAssets::kWaterMirrorTexProperty)));
    EXPECT_EQ(static_cast<ve::Texture*>(surface->refractionTarget), ve::Material_GetTexture(drawn, Text(StandardAssets::kWaterBelowTexProperty)));
    // Texture names carry the instance id of the surface, and camera names carry the ids of both
    // the surface and the rendering camera. Two surfaces or two cameras therefore get distinct
    // names even when their objects are called the same.
    const std::string id = std::to_string(ve::Object_GetInstanceID(surface));
    EXPECT_EQ(StandardAssets::kWaterMirrorTexturePrefix + id, WaterTestText(ve::Object_get_name(surface->reflectionTarget)));
    EXPECT_EQ(StandardAssets::kWaterBelowTexturePrefix + id, WaterTestText(ve::Object_get_name(surface->refractionTarget)));
    EXPECT_EQ(128, ve::RenderTexture_get_width(surface->reflectionTarget));
    EXPECT_EQ(16, ve::RenderTexture_get_depth(surface->reflectionTarget));
    EXPECT_EQ(StandardAssets::kWaterMirrorCameraPrefix + id + StandardAssets::kWaterCameraInfix + std::to_string(ve::Object_GetInstanceID(camera)),
              mirror.name);
    EXPECT_EQ(StandardAssets::kWaterCameraHideFlags, static_cast<int32_t>(Native(mirrorCamera)->GetHideFlags()));
    // Skybox and GUILayer are added along with the camera. The sky component has to be there for
    // the sky settings to be copied onto it later.
    EXPECT_NE(nullptr, Native(mirrorCamera)->QueryComponent<Skybox>());
    EXPECT_NE(nullptr, Native(mirrorCamera)->QueryComponent<GUILayer>());
}

TEST_F(WaterTest, EachCameraGetsItsOwnAuxiliaryCamerasAndAllShareTheTextures)
{
    WaterSurface* surface = NewSurface(NewMaterial(StandardAssets::kWaterQualityFull));
    ve::Camera* first = NewCamera("First", {0.0f, 6.0f, -6.0f});
    WillRender(surface);
    ve::RenderTexture* mirrorTexture = surface->reflectionTarget;
    ve::RenderTexture* belowTexture = surface->refractionTarget;
    // Making the second camera also makes it current, so the next two draws belong to it while the
    // first camera's entries stay in the maps.
    ve::Camera* second = NewCamera("Second", {6.0f, 6.0f, 0.0f});
    WillRender(surface);
    WillRender(surface);  // the second camera again: its cameras are found, not made

    // Three draws of two renders each. Entries 0 to 3 are the mirror and below cameras of First
    // and then Second, four different cameras in all; entry 4 is Second's mirror again and must
    // equal entry 2.
    ASSERT_EQ(6u, g_Water.renders.size());
    const std::set<ve::Camera*> auxiliary{g_Water.renders[0].camera, g_Water.renders[1].camera, g_Water.renders[2].camera, g_Water.renders[3].camera};
    EXPECT_EQ(4u, auxiliary.size());
    EXPECT_EQ(g_Water.renders[2].camera, g_Water.renders[4].camera);
    EXPECT_EQ(2, MapCount(surface->reflectionCameraByCamera));
    EXPECT_NE(MapValue(surface->reflectionCameraByCamera, first), MapValue(surface->reflectionCameraByCamera, second));
    EXPECT_EQ(mirrorTexture, surface->reflectionTarget);
    EXPECT_EQ(belowTexture, surface->refractionTarget);
    for (const WaterRender& render : g_Water.renders)
        EXPECT_TRUE(render.target == mirrorTexture || render.target == belowTexture);

    // A destroyed auxiliary camera is made again; a new size rebuilds both textures.
    ve::Object_DestroyImmediate(ve::Component_get_gameObject(MapValue(surface->reflectionCameraByCamera, second)));
    surface->targetSize = 64;
    WillRender(surface);
    // op_Implicit asks whether the engine object still exists. A plain null check is not enough,
    // since a managed reference such as mirrorTexture stays non-null after its native object has
    // been destroyed.
    EXPECT_TRUE(ve::Object_op_Implicit(MapValue(surface->reflectionCameraByCamera, second)));
    EXPECT_FALSE(ve::Object_op_Implicit(mirrorTexture)) << "the old texture goes at once";
    EXPECT_EQ(64, ve::RenderTexture_get_width(surface->reflectionTarget));
    EXPECT_EQ(64, ve::RenderTexture_get_width(surface->refractionTarget));

    // Disabling releases everything it made.
    ve::Camera* kept = MapValue(surface->refractionCameraByCamera, first);
    ve::RenderTexture* texture = surface->reflectionTarget;
    ve::Behaviour_set_enabled(surface, false);
    EXPECT_EQ(nullptr, surface->reflectionTarget);
    EXPECT_EQ(nullptr, surface->refractionTarget);
    EXPECT_FALSE(ve::Object_op_Implicit(texture));
    EXPECT_FALSE(ve::Object_op_Implicit(kept));
    EXPECT_EQ(0, MapCount(surface->reflectionCameraByCamera));
    EXPECT_EQ(0, MapCount(surface->refractionCameraByCamera));
}

TEST_F(WaterTest, AnAuxiliaryCameraDrawingWaterRendersNoNestedWater)
{
    NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    WaterSurface* surface = NewSurface(NewMaterial(StandardAssets::kWaterQualityFull));
    WaterSurface* other = NewSurface(NewMaterial(StandardAssets::kWaterQualityFull));
    // The hook draws both surfaces during each auxiliary render. The second one matters because
    // the rendering flag is shared by all surfaces: a flag kept per surface would stop only the
    // first. If the flag failed, each nested render would call the hook again without end.
    g_Water.duringRender = [&] {
        WillRender(surface);
        WillRender(other);
    };
    WillRender(surface);
    EXPECT_EQ(2u, g_Water.renders.size());
    // The flag must be down again after the outer draw, or no surface would render from then on.
    EXPECT_FALSE(WaterSurface_renderingNow());
}

TEST_F(WaterTest, TheWavesAdvanceByFrameTimeAndWrapIntoHalfAWholeEitherWay)
{
    ve::Material* material = NewMaterial(StandardAssets::kWaterQualityFull);
    ve::Material_SetColor(material, Text(StandardAssets::kWaterWaveSpeedsProperty), ve::Color{20.0f, -40.0f, 10.0f, 0.0f});
    ve::Material_SetFloat(material, Text(StandardAssets::kWaterWaveScaleProperty), 0.5f);
    WaterSurface* surface = NewSurface(material);
    // Setting the accumulated offset directly places x just under the upper bound of 0.5, so a
    // single step is enough to cross it.
    surface->waveOffsetState = ve::Vector4{0.45f, 0.0f, 0.0f, 0.3f};

    // The script's frame time comes from the double, so delta has to be set as well as the
    // argument of RunFrame.
    g_Water.delta = 0.0f;
    RunFrame(0.0);
    ve::Vector4 shift = Vector(material, StandardAssets::kWaterWaveShiftProperty);
    EXPECT_FLOAT_EQ(0.45f, shift.x) << "no frame time, no movement";
    EXPECT_FLOAT_EQ(0.3f, shift.w);
    // The four scales are the wave scale times 1, 1, 0.4 and 0.45: with 0.5 that gives 0.5, 0.5,
    // 0.2 and 0.225. Each component of the offset moves by its own scale.
    const ve::Vector4 scales = Vector(material, StandardAssets::kWaterWaveScales4Property);
    EXPECT_FLOAT_EQ(0.5f, scales.x);
    EXPECT_FLOAT_EQ(0.5f, scales.y);
    EXPECT_FLOAT_EQ(0.2f, scales.z);
    EXPECT_FLOAT_EQ(0.225f, scales.w);

    // x: 0.45 + 20 x 0.5 x 0.2 / 20 = 0.55, past the half: -0.45. y: -40 x 0.5 x 0.2 / 20 = -0.2.
    g_Water.delta = 0.2f;
    RunFrame(0.2);
    shift = Vector(material, StandardAssets::kWaterWaveShiftProperty);
    EXPECT_NEAR(-0.45f, shift.x, 1e-5f);
    EXPECT_NEAR(-0.2f, shift.y, 1e-5f);
    // z moves with its smaller scale: 10 x 0.2 x 0.2 / 20 = 0.02. With the scale of x it would be
    // 0.05. The speed of w is 0, so w keeps its 0.3.
    EXPECT_NEAR(0.02f, shift.z, 1e-5f);
    EXPECT_NEAR(0.3f, shift.w, 1e-5f);
    // Over these frames x travels 20 x 0.1 = 2 and y travels 20 x -0.2 = -4, so both directions
    // wrap more than once. Keeping the offsets small also keeps their precision over a long run.
    for (int frame = 0; frame < 20; ++frame)
        RunFrame(0.2);
    for (float value : {surface->waveOffsetState.x, surface->waveOffsetState.y, surface->waveOffsetState.z, surface->waveOffsetState.w})
    {
        EXPECT_GE(value, -0.5f);
        EXPECT_LE(value, 0.5f);
    }
}

TEST_F(WaterTest, ThePlaneHelpersMirrorPointsAndPutTheNearPlaneOnTheWater)
{
    // A tilted plane: a point and its mirror image lie at opposite, equal distances.
    const float s = std::sqrt(0.5f);
    // The normal (0, s, s) has length 1, which the distance formula below needs. The point (1, 3,
    // -2) lies at s - 1, about -0.293, so its image must lie at about +0.293. As the normal has no
    // x part, x stays 1.
    const ve::Vector4 plane{0.0f, s, s, -1.0f};
    ve::Matrix4x4 mirror = WaterBuildReflectionMatrix(plane);
    const Vector3 point{1.0f, 3.0f, -2.0f};
    const Vector3 image = ve::Matrix4x4_MultiplyPoint(&mirror, point);
    const auto distance = [&](Vector3 p) { return plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w; };
    EXPECT_NEAR(-distance(point), distance(image), 1e-5f);
    EXPECT_NEAR(point.x, image.x, 1e-5f);
    // Mirroring twice in the same plane is the identity, so the point must come back to where it
    // started.
    ve::Matrix4x4 twice = ve::Matrix4x4_op_Multiply(mirror, mirror);
    ExpectNear(point, ve::Matrix4x4_MultiplyPoint(&twice, point), 1e-5f);

    // The clip plane in view space, and the oblique projection that clips there, as for the view
    // below the water: a point on the water lands on the near plane (clip z = -w), one below it
    // inside, one above outside.
    ve::Camera* camera = NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    // The side sign is -1, which keeps the half space below the water, and the offset is 0, so the
    // clip plane lies exactly on the surface and the check with points at y = 0 is exact.
    const ve::Vector4 clip = WaterClipPlaneInCameraSpace(camera, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, -1.0f, 0.0f);
    const ve::Matrix4x4 oblique = PlanarReflector_ObliqueProjection(ve::Camera_get_projectionMatrix(camera), clip);
    ve::Matrix4x4 view = ve::Camera_get_worldToCameraMatrix(camera);
    // Takes a world point to view space and then through the oblique projection, without dividing
    // by w. The checks therefore compare z with -w: equal is on the near plane, greater is inside
    // it, less is cut away.
    const auto clipOf = [&](Vector3 world) {
        const Vector3 v = ve::Matrix4x4_MultiplyPoint(&view, world);
        return ve::Matrix4x4_op_MultiplyVector4(oblique, ve::Vector4{v.x, v.y, v.z, 1.0f});
    };
    const ve::Vector4 onWater = clipOf({1.0f, 0.0f, 2.0f});
    EXPECT_NEAR(-onWater.w, onWater.z, 1e-3f);
    const ve::Vector4 above = clipOf({0.0f, 1.0f, 0.0f});
    EXPECT_LT(above.z, -above.w);
    const ve::Vector4 belowWater = clipOf({0.0f, -1.0f, 0.0f});
    EXPECT_GT(belowWater.z, -belowWater.w);
    // The other side flips the plane.
    const ve::Vector4 flipped = WaterClipPlaneInCameraSpace(camera, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, 0.0f);
    // With no offset, changing the side only negates the plane. Its y and w are compared, w being
    // the distance part.
    EXPECT_NEAR(-clip.y, flipped.y, 1e-5f);
    EXPECT_NEAR(-clip.w, flipped.w, 1e-5f);
    // Zero must give 0 and not 1 or -1, so it is tried alongside a negative and a positive value.
    for (float value : {-2.5f, 0.0f, 3.0f})
        EXPECT_EQ(value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f, PlanarReflector_SignOrZero(value));
}

TEST_F(WaterTest, CameraSettingsAreCopiedAndTheSkyFollowsTheRenderingCamera)
{
    ve::Camera* source = NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    WaterSurface* surface = NewSurface(NewMaterial(StandardAssets::kWaterQualityMirror));
    ve::Camera_set_clearFlags(source, 2);
    ve::Camera_set_backgroundColor(source, ve::Color{0.1f, 0.2f, 0.3f, 1.0f});
    ve::Camera_set_farClipPlane(source, 321.0f);
    ve::Camera_set_nearClipPlane(source, 0.5f);
    WillRender(surface);
    // The same mirror camera and sky are looked at through the rest of the test. The later changes
    // to the source can reach them only if the settings are copied on each draw and not just when
    // the camera is made.
    ve::Camera* mirror = MapValue(surface->reflectionCameraByCamera, source);
    ve::Skybox* mirrorSky = ve::Component_GetComponent<ve::Skybox>(mirror);
    ASSERT_NE(nullptr, mirrorSky);
    EXPECT_EQ(2, ve::Camera_get_clearFlags(mirror));
    EXPECT_FLOAT_EQ(0.2f, ve::Camera_get_backgroundColor(mirror).g);
    EXPECT_FLOAT_EQ(321.0f, ve::Camera_get_farClipPlane(mirror));
    EXPECT_FLOAT_EQ(0.5f, ve::Camera_get_nearClipPlane(mirror));
    // Clear flags 2 mean a solid colour here, and the sky component is then left untouched. It has
    // to be on at this point for the next step to show that it gets switched off.
    EXPECT_TRUE(ve::Behaviour_get_enabled(mirrorSky)) << "a solid colour leaves the sky as it was";

    // Clearing to the sky without a sky of its own: the auxiliary sky goes off.
    ve::Camera_set_clearFlags(source, 1);
    WillRender(surface);
    EXPECT_FALSE(ve::Behaviour_get_enabled(mirrorSky));
    // With a sky material: on, with that material.
    ve::Skybox* sky = ve::GameObject_AddComponent<ve::Skybox>(ve::Component_get_gameObject(source));
    ve::Material* skyMaterial = NewMaterial();
    ve::Skybox_set_material(sky, skyMaterial);
    WillRender(surface);
    EXPECT_TRUE(ve::Behaviour_get_enabled(mirrorSky));
    EXPECT_EQ(skyMaterial, ve::Skybox_get_material(mirrorSky));
}

TEST_F(WaterTest, AReflectorRendersOncePerCameraAndFrameIntoOneTexture)
{
    ve::Material* material = NewMaterial();
    // Checked up front because a reflector whose material lacks this texture property renders
    // nothing, and the counts below would then fail for a misleading reason.
    ASSERT_TRUE(ve::Material_HasProperty(material, Text(StandardAssets::kWaterMirrorTexProperty)));
    // The object stays inactive while scripts, fields and child tiles are put together, so the
    // scripts wake with their material and culling mask already set.
    GameObject* pond = NewGameObject("Pond", false);
    WaterMaterialSettings* settings = AddScriptOf<WaterMaterialSettings>(pond, "WaterMaterialSettings");
    settings->material = material;
    PlanarReflector* reflector = AddScriptOf<PlanarReflector>(pond, "PlanarReflector");
    reflector->cullMask = -1;
    std::vector<WaterTileRelay*> tiles;
    for (const char* name : {"TileA", "TileB"})
    {
        GameObject* tile = NewChild(name, pond);
        tiles.push_back(AddScriptOf<WaterTileRelay>(tile, "WaterTileRelay"));
    }
    ve::Camera* first = NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    // Cleared first, so that the bit checked near the end can only have been set by the water.
    ve::Camera_set_depthTextureMode(first, 0);
    pond->SetActive(true);
    EXPECT_TRUE(KeywordOn(StandardAssets::kWaterMirrorKeyword));
    EXPECT_FALSE(KeywordOn(StandardAssets::kWaterPlainKeyword));
    RunFrame(0.02);  // the starts: material and parents found
    ASSERT_EQ(reflector, tiles[0]->reflector);
    ASSERT_EQ(settings, tiles[1]->settings);

    // Each tile forwards its draw to the one reflector of its parent. The first call renders, and
    // the second finds the camera already served in this frame.
    for (WaterTileRelay* tile : tiles)
        WillRender(tile);
    ASSERT_EQ(1u, g_Water.renders.size()) << "two tiles, one camera, one frame";
    EXPECT_EQ("Pond MirrorCamera Main Camera", g_Water.renders[0].name);
    EXPECT_TRUE(g_Water.renders[0].invertCulling);
    EXPECT_FALSE(g_Water.invertCulling) << "cleared after the render";
    ExpectNear({0.0f, -5.86f, -6.0f}, g_Water.renders[0].position);
    // The place remembered is that of the rendering camera, not the mirrored one at y = -5.86.
    ExpectNear({0.0f, 6.0f, -6.0f}, reflector->lastCameraPosition);
    EXPECT_EQ(~(1 << StandardAssets::kWaterLayer), g_Water.renders[0].cullingMask) << "the layer named \"Water\" is removed";
    ve::RenderTexture* texture = ve::Camera_get_targetTexture(reflector->reflectionCamera);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(static_cast<ve::Texture*>(texture), ve::Material_GetTexture(material, Text(StandardAssets::kWaterMirrorTexProperty)));
    EXPECT_EQ(320, ve::RenderTexture_get_width(texture)) << "half the camera's 641 x 361 pixels, rounded down";
    EXPECT_EQ(180, ve::RenderTexture_get_height(texture));
    EXPECT_EQ(24, ve::RenderTexture_get_depth(texture));
    EXPECT_EQ(1, ve::Camera_get_depthTextureMode(first) & 1) << "soft edges ask the camera for depth";

    ve::Camera* second = NewCamera("Second Camera", {6.0f, 6.0f, 0.0f});
    // The tiles are drawn in the opposite order here, so the single render cannot depend on which
    // tile comes first.
    WillRender(tiles[1]);
    WillRender(tiles[0]);
    ASSERT_EQ(2u, g_Water.renders.size()) << "a second camera renders again";
    EXPECT_EQ(g_Water.renders[0].camera, g_Water.renders[1].camera) << "with the one reflection camera";
    EXPECT_EQ(texture, g_Water.renders[1].target);

    RunFrame(0.02);  // the late update forgets the frame's cameras
    // Goes back to a camera that was already served. Only the forgotten record of the last frame
    // lets it render again, which brings the count to 3.
    g_Water.current = first;
    WillRender(tiles[0]);
    EXPECT_EQ(3u, g_Water.renders.size());
    (void)second;

    // Disabling the reflector swaps the keywords back to plain water, so the material does not go
    // on drawing a reflection that is no longer refreshed.
    NativeOf(reflector)->SetEnabled(false);
    EXPECT_TRUE(KeywordOn(StandardAssets::kWaterPlainKeyword));
    EXPECT_FALSE(KeywordOn(StandardAssets::kWaterMirrorKeyword));
}

TEST_F(WaterTest, AReflectorWithoutTheTexturePropertyMakesItsCameraButRendersNothingAndReusesAnExistingObject)
{
    // An object of the composed name left from before, without a camera.
    GameObject* left = NewGameObject("Lake MirrorCamera Main Camera");
    GameObject* lake = NewGameObject("Lake", false);
    WaterMaterialSettings* settings = AddScriptOf<WaterMaterialSettings>(lake, "WaterMaterialSettings");
    // This material lacks both water texture properties, so there is no place to put a reflection.
    settings->material = NewMaterial(nullptr, false);
    PlanarReflector* reflector = AddScriptOf<PlanarReflector>(lake, "PlanarReflector");
    lake->SetActive(true);
    RunFrame(0.02);
    ve::Camera* camera = NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    // Calls the reflector's handler directly with a null tile and an explicit camera, so no relay
    // or current camera takes part.
    PlanarReflector_OnTileRendered(reflector, nullptr, camera);

    EXPECT_TRUE(g_Water.renders.empty());
    ASSERT_TRUE(ve::Object_op_Implicit(reflector->reflectionCamera));
    EXPECT_EQ(left, Native(reflector->reflectionCamera)) << "the object of that name is reused, a camera added";
    // Camera and target are prepared before the property is checked, so both exist although
    // nothing is rendered. The camera stays disabled, or the engine would draw it by itself.
    EXPECT_NE(nullptr, ve::Camera_get_targetTexture(reflector->reflectionCamera));
    EXPECT_FALSE(ve::Behaviour_get_enabled(reflector->reflectionCamera));

    // A tile without a parent finds nothing and forwards nothing.
    WaterTileRelay* orphan = AddScriptOf<WaterTileRelay>(NewGameObject("Orphan"), "WaterTileRelay");
    // Runs the relay's start, in which the parent is looked for. With none, both references stay
    // null and the relay has to check for that when it is drawn.
    RunFrame(0.02);
    EXPECT_EQ(nullptr, orphan->reflector);
    EXPECT_EQ(nullptr, orphan->settings);
    WillRender(orphan);
    EXPECT_TRUE(g_Water.renders.empty());
}

TEST_F(WaterTest, QualityLevelsChooseTheDetailAndMissingDepthTexturesTurnSoftEdgesOffForGood)
{
    GameObject* pond = NewGameObject("Pond");
    WaterMaterialSettings* settings = AddScriptOf<WaterMaterialSettings>(pond, "WaterMaterialSettings");
    settings->material = NewMaterial();
    ve::Camera* main = NewCamera("Main Camera", {0.0f, 6.0f, -6.0f});
    Native(main)->SetTag(kMainCameraTag);
    struct Case
    {
        int32_t quality;
        int32_t lod;
    };
    // Includes values outside the named levels: 3 gets the same detail as 2, and -1 the same as 0,
    // so an out of range setting falls to the nearest end.
    for (const Case& c : {Case{3, 501}, Case{2, 501}, Case{1, 301}, Case{0, 201}, Case{-1, 201}})
    {
        settings->quality = WaterQualityLevel(c.quality);
        g_Water.lodWrites.clear();
        RunFrame(0.02);
        // Exactly one write is expected per frame, also when the level repeats, as in the step
        // from 3 to 2, where 501 is written again.
        EXPECT_EQ(std::vector<int32_t>{c.lod}, g_Water.lodWrites) << "quality " << c.quality;
    }
    EXPECT_TRUE(KeywordOn(StandardAssets::kWaterSoftEdgesOnKeyword));
    EXPECT_FALSE(KeywordOn(StandardAssets::kWaterSoftEdgesOffKeyword));

    g_Water.depthTextures = false;
    // Lack of support clears the softEdges field itself and not just the keyword. That is why the
    // setting does not come back when support returns below.
    RunFrame(0.02);
    EXPECT_FALSE(settings->softEdges);
    EXPECT_TRUE(KeywordOn(StandardAssets::kWaterSoftEdgesOffKeyword));
    g_Water.depthTextures = true;
    RunFrame(0.02);
    EXPECT_FALSE(settings->softEdges) << "off for good";
    EXPECT_FALSE(KeywordOn(StandardAssets::kWaterSoftEdgesOnKeyword));
}

TEST_F(WaterTest, TheSmallComponentsFeedTheMaterialAndTheKeywords)
{
    ve::Material* material = NewMaterial();
    ve::Material_SetColor(material, Text(StandardAssets::kWaterWaveSpeedsProperty), ve::Color{1.0f, -2.0f, 0.5f, 0.0f});
    ve::Material_SetFloat(material, Text(StandardAssets::kWaterWaveScaleProperty), 10.0f);
    GameObject* pond = NewDrawn("Pond", material);
    // NewDrawn returns an active object, so it is switched off before the scripts are added. They
    // then wake with their material and light already assigned.
    pond->SetActive(false);
    WaterMaterialSettings* settings = AddScriptOf<WaterMaterialSettings>(pond, "WaterMaterialSettings");
    settings->material = material;
    WaterSpecularLight* specular = AddScriptOf<WaterSpecularLight>(pond, "WaterSpecularLight");
    GameObject* sun = NewGameObject("Sun");
    specular->lightSource = TransformOf(sun);
    // A turn of 90 degrees about x points the forward axis from +z to -y, which gives the
    // direction expected below.
    ve::Transform_set_eulerAngles(specular->lightSource, Vector3{90.0f, 0.0f, 0.0f});
    (void)AddScriptOf<WaterWaveScroller>(pond, "WaterWaveScroller");
    pond->SetActive(true);

    // t = 13 / 20 = 0.65: offsets 6.5, -13, 3.25, 0 wrap to 0.5, 0, 0.25, 0.
    g_Water.time = 13.0f;
    // The scroller works from absolute time and adds nothing up: 13 / 20 x 10 x the speeds 1, -2
    // and 0.5 gives 6.5, -13 and 3.25. Dropping the whole parts leaves 0.5, 0 and 0.25.
    RunFrame(0.02);
    const ve::Vector4 shift = Vector(material, StandardAssets::kWaterWaveShiftProperty);
    EXPECT_NEAR(0.5f, shift.x, 1e-4f);
    EXPECT_NEAR(0.0f, shift.y, 1e-4f);
    EXPECT_NEAR(0.25f, shift.z, 1e-4f);
    EXPECT_NEAR(0.0f, shift.w, 1e-4f);
    const ve::Vector4 direction = Vector(material, StandardAssets::kWaterSpecularDirProperty);
    EXPECT_NEAR(-1.0f, direction.y, 1e-4f) << "the light's forward axis, straight down";
    // w is exactly 0, which marks the value as a direction and not a position.
    EXPECT_EQ(0.0f, direction.w);

    // The displacement keywords follow the toggle's state, from its wake on.
    GameObject* waves = NewGameObject("Waves", false);
    (void)AddScriptOf<WaterMaterialSettings>(waves, "WaterMaterialSettings");
    WaterDisplacementToggle* toggle = AddScriptOf<WaterDisplacementToggle>(waves, "WaterDisplacementToggle");
    waves->SetActive(true);
    // No frame has run since the object was activated, so the keywords must have been set by the
    // activation itself.
    EXPECT_TRUE(KeywordOn(StandardAssets::kWaterDisplaceOnKeyword));
    EXPECT_FALSE(KeywordOn(StandardAssets::kWaterDisplaceOffKeyword));
    NativeOf(toggle)->SetEnabled(false);
    EXPECT_TRUE(KeywordOn(StandardAssets::kWaterDisplaceOffKeyword));
    EXPECT_FALSE(KeywordOn(StandardAssets::kWaterDisplaceOnKeyword));
}

TEST_F(WaterTest, TheMeshCacheWritesItsCopiesBack)
{
    // The mesh is made directly and not through a fixture helper, so no teardown list knows it and
    // the test destroys it itself at the end.
    auto* mesh = static_cast<ve::Mesh*>(managed::ObjectNew(managed::ClassOf<ve::Mesh>()));
    ve::Mesh_ctor(mesh);
    const Vector3 positions[] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const Vector3 up[] = {{0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    managed::Array* vertices = managed::ArrayNew(managed::ClassOf<Vector3>(), 3);
    managed::Array* normals = managed::ArrayNew(managed::ClassOf<Vector3>(), 3);
    for (int i = 0; i < 3; ++i)
    {
        vertices->Elements<Vector3>()[i] = positions[i];
        normals->Elements<Vector3>()[i] = up[i];
    }
    ve::Mesh_set_vertices(mesh, vertices);
    ve::Mesh_set_normals(mesh, normals);

    MeshBufferCache* cache = MeshBufferCache_New(mesh);
    ASSERT_EQ(3u, managed::ArrayGetLength(cache->vertices));
    cache->vertices->Elements<Vector3>()[1].y = 2.0f;  // the copy changes, the mesh not yet
    cache->normals->Elements<Vector3>()[2] = Vector3{1.0f, 0.0f, 0.0f};
    // The getter reads from the mesh, so it still returns 0 although the cached copy already holds
    // 2. Edits to the cache reach the mesh only through the write-back.
    EXPECT_EQ(0.0f, ve::Mesh_get_vertices(mesh)->Elements<Vector3>()[1].y);
    MeshBufferCache_WriteBack(cache);
    // One vertex and one normal were changed, in different places, so the two checks show that a
    // single write-back carries both arrays.
    EXPECT_EQ(2.0f, ve::Mesh_get_vertices(mesh)->Elements<Vector3>()[1].y);
    EXPECT_EQ(1.0f, ve::Mesh_get_normals(mesh)->Elements<Vector3>()[2].x);
    ve::Object_DestroyImmediate(mesh);
}
