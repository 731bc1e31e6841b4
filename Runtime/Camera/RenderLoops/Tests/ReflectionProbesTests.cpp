// Reflection probes: the manager's records, requests, time slicing, bounces and refusals, probe
// culling over job ranges, the blend of two probes per renderer, anchors, and on a headless OpenGL
// ES device a realtime probe whose finished cube sees the six coloured quads around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/LightingServices.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/ReflectionProbeComponent.h"
#include "Runtime/Camera/RenderLoops/RenderLoopsLayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Misc/Settings/QualitySettings.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/CameraCubemap.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Shaders/Material/Tests/CubeSceneTestSupport.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"


namespace
{
    // Installs the class providers this suite needs from a hook of the shared object model
    // environment. The two transform change dispatchers are created ahead of the providers. The
    // lighting services are not filled here, so starting the render settings class in this
    // environment makes no probe manager; tests that need one make it themselves.
    class ReflectionProbesTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideShaderClassImplementation();
            ProvideScriptMapperClassImplementation();
            ProvideMaterialsClassImplementations();
            ProvideTextureClassImplementations();
            ProvideCubemapClassImplementation();
            ProvideRenderTextureClassImplementation();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideTimeManagerClassImplementation();
            ProvideSettingsClassImplementations();
            ProvideRenderSettingsClassImplementation();
            ProvideReflectionProbeClassImplementation();
        }
    };

    // ---- Probe records ----------------------------------------------------------------------------------
    std::vector<std::string>& ProbeLog()
    {
        // One list serves the whole test binary, so messages of an earlier test stay in it until
        // somebody clears it. A test that compares the log has to clear it first.
        static std::vector<std::string> log;
        return log;
    }
    // Keeps the text and drops the severity, so a comparison with the log says nothing about
    // whether a message was a warning or an error. It has to be unregistered with the same
    // function and null user pointer it was registered with.
    void RecordProbeLog(const void*, const LogEntry& entry, LogType, bool) { ProbeLog().push_back(entry.message); }

    // A game object at the position with a Transform, active; the probe record on it.
    struct ProbeWorld
    {
        // The records are held by pointer because the manager, its queues and the tests keep
        // references to them. A growing vector may move its pointers, but the records stay where
        // they are.
        std::vector<std::unique_ptr<ReflectionProbe>> probes;
        // Raw pointers that the destructor deletes. A test that deletes one of these objects
        // itself must take it out of the list first, or it would be deleted twice.
        std::vector<GameObject*> gameObjects;

        GameObject* NewGameObject(const char* name, const Vector3f& position)
        {
            // The transform is produced with instance id 0, which asks for no particular id; the
            // anchor test passes a real id in the same place to bring an object back under its old
            // one. The position is set last, once the transform is attached and the object active.
            GameObject* go = CreateObjectOfType<GameObject>();
            go->SetName(name);
            Transform* transform = static_cast<Transform*>(ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault));
            transform->Reset();
            go->AddComponentInternal(transform);
            go->SetActive(true);
            transform->SetPosition(position);
            gameObjects.push_back(go);
            return go;
        }

        ReflectionProbe& NewProbe(const char* name, const Vector3f& position, const Vector3f& boxSize, int16_t importance = 1)
        {
            // The record is created but not registered: the caller sets the mode, type and
            // textures first and then calls AddProbe. Refresh on request keeps registration from
            // queuing work, so the queue lengths a test counts come from its own requests.
            probes.push_back(std::make_unique<ReflectionProbe>());
            ReflectionProbe& probe = *probes.back();
            probe.gameObject = NewGameObject(name, position);
            // The size is read after the push, so the first probe of a world gets 9001 and the
            // second 9002. The ids are distinct within one world, but two worlds alive together
            // would repeat them.
            probe.instanceID = 9000 + int32_t(probes.size());
            probe.boxSize = boxSize;
            probe.importance = importance;
            probe.refreshMode = kReflectionProbeRefreshOnRequest;
            return probe;
        }

        ~ProbeWorld()
        {
            // The manager may be absent, as in the resolution test, which never makes one. When it
            // exists, the probes leave it before their memory goes, or it would be left with
            // dangling pointers. Some records reach this call without having been listed, or after
            // a test has already removed them, so removal has to accept those too.
            if (ReflectionProbes* manager = GetReflectionProbes())
                for (auto& probe : probes)
                    manager->RemoveProbe(*probe);
            // The realtime cubes go while the device that made them still exists.
            for (auto& probe : probes)
                if (probe->realtimeTexture != nullptr)
                    DeleteEngineObject(probe->realtimeTexture);
            // The game objects go last because the probe records point at them until the manager
            // has let the probes go.
            for (GameObject* go : gameObjects)
                DeleteEngineObject(go);
        }
    };

    // The culled probe of a box at the centre with the importance (index i).
    CulledReflectionProbe CulledBox(int64_t index, const Vector3f& center, const Vector3f& extents, int importance, int texture)
    {
        // The index is the probe's number in the manager, which need not be its place in the
        // culled array: the anchor test gives 7 and 8 to the entries at places 0 and 1. The
        // extents are half sizes. The texture number is what the tests later read back from the
        // blend entry to see which probe was chosen.
        CulledReflectionProbe probe;
        probe.index = index;
        probe.bounds = AABB(center, extents);
        probe.data.importance = importance;
        probe.data.textureID.id = uint32_t(texture);
        probe.data.probeMatrix.SetTranslate(center);
        return probe;
    }

    ReflectionProbeBlendData DefaultBlendForTests()
    {
        // Texture 1 marks an entry that still holds the default, so the test probes use ids from
        // 10 upwards. The factor is left as constructed, and the cases that fall back to the
        // default expect to read 0 from it.
        ReflectionProbeBlendData blend;
        for (ReflectionProbeBlendEntry& entry : blend.probes)
        {
            entry.textureID = 1;
            const float inf = std::numeric_limits<float>::infinity();
            entry.boxExtents = Vector3f(inf, inf, inf);
        }
        return blend;
    }

    // ---- The Mesa fixture ---------------------------------------------------------------------------

    contentbuilder::ShaderPropertyDescription ProbeTestProperty(const char* name, int type)
    {
        // In this shader form type 4 is a texture and type 2 a float, as the two loops below use
        // them. The dimension 4 is the cube, the same value the finished realtime texture reports,
        // and is set on floats as well, while the default texture is given to textures alone.
        contentbuilder::ShaderPropertyDescription property;
        property.name = name;
        property.type = type;
        property.textureDimension = 4;
        if (type == 4)
            property.defaultTexture = "white";
        return property;
    }

    // A cube operation's hidden shader in the content builder's form (one pass over the face quads'
    // direction coordinates) with a body of the test's own: the blur below.
    contentbuilder::ShaderAssetDescription ProbeCubeShader(const char* name, const std::vector<const char*>& textures, const std::vector<const char*>& floats,
                                                           const char* body)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        description.platforms = {9, 5};
        std::string declarations;
        contentbuilder::ShaderVariantDescription variant;
        int slot = 0;
        for (const char* texture : textures)
        {
            description.properties.push_back(ProbeTestProperty(texture, 4));
            declarations += std::string("uniform highp samplerCube ") + texture + ";\n";
            // The binding slot follows the order of the names, so the first texture takes slot 0.
            variant.textures.push_back({texture, slot++, 4});
        }
        // The two matrices inserted further down take locations 0 and 64, so the floats start
        // after them at 128 and advance by 16. The blur's four floats therefore land on 128, 144,
        // 160 and 176. Adding another matrix would mean moving this start.
        int location = 128;
        for (const char* value : floats)
        {
            description.properties.push_back(ProbeTestProperty(value, 2));
            declarations += std::string("uniform highp float ") + value + ";\n";
            variant.parameters.push_back({value, location, 1, 0});
            location += 16;
        }
        // The vertex part hands the quad's texture coordinate on as a direction. The fragment part
        // puts the collected uniform declarations first, then copies the direction into d, which
        // is the name the caller's body reads; the body must also write out_Color. The joined
        // string is a temporary, but it lives until the end of the full expression, so the pointer
        // from c_str() is good for the whole call.
        variant.programText = cube_scene_tests::CubeSceneProgram("in highp vec4 in_TEXCOORD0;\nout highp vec3 v_Dir;\n", "    v_Dir = in_TEXCOORD0.xyz;\n",
                                               (declarations + "in highp vec3 v_Dir;\nlayout(location = 0) out highp vec4 out_Color;\n"
                                                               "void main() {\n    highp vec3 d = v_Dir;\n" +
                                                body + "}\n")
                                                   .c_str());
        variant.channels = {{0, 0}, {4, 4}};
        // Inserted at the front after the loop has run, so the parameter list ends up in rising
        // order of location: the matrices at 0 and 64, then the floats.
        variant.parameters.insert(variant.parameters.begin(), {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}});
        contentbuilder::ShaderPassDescription pass;
        pass.zWrite = 0.0f;
        pass.zTest = 8.0f;
        pass.culling = 0.0f;
        pass.variants.push_back(variant);
        contentbuilder::ShaderSubShaderDescription subShader;
        subShader.passes.push_back(pass);
        description.subShaders.push_back(subShader);
        return description;
    }

    // What the render loop double drew, and what it does in the middle of a draw.
    struct ProbeRenderLog
    {
        // Counts calls of the render loop double, which come once per cube face: a complete
        // refresh adds 6. Convolving a cube does not go through the double and adds nothing.
        int renders = 0;
        Material* scene = nullptr;
        // A plain function pointer, so a lambda assigned here cannot capture. A test that needs an
        // object inside the hook has to reach it through a static.
        void (*duringRender)() = nullptr;
    };
    ProbeRenderLog& GetProbeRenderLog()
    {
        // Shared by the whole binary because the double is a free function without a user pointer.
        // The fixture replaces the contents with a fresh log at both ends of a test, so neither a
        // count nor a hook leaks into the next one.
        static ProbeRenderLog log;
        return log;
    }
    int s_ProbeFakeLoop = 0;

    // The render loop double: counts the render, runs the hook, draws the cube scene.
    void DrawProbeSceneQuads(RenderLoop&, int, CullResults&, ShadowMapCache*, bool)
    {
        // The hook runs after the count and before the drawing, in the middle of a face's render.
        // That is the moment at which a new refresh request would be recursive. The quads are
        // drawn afterwards whatever the hook did.
        ProbeRenderLog& log = GetProbeRenderLog();
        ++log.renders;
        if (log.duringRender != nullptr)
            log.duringRender();
        cube_scene_tests::DrawCubeSceneQuads(log.scene);
    }

    // Each test gets its own device, probe manager, hidden shaders and quality and time managers.
    // SetUp builds them in order of dependence and TearDown takes them down with the device last.
    // The scene itself is six coloured quads drawn by the double, so a refresh runs through the
    // manager's real steps without a real render loop.
    class ReflectionProbesMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Without a context the test is skipped here with the rest unbuilt. GoogleTest still
            // calls TearDown after a skip, which is why that method checks the device first.
            device = cube_scene_tests::StartCubeSceneDevice();
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            GetProbeRenderLog() = ProbeRenderLog();
            ProbeLog().clear();
            GetGlobalCallbacks().onLogEntry.Register(&RecordProbeLog, nullptr);

            // Both tables are local copies, so nothing changes for the engine until they are
            // installed below. The probe functions are filled in first and the three render loop
            // entries replaced afterwards, so the doubles are what ends up installed. Both
            // installs come before the manager is made.
            CameraServices camera = GetCameraServices();
            LightingServices lighting = GetLightingServices();
            FillReflectionProbeServices(camera, lighting);
            camera.createRenderLoop = [](Camera&) { return reinterpret_cast<RenderLoop*>(&s_ProbeFakeLoop); };
            camera.deleteRenderLoop = [](RenderLoop*) {};
            camera.doRenderLoop = &DrawProbeSceneQuads;
            InstallCameraServices(camera);
            InstallLightingServices(lighting);
            CreateReflectionProbes();

            // The mapper has to exist before the AddShader calls below, since they register into
            // it, and it sits in its manager slot so that the engine's lookups by name can find
            // the hidden shaders.
            mapper = CreateObjectOfType<ScriptMapper>();
            SetManagerInSlot(kScriptMapperSlot, mapper);
            AddShader(contentbuilder::MakeBlitCopyShaderDescription(), "Hidden/BlitCopy");
            AddShader(contentbuilder::MakeCubeCopyShaderDescription(), "Hidden/CubeCopy");
            // The blur is a plain copy here: each face keeps exactly its colour.
            AddShader(ProbeCubeShader("Hidden/CubeBlur", {"_MainTex"}, {"_Level", "_Texel", "_Scale", "_Radius"},
                                      "    out_Color = textureLod(_MainTex, d, _Level);\n"),
                      "Hidden/CubeBlur");
            AddShader(contentbuilder::MakeCubeBlendShaderDescription(), "Hidden/CubeBlend");
            Shader* scene = contentbuilder::CreateShaderObject(cube_scene_tests::CubeSceneShaderDescription("Test/ProbeScene"));
            objects.push_back(scene);
            // The material goes into the shared log because the double has no other way to reach
            // it. Both it and its shader are also put in the list that TearDown deletes.
            GetProbeRenderLog().scene = Material::CreateMaterial(scene, 61);
            objects.push_back(GetProbeRenderLog().scene);

            quality = CreateObjectOfType<QualitySettings>();
            quality->Reset();
            // Switched on explicitly for the level in use. With it off, queued refresh steps wait
            // without rendering, and the tests that count updates would run to their limit.
            quality->GetLevels()[size_t(quality->GetCurrentIndex())].realtimeReflectionProbes = true;
            SetManagerInSlot(kQualitySettingsSlot, quality);
            time = CreateObjectOfType<TimeManager>();
            time->Reset();
            SetManagerInSlot(kTimeManagerSlot, time);
        }

        // The order matters: probes first, then the manager, then cached materials and shaders,
        // then the render buffers, and the device at the very end, because textures made on it are
        // deleted along the way.
        void TearDown() override
        {
            if (device == nullptr)
                return;
            // Destroying the world takes its probes out of the manager and deletes their realtime
            // cubes, so it has to happen while both the manager and the device are still there.
            world.reset();
            if (ReflectionProbes* manager = GetReflectionProbes())
                manager->ReleaseFreeRenderData(true);
            DestroyReflectionProbes();
            GetGlobalCallbacks().onLogEntry.Unregister(&RecordProbeLog, nullptr);
            // The slots are emptied before the objects in them are deleted, so no lookup can hand
            // out a dead manager. The tests that fill the render settings slot also empty it
            // themselves; clearing it again does no harm.
            SetManagerInSlot(kQualitySettingsSlot, nullptr);
            SetManagerInSlot(kTimeManagerSlot, nullptr);
            SetManagerInSlot(kRenderSettingsSlot, nullptr);
            DeleteEngineObject(quality);
            DeleteEngineObject(time);
            // The cached materials refer to the hidden shaders, so they are dropped before the
            // loop below deletes those shaders.
            ClearBlitMaterials();
            ClearCubemapMaterials();
            for (Object* object : objects)
                DeleteEngineObject(object);
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            DeleteEngineObject(mapper);
            DestroyRenderManager();
            // The fixture does not start the job system itself, so it is destroyed only if
            // something created it during the test.
            if (IsJobQueueCreated())
                DestroyJobSystem();
            ResetCameraServices();
            ResetLightingServices();
            cube_scene_tests::StopCubeSceneDevice(device);
            GetProbeRenderLog() = ProbeRenderLog();
        }

        // The shader is kept in two places: the object list, which owns it and deletes it in
        // TearDown, and the mapper, which finds it under the given name. The name passed here is
        // the one registered, so it has to be the one the engine asks for.
        void AddShader(const contentbuilder::ShaderAssetDescription& description, const char* name)
        {
            Shader* shader = contentbuilder::CreateShaderObject(description);
            objects.push_back(shader);
            mapper->AddShader(shader, name);
        }

        // A registered realtime probe of the resolution at the origin.
        ReflectionProbe& NewRealtimeProbe(const char* name, int resolution = 16)
        {
            // The settings are complete before AddProbe at the end, so the manager meets a
            // finished realtime record. The box of size 10 reaches 5 to each side of the origin.
            // The refresh mode stays on request, so a new probe has no queued steps until a test
            // asks for some.
            ReflectionProbe& probe = world->NewProbe(name, Vector3f(0, 0, 0), Vector3f(10, 10, 10));
            probe.mode = kReflectionProbeRealtime;
            probe.resolution = resolution;
            probe.hdr = 0;
            probe.nearClip = 0.1f;
            probe.farClip = 100.0f;
            probe.clearFlags = kCameraClearSolidColor;
            Manager().AddProbe(probe);
            return probe;
        }

        // Dereferences without a check, so it may be used only between the manager's creation in
        // SetUp and its destruction in TearDown.
        static ReflectionProbes& Manager() { return *GetReflectionProbes(); }

        // The centre texel of a face, as bytes.
        std::vector<int> FaceCentre(RenderTexture* cube, int face) { return cube_scene_tests::CubeFaceCentre(*device, cube, face); }

        GfxDevice* device = nullptr;
        ScriptMapper* mapper = nullptr;
        QualitySettings* quality = nullptr;
        TimeManager* time = nullptr;
        std::vector<Object*> objects;
        // Made with the fixture, before SetUp has run. That works because an empty world needs
        // neither device nor manager, and a skipped test can destroy it the same way.
        std::unique_ptr<ProbeWorld> world = std::make_unique<ProbeWorld>();
    };
}

VELTO_TEST_ENVIRONMENT(ReflectionProbesTestEnvironment);

// ---- Records and refusals -------------------------------------------------------------------------------

TEST(ReflectionProbeRecords, ResolutionsOutsideSixteenTo2048AreClampedWithOneWarningNamingTheProbe)
{
    InstallMiscLayer();
    ProbeWorld world;
    ReflectionProbe& probe = world.NewProbe("Hall", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        int asked;
        int used;
        const char* warning;
    };
    // Both limits are inclusive: 16 and 2048 pass unchanged and silently, while 15 is raised to 16
    // and 4096 lowered to 2048, each with its own message.
    const Case cases[] = {
        {15, 16, "The minimum cubemap resolution is 16. The reflection probe 'Hall' will use this resolution instead when baking the cubemap."},
        {16, 16, nullptr},
        {2048, 2048, nullptr},
        {4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'Hall' will use this resolution instead when baking the cubemap."},
    };
    GetGlobalCallbacks().onLogEntry.Register(&RecordProbeLog, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        ProbeLog().clear();
        EXPECT_EQ(c.used, ReflectionProbes::ClampResolution(probe, c.asked));
        // Comparing the whole list rather than looking for a message also catches a second
        // warning, or a warning for a size that was accepted.
        EXPECT_EQ(c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{}, ProbeLog());
    }
    GetGlobalCallbacks().onLogEntry.Unregister(&RecordProbeLog, nullptr);
}

// The probe texture by mode; an unknown mode is an error and shows nothing. The data arrays hold cube
// probes only, with their box (offset not turned) and matrix.
TEST(ReflectionProbeRecords, ProbeTexturesFollowTheModeAndOnlyCubeProbesArePlaced)
{
    InstallMiscLayer();
    CreateReflectionProbes();
    {
        // The world lives in an inner block so that its destructor, which takes the probes out of
        // the manager, runs before the manager is destroyed.
        ProbeWorld world;
        ReflectionProbes& manager = *GetReflectionProbes();
        // The size is negative along x on purpose: the box must still come out with positive
        // extents. It carries a baked and a custom texture, so reading the wrong one would show as
        // 12 instead of 11.
        ReflectionProbe& baked = world.NewProbe("Baked", Vector3f(1, 2, 3), Vector3f(-4, 6, 8));
        baked.bakedTexture = 11;
        baked.customTexture = 12;
        baked.boxOffset = Vector3f(1, 0, 0);
        ReflectionProbe& card = world.NewProbe("Card", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        card.type = kReflectionProbeTypeCard;
        ReflectionProbe& custom = world.NewProbe("Custom", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        custom.mode = kReflectionProbeCustom;
        custom.customTexture = 21;
        ReflectionProbe& realtime = world.NewProbe("Realtime", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        realtime.mode = kReflectionProbeRealtime;
        realtime.bakedTexture = 31;
        for (ReflectionProbe* probe : {&baked, &card, &custom, &realtime})
            manager.AddProbe(*probe);

        EXPECT_EQ(11, manager.GetProbeTexture(baked));
        EXPECT_EQ(21, manager.GetProbeTexture(custom));
        EXPECT_EQ(31, manager.GetProbeTexture(realtime)) << "not rendered yet: the baked texture";

        GetGlobalCallbacks().onLogEntry.Register(&RecordProbeLog, nullptr);
        ProbeLog().clear();
        // This probe is not added to the manager, so the mode can be tested on its own and the
        // count of placed probes below stays at three. Its baked texture is set to show that an
        // unknown mode does not fall back to it.
        ReflectionProbe& unknown = world.NewProbe("Unknown", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        unknown.mode = 3;
        unknown.bakedTexture = 41;
        EXPECT_EQ(0, manager.GetProbeTexture(unknown));
        EXPECT_EQ(std::vector<std::string>{"Unknown probe mode: 3"}, ProbeLog());
        GetGlobalCallbacks().onLogEntry.Unregister(&RecordProbeLog, nullptr);

        // Rebuilds the arrays and gives the placed probes their indices in the order they were
        // added. The card probe is skipped and gets -1, so the custom probe added after it takes 1
        // and not 2.
        manager.UpdateProbeData();
        ASSERT_EQ(3u, manager.GetProbeBounds().size());
        EXPECT_EQ(0, baked.index);
        EXPECT_EQ(-1, card.index);
        EXPECT_EQ(1, custom.index);
        EXPECT_EQ(2, realtime.index);
        const AABB& box = manager.GetProbeBounds()[0];
        // The position (1, 2, 3) plus the offset (1, 0, 0) gives the centre (2, 2, 3), and half
        // the absolute size of (-4, 6, 8) gives the extents (2, 3, 4).
        EXPECT_EQ(Vector3f(2, 2, 3), box.m_Center);
        EXPECT_EQ(Vector3f(2, 3, 4), box.m_Extent);
        const ReflectionProbeData& data = manager.GetProbeData()[0];
        // Elements 12 to 14 hold the translation of the matrix. They are the probe's own position
        // without the box offset, so they differ from the box centre above.
        EXPECT_EQ(Vector3f(1, 2, 3), Vector3f(data.probeMatrix.m_Data[12], data.probeMatrix.m_Data[13], data.probeMatrix.m_Data[14]));
        EXPECT_EQ(baked.instanceID, data.probeInstanceID);
        EXPECT_EQ(0, data.textureInstanceID) << "texture 11 does not resolve";
    }
    DestroyReflectionProbes();
}

// Without probes every renderer gets the default blend: infinite boxes at the origin, the default
// reflection's texture and decode values, factor 0.
TEST(ReflectionProbeRecords, WithoutProbesTheDefaultBlendHasInfiniteBoxesTheDefaultTextureAndFactorZero)
{
    CreateReflectionProbes();
    Cubemap* sky = CreateObjectOfType<Cubemap>();
    ReflectionProbes& manager = *GetReflectionProbes();
    manager.SetDefaultReflection(sky->GetInstanceID(), 0.5f);
    const ReflectionProbeBlendData& blend = manager.GetDefaultBlendData();
    // Worked out from the same cube and intensity that were given to the manager, so the entries
    // are compared with the engine's own decode rule and not with fixed numbers.
    const Vector4f decode = ReflectionProbes::GetDecodeValues(sky, 0.5f);
    for (const ReflectionProbeBlendEntry& entry : blend.probes)
    {
        EXPECT_EQ(Vector3f(0, 0, 0), entry.boxCenter);
        EXPECT_TRUE(std::isinf(entry.boxExtents.x) && std::isinf(entry.boxExtents.y) && std::isinf(entry.boxExtents.z));
        EXPECT_EQ(int32_t(sky->GetTextureID().id), entry.textureID);
        EXPECT_EQ(decode, entry.hdrDecode);
        EXPECT_EQ(0.0f, entry.boxProjection);
    }
    EXPECT_EQ(0.0f, blend.blendFactor);

    // A node without candidate lists, whatever its usage, gets exactly that.
    RenderNode node{};
    // Puts usage 1 into its bit field. The node therefore does ask for probes, and the default it
    // gets comes from the missing candidates, not from a renderer that has reflections off.
    node.rendererFlags = 1u << kRendererReflectionProbeUsageShift;
    node.probeBlendBounds = AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1));
    // An index of -1 means that no anchor has lent a probe; otherwise the anchored path would be
    // taken.
    node.reflectionProbeIndices[0] = -1;
    dynamic_array<CulledReflectionProbe> none(kMemTempAlloc);
    dynamic_array<int32_t> indices(kMemTempAlloc);
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    ReflectionProbeBlendData out;
    // The offsets list is empty, so there is no entry for node 0 to read. The function has to
    // notice this and use the default before it looks up a candidate range.
    CalculateRenderNodeReflectionProbeBlend(blend, none, node, indices, offsets, 0, out);
    // Compares whole structures byte by byte, so a field that the fallback forgot to copy would
    // show up even if no check above names it.
    EXPECT_EQ(0, std::memcmp(&blend, &out, sizeof(out)));
    DeleteEngineObject(sky);
    DestroyReflectionProbes();
}

// The render settings' class initialisation makes the manager (and the anchor manager) through the
// lighting services and its clean-up destroys them.
TEST(ReflectionProbeRecords, TheRenderSettingsClassMakesAndDestroysTheManager)
{
    // The environment's start initialised the class without the services: undone first.
    RenderSettings::CleanupClass();
    CameraServices camera = GetCameraServices();
    LightingServices lighting = GetLightingServices();
    FillReflectionProbeServices(camera, lighting);
    // Only the lighting table is installed, because that is the one the render settings use to
    // make the probes. The camera table is filled along with it, but the copy is left unused.
    InstallLightingServices(lighting);
    ASSERT_EQ(nullptr, GetReflectionProbes());
    RenderSettings::InitializeClass();
    EXPECT_NE(nullptr, GetReflectionProbes());
    EXPECT_NE(nullptr, GetProbeAnchorManager());
    RenderSettings::CleanupClass();
    EXPECT_EQ(nullptr, GetReflectionProbes());
    EXPECT_EQ(nullptr, GetProbeAnchorManager());
    // Has to come before the class is initialised again below; with the services still in place,
    // that second start would make a new probe manager and leave it to the following tests.
    ResetLightingServices();
    // The environment's own start stays: the class set up again, without the probes.
    RenderSettings::InitializeClass();
}

// ---- The component ----------------------------------------------------------------------------------------

// Every stored field comes back in the record, and the texture references as file references.
TEST(ReflectionProbeComponent, StoredProbesKeepEverySettingAndTheirTextureReferences)
{
    CreateFileSystem();
    CreateAsyncReadManager();
    Cubemap* baked = CreateObjectOfType<Cubemap>();
    Cubemap* custom = CreateObjectOfType<Cubemap>();
    ReflectionProbeComponent* written = CreateObjectOfType<ReflectionProbeComponent>();
    written->Reset();
    ReflectionProbe& in = written->GetProbe();
    // The values are chosen to show mix-ups. The importance is negative to test its sign, and the
    // two vectors differ in every component, so a swap or a shifted read cannot pass unnoticed.
    in.type = kReflectionProbeTypeCard;
    in.mode = kReflectionProbeRealtime;
    in.refreshMode = kReflectionProbeRefreshEveryFrame;
    in.timeSlicingMode = kReflectionProbeIndividualFaces;
    in.resolution = 256;
    in.importance = -7;
    in.boxSize = Vector3f(1, 2, 3);
    in.boxOffset = Vector3f(-4, 5, -6);
    in.nearClip = 0.5f;
    in.farClip = 70.0f;
    in.shadowDistance = 12.0f;
    in.cullingMask = 0x5A;
    in.clearFlags = 2;
    in.backgroundColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f);
    in.intensity = 1.5f;
    in.blendDistance = 2.5f;
    in.hdr = 0;
    in.boxProjection = 1;
    in.dynamicObjects = 1;
    written->SetBakedTexture(baked);
    written->SetCustomTexture(custom);
    written->SetEnabled(false);

    serializedwriter::SerializedFileWriter writer;
    writer.AddObject(*written, 1);
    // The textures are not written into the file. They are declared as objects 8 and 9 of an
    // external file, and as the first external it gets file number 1, which the bytes are checked
    // for at the end.
    const int32_t external = writer.AddExternal("probes/cubes.assets");
    writer.MapObjectToFile(baked->GetInstanceID(), external, 8);
    writer.MapObjectToFile(custom->GetInstanceID(), external, 9);
    ReflectionProbeComponent* read = CreateObjectOfType<ReflectionProbeComponent>();
    read->Reset();
    // An ASSERT, since comparing the fields of a record that was not read would only produce a
    // long row of misleading failures.
    ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read));
    const ReflectionProbe& out = read->GetProbe();
    EXPECT_FALSE(read->GetEnabled());
    EXPECT_EQ(kReflectionProbeTypeCard, out.type);
    EXPECT_EQ(kReflectionProbeRealtime, out.mode);
    EXPECT_EQ(kReflectionProbeRefreshEveryFrame, out.refreshMode);
    EXPECT_EQ(kReflectionProbeIndividualFaces, out.timeSlicingMode);
    EXPECT_EQ(256, out.resolution);
    EXPECT_EQ(-7, out.importance);
    EXPECT_EQ(Vector3f(1, 2, 3), out.boxSize);
    EXPECT_EQ(Vector3f(-4, 5, -6), out.boxOffset);
    EXPECT_EQ(0.5f, out.nearClip);
    EXPECT_EQ(70.0f, out.farClip);
    EXPECT_EQ(12.0f, out.shadowDistance);
    EXPECT_EQ(0x5A, out.cullingMask);
    EXPECT_EQ(2, out.clearFlags);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.125f), out.backgroundColor);
    EXPECT_EQ(1.5f, out.intensity);
    EXPECT_EQ(2.5f, out.blendDistance);
    EXPECT_EQ(0, out.hdr);
    EXPECT_EQ(1, out.boxProjection);
    EXPECT_EQ(1, out.dynamicObjects);

    // The two references close the stored form: custom (file 1, object 9), then baked (file 1, object 8).
    serializedwriter::BuildInfo info;
    // Built again to get the raw bytes and the object's placement in them. The references are
    // checked here because the external file does not exist for them to be resolved from.
    const std::vector<uint8_t> bytes = writer.Build(&info);
    ASSERT_EQ(1u, info.objects.size());
    const serializedwriter::BuildInfo::Placement& placement = info.objects[0];
    // A stored reference takes 12 bytes, a 4 byte file number followed by an 8 byte object number.
    // Two of them need 24 bytes, and a smaller object would make the reads below start before its
    // beginning.
    ASSERT_GE(placement.size, 24u);
    struct Reference
    {
        size_t fromEnd;
        int64_t pathID;
    };
    for (const Reference& reference : {Reference{24, 9}, Reference{12, 8}})
    {
        int32_t fileID = -1;
        int64_t pathID = -1;
        // Counts back from the object's end: 24 bytes back is the custom texture's reference, 12
        // bytes back the baked one. Copying with memcpy avoids reading through a pointer that may
        // not be aligned. New fields stored after the textures would shift both positions.
        std::memcpy(&fileID, bytes.data() + placement.position + placement.size - reference.fromEnd, 4);
        std::memcpy(&pathID, bytes.data() + placement.position + placement.size - reference.fromEnd + 4, 8);
        EXPECT_EQ(1, fileID);
        EXPECT_EQ(reference.pathID, pathID);
    }
    for (Object* object : {static_cast<Object*>(written), static_cast<Object*>(read), static_cast<Object*>(baked), static_cast<Object*>(custom)})
        DeleteEngineObject(object);
    DestroyAsyncReadManager();
    DestroyFileSystem();
}

// The record is listed while the component is enabled on an active game object, leaves with a
// disable, a deactivation or the component's end, and shows its baked cube; a realtime probe that
// refreshes on awake asks for its refresh when it is enabled.
TEST(ReflectionProbeComponent, TheRecordIsListedWhileEnabledAndActiveAndARealtimeProbeAsksForItsRefresh)
{
    InstallMiscLayer();
    CreateReflectionProbes();
    ReflectionProbes& manager = *GetReflectionProbes();
    {
        ProbeWorld world;
        GameObject* go = world.NewGameObject("Probe", Vector3f(1, 2, 3));
        Cubemap* cube = CreateObjectOfType<Cubemap>();
        ReflectionProbeComponent* probe = CreateObjectOfType<ReflectionProbeComponent>();
        probe->Reset();
        probe->SetBakedTexture(cube);
        probe->SetBoxSize(Vector3f(2, 2, 2));
        // The component joins an object that is already active and is then enabled. Both
        // conditions have to hold for the record to be listed, which the toggles further down test
        // one at a time.
        go->AddComponentInternal(probe);
        probe->SetEnabled(true);
        ASSERT_TRUE(manager.IsRegistered(probe->GetProbe()));
        EXPECT_EQ(go, probe->GetProbe().gameObject);
        EXPECT_EQ(probe->GetInstanceID(), probe->GetProbe().instanceID);
        EXPECT_EQ(cube->GetInstanceID(), manager.GetProbeTexture(probe->GetProbe()));
        manager.UpdateProbeData();
        ASSERT_EQ(1u, manager.GetProbeBounds().size());
        EXPECT_EQ(Vector3f(1, 2, 3), manager.GetProbeBounds()[0].m_Center);
        EXPECT_EQ(cube->GetInstanceID(), manager.GetProbeData()[0].textureInstanceID);
        // The box follows the transform.
        static_cast<Transform*>(go->QueryComponent(TYPEOF(Transform)))->SetPosition(Vector3f(4, 5, 6));
        // Moves the boxes of the placed probes without rebuilding the arrays, so the indices from
        // the earlier UpdateProbeData remain valid.
        manager.UpdateProbeTransforms();
        EXPECT_EQ(Vector3f(4, 5, 6), manager.GetProbeBounds()[0].m_Center);

        probe->SetEnabled(false);
        EXPECT_FALSE(manager.IsRegistered(probe->GetProbe()));
        probe->SetEnabled(true);
        EXPECT_TRUE(manager.IsRegistered(probe->GetProbe()));
        go->SetActive(false);
        EXPECT_FALSE(manager.IsRegistered(probe->GetProbe()));
        go->SetActive(true);
        EXPECT_TRUE(manager.IsRegistered(probe->GetProbe()));
        EXPECT_TRUE(manager.GetTimeSlicedQueue().empty()) << "a baked probe asks for nothing";

        GameObject* other = world.NewGameObject("Realtime", Vector3f(0, 0, 0));
        ReflectionProbeComponent* realtime = CreateObjectOfType<ReflectionProbeComponent>();
        realtime->Reset();
        realtime->SetMode(kReflectionProbeRealtime);
        realtime->SetRefreshMode(kReflectionProbeRefreshOnAwake);
        other->AddComponentInternal(realtime);
        realtime->SetEnabled(true);
        // One request is three queued steps here, because the six faces are rendered in a single
        // step. The request comes from enabling the component; the test does not ask for it.
        ASSERT_EQ(3u, manager.GetTimeSlicedQueue().size()) << "render faces, convolve, finish";
        EXPECT_EQ(&realtime->GetProbe(), manager.GetTimeSlicedQueue().front().probe);
        realtime->SetEnabled(false);
        EXPECT_TRUE(manager.GetTimeSlicedQueue().empty()) << "a disabled probe's steps are dropped";

        // The address is taken while the component is alive and afterwards only compared with the
        // manager's list. It must not be dereferenced, since the record is part of the deleted
        // component.
        const ReflectionProbe* record = &probe->GetProbe();
        DeleteEngineObject(probe);
        EXPECT_EQ(0u, std::count(manager.GetProbes().begin(), manager.GetProbes().end(), record));
        DeleteEngineObject(cube);
    }
    DestroyReflectionProbes();
}

// ---- Blending ---------------------------------------------------------------------------------------------

TEST(ReflectionProbeBlending, TheFirstTwoProbesAndTheFactorFollowImportanceOverlapAndDistance)
{
    const ReflectionProbeBlendData defaults = DefaultBlendForTests();
    struct Case
    {
        // The factor is the share of the first probe: 1 shows the first alone, and 0.25 leaves
        // three quarters to the second. Where there is no second probe, its place keeps the
        // default's texture 1.
        const char* name;
        std::vector<CulledReflectionProbe> probes;
        int usage;
        AABB renderer;
        int first, second;  // texture ids; 1 is the default's
        float factor;
    };
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));  // volume 8
    // The renderer has the volume r = 8. In the first case both boxes hold it completely, so the
    // distance decides, 2 against 3. In the second, A covers it: 8 / 8 = 1. In the third, A starts
    // at x = 0 and covers 1 * 2 * 2 = 4, so B leads with 1 - 4 / 8 = 0.5. With higher importance,
    // the box from 0 to 2 leads although it too covers only 4: 4 / 8 = 0.5. The sky case starts at
    // 0.5 and covers 0.5 * 2 * 2 = 2, giving 2 / 8 = 0.25.
    const Case cases[] = {
        {"equal importance and overlap: the nearer centre first",
         {CulledBox(0, Vector3f(3, 0, 0), Vector3f(4, 4, 4), 1, 10), CulledBox(1, Vector3f(-2, 0, 0), Vector3f(4, 4, 4), 1, 11)},
         kReflectionProbeUsageBlendProbes, unit, 11, 10, 0.5f},
        {"inside A inside B: A first with vA / r",
         {CulledBox(0, Vector3f(3, 0, 0), Vector3f(10, 10, 10), 1, 20), CulledBox(1, Vector3f(0.5f, 0, 0), Vector3f(2, 2, 2), 1, 21)},
         kReflectionProbeUsageBlendProbes, unit, 21, 20, 1.0f},
        {"half inside A inside B: B's larger overlap first, then 1 - vA / r",
         {CulledBox(0, Vector3f(3, 0, 0), Vector3f(10, 10, 10), 1, 20), CulledBox(1, Vector3f(2, 0, 0), Vector3f(2, 2, 2), 1, 21)},
         kReflectionProbeUsageBlendProbes, unit, 20, 21, 0.5f},
        {"higher importance first with v1 / r",
         {CulledBox(0, Vector3f(0, 0, 0), Vector3f(10, 10, 10), 1, 30), CulledBox(1, Vector3f(1, 0, 0), Vector3f(1, 5, 5), 2, 31)},
         kReflectionProbeUsageBlendProbes, unit, 31, 30, 0.5f},
        {"one probe with the sky: v / r", {CulledBox(0, Vector3f(1.5f, 0, 0), Vector3f(1, 5, 5), 1, 40)}, kReflectionProbeUsageBlendProbesAndSkybox, unit, 40, 1,
         0.25f},
        {"one probe without the sky: 1", {CulledBox(0, Vector3f(1.5f, 0, 0), Vector3f(1, 5, 5), 1, 40)}, kReflectionProbeUsageBlendProbes, unit, 40, 1, 1.0f},
        {"simple: no blending", {CulledBox(0, Vector3f(0, 0, 0), Vector3f(9, 9, 9), 1, 50), CulledBox(1, Vector3f(0, 0, 0), Vector3f(5, 5, 5), 3, 51)},
         kReflectionProbeUsageSimple, unit, 51, 50, 1.0f},
        {"no overlap: the default", {CulledBox(0, Vector3f(9, 0, 0), Vector3f(1, 1, 1), 1, 60)}, kReflectionProbeUsageBlendProbes, unit, 1, 1, 0.0f},
        {"usage off: the default", {CulledBox(0, Vector3f(0, 0, 0), Vector3f(5, 5, 5), 1, 70)}, kReflectionProbeUsageOff, unit, 1, 1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReflectionProbeRendererInput renderer;
        renderer.usage = c.usage;
        renderer.bounds = c.renderer;
        // Candidates are places in the culled array, not the manager's indices. Every probe of the
        // case is offered, so leaving out those that do not overlap is up to the blend itself.
        std::vector<int32_t> candidates;
        for (size_t i = 0; i < c.probes.size(); ++i)
            candidates.push_back(int32_t(i));
        ReflectionProbeBlendData out;
        CalculateReflectionProbeBlend(defaults, c.probes.data(), renderer, candidates.data(), int(candidates.size()), out);
        EXPECT_EQ(c.first, out.probes[0].textureID);
        EXPECT_EQ(c.second, out.probes[1].textureID);
        EXPECT_FLOAT_EQ(c.factor, out.blendFactor);
    }
}

TEST(ReflectionProbeBlending, AnAnchoredProbeIsTheOnlyOneAndBoxProjectedBoxesGrowOverTheRenderer)
{
    const ReflectionProbeBlendData defaults = DefaultBlendForTests();
    // The manager's indices 7 and 8 deliberately differ from the places 0 and 1, so a mix-up of
    // the two would pick the wrong probe or none. The first probe has the higher importance, which
    // must not matter once an anchor names the other.
    std::vector<CulledReflectionProbe> probes = {CulledBox(7, Vector3f(0, 0, 0), Vector3f(10, 10, 10), 5, 80),
                                                 CulledBox(8, Vector3f(20, 0, 0), Vector3f(1, 1, 1), 1, 81)};
    probes[1].data.boxProjection = 1;
    const int32_t candidates[] = {0, 1};
    ReflectionProbeRendererInput renderer;
    // The renderer reaches from x = 18 to 22, the anchored probe's box only from 19 to 21. The box
    // therefore grows to extent 2 along x, while y and z keep 1 because 0.5 already fits inside.
    renderer.bounds = AABB(Vector3f(20, 0, 0), Vector3f(2, 0.5f, 0.5f));
    renderer.anchorProbeIndex = 8;
    ReflectionProbeBlendData out;
    CalculateReflectionProbeBlend(defaults, probes.data(), renderer, candidates, 2, out);
    EXPECT_EQ(81, out.probes[0].textureID) << "the anchor's probe, though the other is more important";
    EXPECT_EQ(1, out.probes[1].textureID);
    EXPECT_EQ(1.0f, out.blendFactor);
    EXPECT_EQ(1.0f, out.probes[0].boxProjection);
    EXPECT_EQ(Vector3f(20, 0, 0), out.probes[0].boxCenter);
    EXPECT_EQ(Vector3f(2, 1, 1), out.probes[0].boxExtents) << "grown along x to hold the renderer";
    EXPECT_EQ(Vector3f(20, 0, 0), out.probes[0].position);
}

// ---- Culling ------------------------------------------------------------------------------------------------

TEST(ReflectionProbeCulling, RangesGiveTheSameListAsOneAndTheBoxTurnsAboutTheProbe)
{
    // The workers have to exist before the culling is scheduled below, and the queue is destroyed
    // at the end of the test.
    CreateJobQueue("Test Job System", "Worker Thread", 2);
    // The slab -5 <= x <= 5.
    const Plane planes[2] = {Plane(Vector3f(1, 0, 0), 5.0f), Plane(Vector3f(-1, 0, 0), 5.0f)};
    std::vector<AABB> bounds;
    std::vector<ReflectionProbeData> data;
    for (int i = 0; i < 40; ++i)
    {
        // Box i stands at x = i - 20, so the row runs from -20 to 19 and an index in the result
        // can be turned back into a position.
        const float x = float(i) - 20.0f;
        bounds.push_back(AABB(Vector3f(x, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
        ReflectionProbeData record;
        record.probeMatrix.SetTranslate(Vector3f(x, 0, 0));
        // Indices 0, 5, 10 and so on to 35 go to another scene, 8 of the 40. The 32 left and the
        // turned box added below make the 33 candidates expected later.
        record.sceneCullingMask = i % 5 == 0 ? 2 : 1;
        data.push_back(record);
    }
    // A long box beside the slab, placed at x = 8: unturned it misses, turned 90 degrees about y its
    // length lies along x and reaches in.
    bounds.push_back(AABB(Vector3f(8, 0, 0), Vector3f(0.5f, 0.5f, 6.0f)));
    ReflectionProbeData turned;
    Matrix4x4f rotation;
    // The angle is in radians. Around the probe at x = 8 the turned box covers x from 2 to 14 and
    // so crosses the plane at 5, while the stored box, from 7.5 to 8.5, would be culled. The turn
    // has to come from the matrix, since the bounds do not contain it.
    rotation.SetTRS(Vector3f(8, 0, 0), EulerToQuaternion(Vector3f(0, 3.14159265f / 2, 0)), Vector3f(1, 1, 1));
    turned.probeMatrix = rotation;
    turned.sceneCullingMask = 1;
    data.push_back(turned);

    dynamic_array<int32_t> candidates(kMemTempAlloc);
    GatherReflectionProbeCandidates(data.data(), int(data.size()), 1, candidates);
    EXPECT_EQ(33u, candidates.size()) << "every fifth probe is of another scene";

    std::vector<int32_t> lists[2];
    int ranges[2] = {0, 0};
    // No workers gives a single range, the reference for the comparison. A hundred asks for more
    // splitting than is allowed and shows that the number of ranges stops at 16.
    const int workers[2] = {0, 100};
    for (int run = 0; run < 2; ++run)
    {
        // Sized for the case that every candidate survives, because the jobs write their results
        // without growing the output.
        std::vector<int32_t> output(candidates.size(), -1);
        int32_t count = -1;
        ReflectionProbeCullingInput input;
        // The input holds bare pointers to local arrays, to the count and to the candidates. They
        // have to outlive the jobs, which is ensured by waiting for the fence before this pass of
        // the loop ends.
        input.planes = planes;
        input.planeCount = 2;
        input.bounds = bounds.data();
        input.data = data.data();
        input.candidates = candidates.data();
        input.candidateCount = int(candidates.size());
        input.output = output.data();
        input.outputCount = &count;
        JobFence fence;
        ranges[run] = ScheduleReflectionProbeCulling(fence, input, JobFence(), workers[run]);
        SyncFence(fence);
        // The count and the list may be read only after SyncFence, since the jobs write both. The
        // count says how many entries at the front of the output are valid.
        lists[run].assign(output.begin(), output.begin() + count);
    }
    EXPECT_EQ(1, ranges[0]);
    EXPECT_GT(ranges[1], 1);
    EXPECT_LE(ranges[1], 16);
    // The comparison includes the order: results from several ranges must be joined in candidate
    // order, however the jobs happened to be timed.
    EXPECT_EQ(lists[0], lists[1]);
    // x from -5 to 5 touches indices 15..25 (boxes reach 0.5 past their centre); 15, 20 and 25 are
    // of the other scene; the turned box (index 40) reaches in.
    const std::vector<int32_t> expected = {16, 17, 18, 19, 21, 22, 23, 24, 40};
    EXPECT_EQ(expected, lists[0]);
    DestroyJobSystem();
}

// ---- Anchors -----------------------------------------------------------------------------------------------

TEST(ReflectionProbeAnchors, ADestroyedAndRecreatedAnchorGetsItsPositionBackOnceResolved)
{
    CreateReflectionProbes();
    ProbeAnchorManager& anchors = *GetProbeAnchorManager();
    ProbeWorld world;
    GameObject* go = world.NewGameObject("Anchor", Vector3f(1, 2, 3));
    Transform* transform = go->QueryComponent<Transform>();
    const int32_t id = transform->GetInstanceID();
    // Adding the same id twice raises its reference count to 2, so it also takes two removals. The
    // id 0 is ignored and gets no position. The position is there at once, without a call of
    // UpdateAnchors.
    anchors.AddAnchor(id);
    anchors.AddAnchor(id);
    anchors.AddAnchor(0);
    Vector3f position;
    ASSERT_TRUE(anchors.GetAnchorPosition(id, position));
    EXPECT_EQ(Vector3f(1, 2, 3), position);
    EXPECT_EQ(2, anchors.GetReferenceCount(id));
    EXPECT_FALSE(anchors.GetAnchorPosition(0, position));

    transform->SetPosition(Vector3f(4, 5, 6));
    anchors.UpdateAnchors();
    ASSERT_TRUE(anchors.GetAnchorPosition(id, position));
    EXPECT_EQ(Vector3f(4, 5, 6), position);

    // The anchor's object goes: the anchor waits for a transform of that id.
    world.gameObjects.clear();
    // The world's list was emptied just above, because these two calls delete what it held and its
    // destructor would delete the object a second time.
    DeleteEngineObject(transform);
    DeleteEngineObject(go);
    anchors.UpdateAnchors();
    EXPECT_TRUE(anchors.IsPending(id));

    GameObject* again = CreateObjectOfType<GameObject>();
    // Produced under the old instance id, which is what the waiting anchor looks for. With a new
    // id it would stay pending.
    Transform* recreated = static_cast<Transform*>(ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), id, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, recreated);
    recreated->Reset();
    again->AddComponentInternal(recreated);
    again->SetActive(true);
    recreated->SetPosition(Vector3f(7, 8, 9));
    anchors.UpdateAnchors();
    EXPECT_FALSE(anchors.IsPending(id));
    ASSERT_TRUE(anchors.GetAnchorPosition(id, position));
    EXPECT_EQ(Vector3f(7, 8, 9), position);
    // Moved again after the anchor was resolved, to show that it is attached to the new transform
    // and did not merely copy its position once.
    recreated->SetPosition(Vector3f(0, 1, 0));
    anchors.UpdateAnchors();
    ASSERT_TRUE(anchors.GetAnchorPosition(id, position));
    EXPECT_EQ(Vector3f(0, 1, 0), position) << "the recreated transform's changes are followed";

    // Takes away one of the two references, so the position is still available; the second removal
    // ends the anchor.
    anchors.RemoveAnchor(id);
    EXPECT_TRUE(anchors.GetAnchorPosition(id, position));
    anchors.RemoveAnchor(id);
    EXPECT_FALSE(anchors.GetAnchorPosition(id, position));
    DeleteEngineObject(recreated);
    DeleteEngineObject(again);
    // Here the manager goes before the world does. That is fine because this world holds no probes
    // and its object list was emptied.
    DestroyReflectionProbes();
}

// The anchor lookup: a game object with a registered cube probe lends that probe; another anchor
// moves the renderer's box to its position.
TEST(ReflectionProbeAnchors, AnAnchorLendsItsProbeOrItsPosition)
{
    CreateReflectionProbes();
    {
        ProbeWorld world;
        ReflectionProbe& probe = world.NewProbe("Probe", Vector3f(5, 0, 0), Vector3f(2, 2, 2), 7);
        // Registered ahead of the probe under test, so that one gets index 1. A lookup that merely
        // returned the first probe, or an index left at zero, would fail.
        ReflectionProbe& other = world.NewProbe("Other", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
        GetReflectionProbes()->AddProbe(other);
        GetReflectionProbes()->AddProbe(probe);
        GetReflectionProbes()->UpdateProbeData();
        GameObject* plain = world.NewGameObject("Plain", Vector3f(0, 3, 0));
        Transform* plainTransform = plain->QueryComponent<Transform>();
        // The plain transform is registered as an anchor because its position is looked up there.
        // The probe's own transform needs no such entry: its game object leads to the registered
        // probe.
        GetProbeAnchorManager()->AddAnchor(plainTransform->GetInstanceID());

        const AABB bounds(Vector3f(1, 1, 1), Vector3f(0.5f, 1, 2));
        AABB box;
        int16_t indices[2];
        // An anchor with a probe gives the index and the importance, 1 and 7, and leaves the
        // renderer's box alone. The plain anchor moves the centre but keeps the extents, and a
        // null anchor changes nothing.
        GetReflectionProbeAnchorBlendInfo(probe.gameObject->QueryComponent<Transform>(), bounds, box, indices);
        EXPECT_EQ(bounds.m_Center, box.m_Center);
        EXPECT_EQ(1, indices[0]);
        EXPECT_EQ(7, indices[1]);
        GetReflectionProbeAnchorBlendInfo(plainTransform, bounds, box, indices);
        EXPECT_EQ(Vector3f(0, 3, 0), box.m_Center);
        EXPECT_EQ(bounds.m_Extent, box.m_Extent);
        EXPECT_EQ(-1, indices[0]);
        GetReflectionProbeAnchorBlendInfo(nullptr, bounds, box, indices);
        EXPECT_EQ(bounds.m_Center, box.m_Center);
        EXPECT_EQ(-1, indices[0]);
        GetProbeAnchorManager()->RemoveAnchor(plainTransform->GetInstanceID());
    }
    DestroyReflectionProbes();
}

// ---- Refreshes, on Mesa ------------------------------------------------------------------------------------

TEST_F(ReflectionProbesMesaTest, TimeSlicingSpreadsARefreshOverItsUpdates)
{
    struct Case
    {
        int mode;
        int updates;
        int renders;
    };
    // Individual faces take six updates for rendering, one for convolving and one for finishing, 8
    // together. All faces at once needs 1 + 1 + 1 = 3, and without slicing everything happens in a
    // single update. The amount of rendering is the same 6 faces in each mode.
    for (const Case& c : {Case{kReflectionProbeIndividualFaces, 8, 6}, Case{kReflectionProbeAllFacesAtOnce, 3, 6}, Case{kReflectionProbeNoTimeSlicing, 1, 6}})
    {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        ReflectionProbe& probe = NewRealtimeProbe("Sliced");
        GetProbeRenderLog().renders = 0;
        Manager().RequestRefresh(probe, c.mode, 0, false);
        int updates = 0;
        bool finished = false;
        // Update answers true when a refresh finishes. The limit of 20 lies well above the longest
        // case and turns a refresh that does not end into a failed check and not a hang.
        while (!finished && updates < 20)
        {
            finished = Manager().Update();
            ++updates;
        }
        EXPECT_EQ(c.updates, updates);
        EXPECT_EQ(c.renders, GetProbeRenderLog().renders);
        EXPECT_EQ(0, probe.refreshPending);
        EXPECT_EQ(1, probe.realtimeRendered);
        EXPECT_EQ(0, probe.refreshRequested);
        EXPECT_TRUE(Manager().GetImmediateRequests().empty());
        EXPECT_TRUE(Manager().GetTimeSlicedQueue().empty());
        // Takes the probe out before the next mode is tried, so that the next one is alone in the
        // manager. The record itself stays with the world, which deletes its cube later.
        Manager().RemoveProbe(probe);
    }
}

// A realtime probe at the centre of six coloured quads: its finished cube reads each quad on its
// face, and the probe's data shows that cube.
TEST_F(ReflectionProbesMesaTest, ARealtimeProbesFinishedCubeReadsTheColoursAroundIt)
{
    ReflectionProbe& probe = NewRealtimeProbe("Room");
    Manager().RequestRefresh(probe, kReflectionProbeNoTimeSlicing, 0, false);
    EXPECT_TRUE(Manager().Update());
    ASSERT_NE(nullptr, probe.realtimeTexture);
    EXPECT_EQ(16, probe.realtimeTexture->GetWidth());
    EXPECT_EQ(4, probe.realtimeTexture->GetDimension());
    // The face number is used both for the read and for the colour table, so a swapped or mirrored
    // face shows as a wrong colour. The blur shader copies its source, hence the small tolerance
    // of 2 has to allow only for rounding.
    for (int face = 0; face < 6; ++face)
    {
        const std::vector<int> texel = FaceCentre(probe.realtimeTexture, face);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(cube_scene_tests::kAxisColours[face][channel], texel[size_t(channel)], 2) << "face " << face << " channel " << channel;
    }
    EXPECT_EQ(probe.realtimeTexture->GetInstanceID(), Manager().GetProbeTexture(probe));
    ASSERT_EQ(0, probe.index);
    // The probe data must carry the finished cube's texture already after the refresh, since the
    // test does not call UpdateProbeData itself.
    EXPECT_EQ(probe.realtimeTexture->GetTextureID().id, Manager().GetProbeData()[0].textureID.id);
    EXPECT_EQ(nullptr, probe.renderData) << "the render data went back to the cache";
    ASSERT_EQ(1u, Manager().GetRenderDataCache().size());
    EXPECT_TRUE(Manager().GetRenderDataCache()[0]->free);
    EXPECT_EQ(61, Manager().GetProbeCamera()->GetGameObjectPtr()->GetHideFlags()) << "the hidden camera";
}

TEST_F(ReflectionProbesMesaTest, RequestsAreRefusedForUnlistedProbesAndDuringARefreshAndRepeatTheirRenderId)
{
    // A probe not in the list: a warning, and nothing queued.
    ReflectionProbe& unlisted = world->NewProbe("Unlisted", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    Manager().RequestRefresh(unlisted, kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_EQ(std::vector<std::string>{"Attempting to update a disabled Reflection Probe. Action will be ignored."}, ProbeLog());
    EXPECT_TRUE(Manager().GetTimeSlicedQueue().empty());

    // A second request while one is pending answers the first's render id; a forced one starts over.
    ReflectionProbe& probe = NewRealtimeProbe("Repeat");
    // The time advances before both of the first two requests. A new render id would differ by
    // one, so getting the first id back shows that the pending refresh was recognised.
    time->Update();
    const int first = Manager().RequestRefresh(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    time->Update();
    EXPECT_EQ(first, Manager().RequestRefresh(probe, kReflectionProbeAllFacesAtOnce, 0, false));
    EXPECT_EQ(3u, Manager().GetTimeSlicedQueue().size());
    // Forcing gives the new id and queues three more steps. The earlier three are not removed by
    // the request, so the queue holds 6 until the updates work it off.
    EXPECT_EQ(first + 1, Manager().RequestRefresh(probe, kReflectionProbeAllFacesAtOnce, 0, true));
    EXPECT_EQ(6u, Manager().GetTimeSlicedQueue().size());
    while (!Manager().GetTimeSlicedQueue().empty())
        (void)Manager().Update();

    // A request made while a refresh step renders is refused as recursive.
    static ReflectionProbe* s_Other;
    // Static because the hook is a plain function pointer and its lambda cannot capture. The probe
    // is registered, so the request can fail only for being made during a render.
    s_Other = &NewRealtimeProbe("Other");
    ProbeLog().clear();
    GetProbeRenderLog().duringRender = [] { GetReflectionProbes()->RequestRefresh(*s_Other, kReflectionProbeAllFacesAtOnce, 0, false); };
    Manager().RequestRefresh(probe, kReflectionProbeNoTimeSlicing, 0, true);
    (void)Manager().Update();
    GetProbeRenderLog().duringRender = nullptr;
    ASSERT_FALSE(ProbeLog().empty());
    // The hook runs on every face the double draws and may log the refusal repeatedly, so only the
    // first message is compared.
    EXPECT_EQ("Reflection Probe 'Other' cannot schedule a refresh at this point. Recursive rendering has been detected.", ProbeLog()[0]);
    EXPECT_EQ(0, s_Other->refreshPending) << "a refused request leaves nothing pending";
    EXPECT_TRUE(Manager().GetTimeSlicedQueue().empty());
    EXPECT_TRUE(Manager().GetImmediateRequests().empty());
}

TEST_F(ReflectionProbesMesaTest, NoBouncesOrRealtimeProbesOffLeaveRequestsUndone)
{
    ReflectionProbe& probe = NewRealtimeProbe("Waiting");
    // Realtime probes off in the quality level: the steps wait in their queue.
    quality->GetLevels()[size_t(quality->GetCurrentIndex())].realtimeReflectionProbes = false;
    // The request is accepted although the setting is off, and the two updates leave all three
    // steps in place. Nothing is lost: after switching the setting on, the next update renders the
    // six faces and two steps remain.
    Manager().RequestRefresh(probe, kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_FALSE(Manager().Update());
    EXPECT_FALSE(Manager().Update());
    EXPECT_EQ(3u, Manager().GetTimeSlicedQueue().size());
    EXPECT_EQ(0, GetProbeRenderLog().renders);
    quality->GetLevels()[size_t(quality->GetCurrentIndex())].realtimeReflectionProbes = true;
    (void)Manager().Update();
    EXPECT_EQ(2u, Manager().GetTimeSlicedQueue().size());
    EXPECT_EQ(6, GetProbeRenderLog().renders);

    // No bounces: a full refresh renders nothing and is over.
    RenderSettings* settings = CreateObjectOfType<RenderSettings>();
    settings->Reset();
    // The settings have to be in their slot for the manager to see the value, which is done right
    // below.
    settings->m_ReflectionBounces = 0;
    SetManagerInSlot(kRenderSettingsSlot, settings);
    ReflectionProbe& still = NewRealtimeProbe("Still");
    GetProbeRenderLog().renders = 0;
    // A request without time slicing goes to the immediate list and not to the queue, where the
    // first probe still has its two steps.
    Manager().RequestRefresh(still, kReflectionProbeNoTimeSlicing, 0, false);
    EXPECT_EQ(1u, Manager().GetImmediateRequests().size());
    EXPECT_FALSE(Manager().Update()) << "the full refresh finished nothing; the other probe convolved";
    EXPECT_TRUE(Manager().GetImmediateRequests().empty());
    // The same update also ran the waiting probe's convolve step, which draws no scene faces, so
    // the count stays at 0 for both probes.
    EXPECT_EQ(0, GetProbeRenderLog().renders);
    EXPECT_EQ(0, still.realtimeRendered);
    // The pending mark has to be cleared although nothing was rendered; otherwise later requests
    // would be answered as repeats of this one.
    EXPECT_EQ(0, still.refreshPending);
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DeleteEngineObject(settings);
}

TEST_F(ReflectionProbesMesaTest, AnActiveSceneChangeReleasesTheFreeRenderDataAndRefreshAllRefreshesEveryProbe)
{
    ReflectionProbe& done = NewRealtimeProbe("Done");
    Manager().RequestRefresh(done, kReflectionProbeNoTimeSlicing, 0, false);
    (void)Manager().Update();
    // With 32 instead of 16 the free render data of the first probe does not fit, so the cache
    // grows to two entries: one free, one in use.
    ReflectionProbe& busy = NewRealtimeProbe("Busy", 32);
    Manager().RequestRefresh(busy, kReflectionProbeAllFacesAtOnce, 0, false);
    (void)Manager().Update();  // faces rendered: its pair is in use
    ASSERT_EQ(2u, Manager().GetRenderDataCache().size());
    RenderTexture* busyTarget = busy.renderData != nullptr ? busy.renderData->target : nullptr;
    ASSERT_NE(nullptr, busyTarget);
    // Only the free entry may go. Releasing the other would take the rendered faces away from a
    // refresh that still has to convolve and finish, which the loop below then completes.
    GetGlobalCallbacks().onActiveSceneChanged.Invoke(nullptr, nullptr);
    ASSERT_EQ(1u, Manager().GetRenderDataCache().size());
    EXPECT_EQ(busy.renderData, Manager().GetRenderDataCache()[0]);
    while (!Manager().GetTimeSlicedQueue().empty())
        (void)Manager().Update();
    EXPECT_EQ(1, busy.realtimeRendered);

    // The refresh-all event asks every probe for a full refresh at once.
    GetGlobalCallbacks().onRefreshReflectionProbes.Invoke();
    // Both probes are listed in the order they were registered, as full refreshes in the immediate
    // list, and a single update carries out both.
    ASSERT_EQ(2u, Manager().GetImmediateRequests().size());
    EXPECT_EQ(&done, Manager().GetImmediateRequests()[0].probe);
    EXPECT_EQ(kReflectionProbeStepFullRefresh, Manager().GetImmediateRequests()[1].step);
    EXPECT_TRUE(Manager().Update());
    EXPECT_TRUE(Manager().GetImmediateRequests().empty());
}

// The render settings hand their default reflection to the probes when they apply themselves: the
// custom cube map in mode 1, the generated one in mode 0.
TEST_F(ReflectionProbesMesaTest, TheRenderSettingsHandTheirDefaultReflectionToTheProbes)
{
    Cubemap* custom = CreateObjectOfType<Cubemap>();
    Cubemap* generated = CreateObjectOfType<Cubemap>();
    objects.push_back(custom);
    objects.push_back(generated);
    RenderSettings* settings = CreateObjectOfType<RenderSettings>();
    settings->Reset();
    settings->m_CustomReflection = custom->GetInstanceID();
    settings->m_GeneratedSkyboxReflection = generated->GetInstanceID();
    settings->m_ReflectionIntensity = 0.75f;
    SetManagerInSlot(kRenderSettingsSlot, settings);
    // The custom cube comes first and the generated one second, so the second pass also proves
    // that Apply replaces a value handed over before.
    for (int mode : {1, 0})
    {
        settings->m_DefaultReflectionMode = mode;
        settings->Apply();
        const Cubemap* expected = mode == 1 ? custom : generated;
        EXPECT_EQ(expected->GetInstanceID(), Manager().GetDefaultReflectionTexture());
        EXPECT_EQ(0.75f, Manager().GetDefaultReflectionIntensity());
        // The default blend has to follow at once, since renderers without a probe take their
        // texture from it.
        EXPECT_EQ(int32_t(expected->GetTextureID().id), Manager().GetDefaultBlendData().probes[0].textureID);
    }
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    DeleteEngineObject(settings);
}
