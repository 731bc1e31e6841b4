// Cube-map captures and cube operations on the headless OpenGL ES device: a camera inside six coloured
// quads rendered into cube render textures and readable cubemaps face by face, the refusals that
// leave the camera as it was, and the blend and mip filter drawn with hand-made hidden shaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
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
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Shaders/Material/Tests/CubeSceneTestSupport.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Renders, blends and filters cube textures on a headless device and judges the result by
    // reading face texels back as bytes. The environment class registers the engine classes that
    // the fixture instantiates. The fixture then starts the device, swaps the camera services'
    // render loop for a double and registers the hidden shaders with the script mapper. The double
    // and the tests share one static log: it gives the double its material and collects what the
    // double saw of the camera during a capture. Tests build cameras and textures through the
    // fixture's helpers and fill the targets with a marker colour, so that untouched texels can be
    // told from written ones.
    class CubemapTestEnvironment : public ObjectModelTestEnvironment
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
            ProvideRenderTextureClassImplementation();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
        }
    };

    // What the render loop double saw, and the material it draws the six quads with.
    struct CubeRenderLog
    {
        std::vector<int> paths;
        std::vector<float> fovs;
        std::vector<float> aspects;
        Material* scene = nullptr;
    };
    // One log serves the whole process because the render loop double is a plain function with no
    // pointer to the fixture. SetUp and TearDown both assign a fresh value, so entries and the
    // material pointer do not carry over from one test to the next.
    CubeRenderLog& GetCubeRenderLog()
    {
        static CubeRenderLog log;
        return log;
    }
    // Only the address matters: it is handed out as a non-null render loop handle. It must not be
    // used as a real RenderLoop, which is why the double ignores that argument and the delete
    // callback does nothing.
    int s_CubeFakeLoop = 0;

    // The render loop double: logs the path and the camera, draws the cube scene.
    void DrawCubeSceneQuads(RenderLoop&, int path, CullResults&, ShadowMapCache*, bool)
    {
        CubeRenderLog& log = GetCubeRenderLog();
        // The path is logged outside the camera check, so the number of paths equals the number of
        // renders even if no camera is current. The fov and aspect lists could then be shorter.
        log.paths.push_back(path);
        if (Camera* camera = GetRenderManager()->GetCurrentCamera())
        {
            // Read in the middle of the capture, while the capture's own settings are in force.
            // After the call the tests can only see the restored values.
            log.fovs.push_back(camera->GetFov());
            log.aspects.push_back(camera->GetAspect());
        }
        cube_scene_tests::DrawCubeSceneQuads(log.scene);
    }

    class CubemapMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A null device means no context could be made. The skip below keeps the test body
            // from running, but GoogleTest still calls TearDown, which therefore checks the device
            // as well.
            device = cube_scene_tests::StartCubeSceneDevice();
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            GetCubeRenderLog() = CubeRenderLog();
            // Works on a copy of the current services, so entries that are not replaced here keep
            // their functions when the struct is installed.
            CameraServices services = GetCameraServices();
            services.createRenderLoop = [](Camera&) { return reinterpret_cast<RenderLoop*>(&s_CubeFakeLoop); };
            services.deleteRenderLoop = [](RenderLoop*) {};
            services.doRenderLoop = &DrawCubeSceneQuads;
            InstallCameraServices(services);

            // The mapper must exist and sit in its manager slot before the first AddShader call,
            // which registers through this pointer. The cube operations find their shaders through
            // the slot: emptying it makes them refuse.
            mapper = CreateObjectOfType<ScriptMapper>();
            SetManagerInSlot(kScriptMapperSlot, mapper);
            AddShader(contentbuilder::MakeBlitCopyShaderDescription(), "Hidden/BlitCopy");
            // The cube operations' hidden shaders as the content builder writes them for the player.
            AddShader(contentbuilder::MakeCubeCopyShaderDescription(), "Hidden/CubeCopy");
            AddShader(contentbuilder::MakeCubeBlurShaderDescription(), "Hidden/CubeBlur");
            AddShader(contentbuilder::MakeCubeBlendShaderDescription(), "Hidden/CubeBlend");
            // The scene shader is not given to the mapper. It is reached only through the material
            // stored in the log, so no lookup by name can return it.
            Shader* scene = contentbuilder::CreateShaderObject(cube_scene_tests::CubeSceneShaderDescription("Test/CubeScene"));
            objects.push_back(scene);
            GetCubeRenderLog().scene = Material::CreateMaterial(scene, 61);
            objects.push_back(GetCubeRenderLog().scene);
        }

        void TearDown() override
        {
            if (device == nullptr)
                return;
            // The cached blit and cube materials are dropped first, while the shaders held in the
            // object list still exist.
            ClearBlitMaterials();
            ClearCubemapMaterials();
            for (Object* object : objects)
                DeleteEngineObject(object);
            GetRenderBufferManager()->Cleanup();
            DestroyRenderBufferManager();
            // The slot is emptied before the mapper is deleted, so it never points to a dead
            // object.
            SetManagerInSlot(kScriptMapperSlot, nullptr);
            DeleteEngineObject(mapper);
            DestroyRenderManager();
            // SetUp does not create the job queue itself, so it is destroyed only if something
            // created it during the test.
            if (IsJobQueueCreated())
                DestroyJobSystem();
            ResetCameraServices();
            // Stopped after the textures, shaders and render buffers above are gone, since they
            // live on this device.
            cube_scene_tests::StopCubeSceneDevice(device);
            // The log outlives the fixture and still points to the scene material, which was
            // deleted with the object list. The reset removes that pointer.
            GetCubeRenderLog() = CubeRenderLog();
        }

        void AddShader(const contentbuilder::ShaderAssetDescription& description, const char* name)
        {
            // The object list takes over the deletion of the shader, and the mapper only gets to
            // know it under the name. The string must match the name the operation under test
            // looks up.
            Shader* shader = contentbuilder::CreateShaderObject(description);
            objects.push_back(shader);
            mapper->AddShader(shader, name);
        }

        // A game object at the origin, with a Transform and a Camera, active; deleted with the test.
        Camera* NewCamera(const char* name)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            go->SetName(name);
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            Camera* camera = CreateObjectOfType<Camera>();
            camera->Reset();
            camera->SetNear(0.1f);
            camera->SetFar(100.0f);
            camera->SetClearFlags(kCameraClearSolidColor);
            // Black differs from the mid grey that the tests put into faces beforehand. A face
            // that was cleared but got no quad can thus be told from a face that was not rendered.
            camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
            go->AddComponentInternal(camera);
            go->SetActive(true);
            gameObjects.push_back(go);
            return camera;
        }

        RenderTexture* NewCubeTexture(int size, bool mips, int dimension = 4)
        {
            // Dimension 4 makes a cube and 2 a flat texture, which the refusal tests pass on
            // purpose. Automatic mip generation is off, so a lower level holds only what a test or
            // the operation under test wrote to it. Creation is checked with EXPECT because ASSERT
            // cannot be used in a function that returns a value.
            RenderTexture* texture = CreateObjectOfType<RenderTexture>();
            objects.push_back(texture);
            texture->SetWidth(size);
            texture->SetHeight(size);
            texture->SetColorFormat(0);
            texture->SetDepthFormat(0);
            texture->SetDimension(dimension);
            texture->SetMipMap(mips);
            texture->SetAutoGenerateMips(false);
            texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
            EXPECT_TRUE(texture->Create());
            return texture;
        }

        Cubemap* NewCubemap(int size, bool readable)
        {
            // Each face starts mid grey, so a face that a capture failed to write does not pass
            // for an axis colour.
            Cubemap* cubemap = CreateObjectOfType<Cubemap>();
            objects.push_back(cubemap);
            EXPECT_TRUE(cubemap->InitTexture(size, size, kTexFormatRGBA32, 0, 6, 1));
            for (int face = 0; face < 6; ++face)
                for (int y = 0; y < size; ++y)
                    for (int x = 0; x < size; ++x)
                        cubemap->SetPixel(face, x, y, ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
            // Set after the pixels are written, so the non-readable variant is filled in the same
            // way as the readable one.
            cubemap->SetIsReadable(readable);
            return cubemap;
        }

        // Fills every face of every level (up to levels) with one colour.
        void FillCube(RenderTexture* cube, const float colour[4], int levels)
        {
            for (int mip = 0; mip < levels; ++mip)
                for (int face = 0; face < 6; ++face)
                {
                    // SetActive picks the level and face that the clear then fills. Nothing is
                    // restored afterwards: the last face of the last level stays the active target
                    // when the helper returns.
                    ASSERT_TRUE(RenderTexture::SetActive(cube, mip, face, 0, 0));
                    device->Clear(1, colour, 1.0f, 0);
                }
        }

        // The centre texel of a face at a level, as bytes.
        std::vector<int> FaceCentre(RenderTexture* cube, int face, int mip = 0) { return cube_scene_tests::CubeFaceCentre(*device, cube, face, mip); }

        // Three channels without alpha, the same length as the read-back vectors, because
        // ExpectNear refuses vectors of different sizes. The face index is also the bit number in
        // the face masks.
        static std::vector<int> AxisColour(int face) { return {cube_scene_tests::kAxisColours[face][0], cube_scene_tests::kAxisColours[face][1], cube_scene_tests::kAxisColours[face][2]}; }

        // Stays null when no context could be made; TearDown then has nothing to undo.
        GfxDevice* device = nullptr;
        // Kept apart from the object list because its manager slot has to be emptied before it is
        // deleted.
        ScriptMapper* mapper = nullptr;
        // Engine objects that TearDown deletes in the order they were added. A test that creates
        // textures through the helpers does not delete them itself.
        std::vector<Object*> objects;
        std::vector<GameObject*> gameObjects;
    };

    void ExpectNear(const std::vector<int>& expected, const std::vector<int>& actual, int tolerance, const std::string& what)
    {
        // Stops on a size mismatch, since the loop below indexes both vectors by the expected
        // size.
        ASSERT_EQ(expected.size(), actual.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " channel " << i;
    }
}

VELTO_TEST_ENVIRONMENT(CubemapTestEnvironment);

// Each face looks along its axis and reads that axis's quad; a mask renders only its faces and
// leaves the others as they were.
TEST_F(CubemapMesaTest, EachFaceOfTheMaskReadsTheQuadOnItsAxisAndTheOthersStay)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES context";
    struct MaskCase
    {
        int mask;
        int supersample;
    };
    // 0x3F selects all six faces and 0x01 only face 0. 0x24 is 36, bits 2 and 5, so faces 2 and 5
    // are rendered and the other four must keep their grey; that case also runs with a supersample
    // of 2. The trace shows the masks in decimal.
    for (const MaskCase& c : {MaskCase{0x3F, 1}, MaskCase{0x01, 1}, MaskCase{0x24, 2}})
    {
        SCOPED_TRACE("mask " + std::to_string(c.mask) + " supersample " + std::to_string(c.supersample));
        Camera* camera = NewCamera("Capture");
        RenderTexture* cube = NewCubeTexture(8, false);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        FillCube(cube, grey, 1);
        // Only the path list is cleared, because its length is compared with the face count below.
        // The fov and aspect lists grow over the cases, which does no harm as each entry is held
        // to the same value.
        GetCubeRenderLog().paths.clear();
        int culled = 0;
        // The lambda captures nothing, so the counter reaches it through the data pointer passed
        // along with the callback.
        auto countCull = [](Camera&, CullResults&, void* data) { ++*static_cast<int*>(data); };
        ASSERT_TRUE(RenderCameraToCubemap(*camera, cube, c.mask, countCull, &culled, c.supersample, kCubemapStereoMono));
        int rendered = 0;
        for (int face = 0; face < 6; ++face)
        {
            // Bit n of the mask stands for face n. An unselected face must still show the fill:
            // 0.5 x 255 = 127.5, stored as 127 or 128 and covered by the tolerance of 2.
            const bool selected = (c.mask & (1 << face)) != 0;
            rendered += selected ? 1 : 0;
            ExpectNear(selected ? AxisColour(face) : std::vector<int>{128, 128, 128}, FaceCentre(cube, face), 2, "face " + std::to_string(face));
        }
        EXPECT_EQ(rendered, int(GetCubeRenderLog().paths.size())) << "one render per selected face";
        EXPECT_EQ(rendered, culled) << "the callback sees each face's culling results";
        // Six square views of 90 degrees cover all directions without gap or overlap, so any other
        // angle or aspect would break the seams between faces.
        for (float fov : GetCubeRenderLog().fovs)
            EXPECT_EQ(90.0f, fov);
        for (float aspect : GetCubeRenderLog().aspects)
            EXPECT_EQ(1.0f, aspect);
        EXPECT_EQ(0u, GetRenderBufferManager()->CountInUse()) << "the temporaries went back";
    }
}

// A readable cubemap gets the faces through its pixels, uploaded with the capture.
TEST_F(CubemapMesaTest, AReadableCubemapReceivesTheFacesInItsPixels)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES context";
    Camera* camera = NewCamera("Capture");
    for (int supersample : {1, 2})
    {
        SCOPED_TRACE("supersample " + std::to_string(supersample));
        // A fresh cubemap for each factor, so the faces written by the first round cannot make the
        // second one pass. The camera is reused, which also shows that one capture leaves it fit
        // for another.
        Cubemap* cubemap = NewCubemap(8, true);
        ASSERT_TRUE(RenderCameraToCubemap(*camera, cubemap, 0x3F, nullptr, nullptr, supersample, kCubemapStereoMono));
        for (int face = 0; face < 6; ++face)
        {
            ColorRGBA32 texel;
            // Reads a block of one texel at (4, 4) of level 0, just beside the centre of the 8 x 8
            // face and so well inside the quad's image.
            ASSERT_TRUE(cubemap->GetPixelsColor32(4, 4, 1, 1, 0, &texel, face));
            ExpectNear(AxisColour(face), {texel.r, texel.g, texel.b}, 2, "face " + std::to_string(face));
        }
    }
}

// Refused targets log the camera's name, render nothing and leave the camera as it was.
TEST_F(CubemapMesaTest, RefusedTargetsNameTheCameraAndLeaveItUnchanged)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES context";
    Camera* camera = NewCamera("Probe Camera");
    // The path and the fov of 50 are set by hand so that a leftover capture setting, such as the
    // 90 degree fov, would show up in the checks after the refusal.
    camera->SetRenderingPath(2);
    camera->SetFov(50.0f);
    struct RefusalCase
    {
        const char* what;
        Texture* target;
        std::string message;
    };
    // The targets are created while this table is built, before the log callback is registered, so
    // messages from texture creation cannot enter the count.
    const RefusalCase cases[] = {
        {"non-readable cubemap", NewCubemap(8, false),
         "Unable to render to cubemap for camera with name 'Probe Camera'. Make sure it's marked as 'Readable'."},
        {"2D render texture", NewCubeTexture(8, false, 2), "Render texture must be a cubemap for camera with name 'Probe Camera'"},
        {"no texture", nullptr, "A valid cubemap texture or render texture must be provided for camera with name 'Probe Camera'."},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> messages;
        // The callback hands its user pointer back as const. Casting that away is valid here
        // because the vector behind it was not declared const.
        auto record = [](const void* self, const LogEntry& entry, LogType, bool) {
            static_cast<std::vector<std::string>*>(const_cast<void*>(self))->push_back(entry.message);
        };
        GetGlobalCallbacks().onLogEntry.Register(record, &messages);
        GetCubeRenderLog().paths.clear();
        const Matrix4x4f view = camera->GetWorldToCameraMatrix();
        EXPECT_FALSE(RenderCameraToCubemap(*camera, c.target, 0x3F));
        // Unregistered with the same function and pointer pair before the first ASSERT. An early
        // return can then not leave a callback behind that writes into the dead vector of this
        // iteration.
        GetGlobalCallbacks().onLogEntry.Unregister(record, &messages);
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(c.message, messages[0]);
        EXPECT_TRUE(GetCubeRenderLog().paths.empty());
        EXPECT_EQ(2, camera->GetRenderingPath());
        EXPECT_EQ(50.0f, camera->GetFov());
        // Nothing in this test set an aspect or a view matrix, so both must still be derived from
        // the screen and the transform rather than fixed by the refused call.
        EXPECT_TRUE(camera->IsImplicitAspect());
        EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
        EXPECT_EQ(0, camera->GetTargetTextureID());
        const Matrix4x4f after = camera->GetWorldToCameraMatrix();
        // A bitwise comparison is possible because the transform has not moved: an untouched
        // camera yields exactly the same matrix twice.
        EXPECT_EQ(0, std::memcmp(&view, &after, sizeof(view)));
    }
}

// A legacy deferred camera captures with the forward path and keeps its own settings afterwards.
TEST_F(CubemapMesaTest, ALegacyDeferredCameraCapturesForwardAndKeepsItsSettings)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES context";
    GraphicsCaps& caps = GetGraphicsCaps();
    // The caps are global to the process, so the old value is kept here and written back on the
    // last line.
    const bool prePass = caps.hasPrePassRenderLoop;
    caps.hasPrePassRenderLoop = true;
    Camera* camera = NewCamera("Capture");
    camera->SetRenderingPath(2);
    camera->SetFov(40.0f);
    camera->SetAspect(2.0f);
    // Confirms the starting point: this camera would really render with path 2. Only then does a
    // logged path of 1 prove that the capture switched it.
    ASSERT_EQ(2, camera->CalculateRenderingPath());
    RenderTexture* cube = NewCubeTexture(8, false);
    ASSERT_TRUE(RenderCameraToCubemap(*camera, cube, 0x3F));
    // One entry for each of the six faces, and path 1 in each of them.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1}), GetCubeRenderLog().paths);
    EXPECT_EQ(2, camera->GetRenderingPath());
    EXPECT_EQ(40.0f, camera->GetFov());
    EXPECT_EQ(2.0f, camera->GetAspect());
    // The aspect of 2 was set explicitly, so it must come back as an explicit value. Restoring the
    // number but marking it implicit would lose it at the next recalculation.
    EXPECT_FALSE(camera->IsImplicitAspect());
    EXPECT_TRUE(camera->IsImplicitWorldToCameraMatrix());
    EXPECT_EQ(0, camera->GetTargetTextureID());
    caps.hasPrePassRenderLoop = prePass;
}

// The blend weight is clamped to [0, 1]: 1.5 gives b, -1 gives a, 0.5 the mean; every level is
// written when the destination has mips.
TEST_F(CubemapMesaTest, BlendClampsItsWeightAndWritesEveryLevel)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES context";
    // Both sources have a single level while the destination has three, so levels 1 and 2 of the
    // result cannot be plain copies of matching source levels.
    RenderTexture* a = NewCubeTexture(4, false);
    RenderTexture* b = NewCubeTexture(4, false);
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    FillCube(a, red, 1);
    FillCube(b, blue, 1);
    struct BlendCase
    {
        float t;
        std::vector<int> expected;
    };
    for (const BlendCase& c : {BlendCase{1.5f, {0, 0, 255}}, BlendCase{-1.0f, {255, 0, 0}}, BlendCase{0.5f, {128, 0, 128}}})
    {
        SCOPED_TRACE("t " + std::to_string(c.t));
        // A new destination for each weight keeps the result of one case from satisfying the next.
        RenderTexture* destination = NewCubeTexture(4, true);
        ASSERT_TRUE(CubemapBlend(a, b, destination, c.t));
        // A size of 4 gives the levels 4, 2 and 1.
        for (int mip = 0; mip < 3; ++mip)
            for (int face = 0; face < 6; ++face)
                ExpectNear(c.expected, FaceCentre(destination, face, mip), 2, "face " + std::to_string(face) + " level " + std::to_string(mip));
    }
}

TEST_F(CubemapMesaTest, MissingShadersOrTexturesAreRefused)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES context";
    RenderTexture* cube = NewCubeTexture(4, false);
    RenderTexture* flat = NewCubeTexture(4, false, 2);
    // The return value -1 marks a refusal. It differs from 0 and 1, which tell whether the first
    // texture holds the finished chain.
    EXPECT_EQ(-1, CubemapFilterMips(nullptr, cube, false, 0x3F, 1, 8, true));
    EXPECT_EQ(-1, CubemapFilterMips(cube, flat, false, 0x3F, 1, 8, true)) << "not a cube";
    // No shaders to be found.
    ClearCubemapMaterials();
    SetManagerInSlot(kScriptMapperSlot, nullptr);
    EXPECT_FALSE(CubemapBlend(cube, cube, cube, 0.5f));
    EXPECT_EQ(-1, CubemapFilterMips(cube, cube, false, 0x3F, 1, 8, true));
    // Emptying the slot did not delete the mapper; the fixture still holds it and can put it back.
    SetManagerInSlot(kScriptMapperSlot, mapper);
}

// A cube of one colour keeps that colour in every level the chain writes, with and without the
// glossy pass, and the result says whether the first texture holds the finished chain.
TEST_F(CubemapMesaTest, FilteringACubeOfOneColourKeepsItInEveryLevel)
{
    if (device == nullptr)
        GTEST_SKIP() << "no headless OpenGL ES context";
    struct FilterCase
    {
        int size;
        bool glossy;
        int faceMask;
        int expected;
    };
    // Sizes 8, 32 and 4 have 4, 6 and 3 levels. The mask 0x1F is bits 0 to 4, so it leaves out
    // face 5.
    const FilterCase cases[] = {
        {8, true, 0x3F, 1},   // levels 8, 4, 2, 1: below 16 texels the glossy pass reads level 0
        {32, true, 0x3F, 1},  // J reaches a power of two from level 2 on
        {8, false, 0x3F, 1},  // the odd levels come back into the first; level 3 is 1 x 1
        {4, false, 0x3F, 0},  // the last odd level (1) is 2 x 2
        {8, true, 0x1F, 0},   // face 5 not selected
    };
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (const FilterCase& c : cases)
    {
        SCOPED_TRACE("size " + std::to_string(c.size) + (c.glossy ? " glossy" : " blur only") + " mask " + std::to_string(c.faceMask));
        RenderTexture* first = NewCubeTexture(c.size, true);
        RenderTexture* second = NewCubeTexture(c.size, true);
        // Counts the levels down to 1 x 1. For size 8 the shifts give 4, 2, 1 and then 0, so the
        // loop ends with 4.
        int levels = 1;
        while ((c.size >> levels) >= 1)
            ++levels;
        // Without face 5 the blur of the small levels reads that face's unwritten texels: there
        // both textures start in the colour at every level.
        FillCube(first, colour, (c.faceMask & 32) != 0 ? 1 : levels);
        // With face 5 selected, only level 0 of the first texture holds the colour and the second
        // is black throughout. The right colour at level 1 and below must then come from the
        // filter itself.
        const float black[4] = {0, 0, 0, 1};
        FillCube(second, (c.faceMask & 32) != 0 ? black : colour, levels);
        EXPECT_EQ(c.expected, CubemapFilterMips(first, second, false, c.faceMask, 1, 16, c.glossy));
        // The first texture is checked at every level even where the expected result is 0. The
        // colour 0.25, 0.5, 0.75 becomes 63.75, 127.5 and 191.25, hence 64, 128 and 191.
        for (int mip = 0; mip < levels; ++mip)
            for (int face = 0; face < 6; ++face)
                if ((c.faceMask & (1 << face)) != 0)
                    ExpectNear({64, 128, 191}, FaceCentre(first, face, mip), 2, "face " + std::to_string(face) + " level " + std::to_string(mip));
    }
}

// The glossy pass's source levels: level 7 for the last, 0 for cubes below 16 texels, and the
// fractional level between powers of two.
TEST(CubemapGlossyLevels, SourceLevelsFollowThePowerOfTwoSearch)
{
    // The arguments are the level, the last level and the size, where 128 has the levels 0 to 7
    // and 8 has 0 to 3. This test needs no device and so runs without a context too.
    EXPECT_EQ(7.0f, CubemapGlossySourceLevel(7, 7, 128));
    EXPECT_EQ(0.0f, CubemapGlossySourceLevel(1, 3, 8));
    EXPECT_EQ(0.0f, CubemapGlossySourceLevel(2, 3, 8));
    // G = 3, S = 128: J = 0.5^1.9 x 256 = 68.59; K = 6 (64 <= J), level 5 + (J - 64) / 64.
    const double j = std::pow(0.5, 1.9) * 256.0;
    // The 0.5 is G / (last level - 1), here 3 / 6, and 1 / 6 in the case below. J = 68.59 gives a
    // level of about 5.07. The expected value is worked out in double, hence the tolerance instead
    // of an exact match.
    EXPECT_NEAR(5.0 + (j - 64.0) / 64.0, CubemapGlossySourceLevel(3, 7, 128), 1e-5);
    // G = 1, S = 128: J = 8.50; K = 3, level 2 + (J - 8) / 8.
    const double j1 = std::pow(1.0 / 6.0, 1.9) * 256.0;
    EXPECT_NEAR(2.0 + (j1 - 8.0) / 8.0, CubemapGlossySourceLevel(1, 7, 128), 1e-5);
}
