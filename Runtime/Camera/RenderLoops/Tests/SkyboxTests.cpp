// The sky: the Skybox component (its material, its stored form and the camera's choice between it
// and the scene's sky), the sky sphere and its refinement near the horizon, and, on the OpenGL ES
// device over a real Mesa context, the draw: six faces or the sphere, the sky's projection, the sun
// values and the face a turned camera looks at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopsTestSupport.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GLES/GLHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Testing/SerializedWriter/SerializedFileReadBack.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace
{
    // Brings up the engine classes the tests build on. Every component, asset or manager type
    // created below, apart from GameObject, has its implementation provided in the hook, so a test
    // that needs a further engine type needs a further line there.
    class SkyboxTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideSkyboxClassImplementation();
            ProvideShaderAssetClassImplementations();
            ProvideMaterialsClassImplementations();
            ProvideLightClassImplementation();
            ProvideRenderSettingsClassImplementation();
        }
    };

    // The transform is produced from its type and then reset by hand before it is attached. The
    // object comes back inactive as far as this helper goes; only NewSkyCamera activates the one
    // it makes.
    GameObject* NewSkyGameObject(const char* name)
    {
        GameObject* go = CreateObjectOfType<GameObject>();
        go->SetName(name);
        Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        transform->Reset();
        go->AddComponentInternal(static_cast<Component*>(transform));
        return go;
    }

    // The camera is reset and attached before the object is activated, so that activation finds
    // the transform and the camera both in place.
    Camera* NewSkyCamera(const char* name)
    {
        GameObject* go = NewSkyGameObject(name);
        Camera* camera = CreateObjectOfType<Camera>();
        camera->Reset();
        go->AddComponentInternal(camera);
        go->SetActive(true);
        return camera;
    }

    // The sky may join an object that is already active, as it does when a camera case adds one
    // after NewSkyCamera has returned.
    Skybox* AddSkybox(GameObject& go)
    {
        Skybox* skybox = CreateObjectOfType<Skybox>();
        skybox->Reset();
        go.AddComponentInternal(skybox);
        return skybox;
    }

    // Compares the length of the difference, not each component. The tolerance is absolute and
    // suits the unit-length points it is used on.
    bool SkyNear(const Vector3f& a, const Vector3f& b) { return Magnitude(a - b) < 1e-5f; }

    // ---- Shaders made for the tests --------------------------------------------------------------------
    // The box or sphere position placed by the object matrix, in the pass's colour.
    std::string SkyProgram(const float color[3])
    {
        // Colours are expected in 0 to 1: red becomes "vec4(1.000, 0.000, 0.000, 1.0)", well
        // within the buffer. A longer line would be cut short by snprintf and leave a program that
        // does not compile.
        char fragment[160];
        std::snprintf(fragment, sizeof(fragment), "void main() { c = vec4(%.3f, %.3f, %.3f, 1.0); }\n", double(color[0]), double(color[1]), double(color[2]));
        // One text holds both stages, and the VERTEX or FRAGMENT define picks the part to compile.
        // The #version directive has to stay first in the text, and the two uniform names must
        // match the parameters listed in BuildSkyShader.
        return std::string("#version 300 es\n"
                           "uniform highp mat4 velto_ObjectToWorld;\n"
                           "uniform highp mat4 velto_MatrixVP;\n"
                           "#ifdef VERTEX\nin highp vec4 in_POSITION0;\n"
                           "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * in_POSITION0); }\n#endif\n"
                           "#ifdef FRAGMENT\nout lowp vec4 c;\n") +
               fragment + "#endif\n";
    }

    // One colour per face: +Z red, -Z green, +X blue, -X yellow, +Y magenta, -Y cyan.
    const float kSkyFaceColors[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

    std::vector<std::string> s_SkyProgramTexts;  // the descriptions point into these

    // One subshader per list of light modes; pass i draws in face colour i % 6.
    Shader* BuildSkyShader(const char* name, const std::vector<std::vector<const char*>>& subShaders)
    {
        contentbuilder::ShaderAssetDescription description;
        description.name = name;
        // Variants keep bare c_str() pointers, so the vector must not reallocate while a
        // description is being filled. Texts are added and none is removed, so the 64 places are
        // shared by the tests: one run of this suite uses 39. Raise the number when adding many
        // shaders.
        s_SkyProgramTexts.reserve(64);
        for (const std::vector<const char*>& passes : subShaders)
        {
            contentbuilder::ShaderSubShaderDescription subShader;
            for (size_t i = 0; i < passes.size(); ++i)
            {
                s_SkyProgramTexts.push_back(SkyProgram(kSkyFaceColors[i % 6]));
                contentbuilder::ShaderVariantDescription variant;
                variant.programText = s_SkyProgramTexts.back().c_str();
                // The offsets follow from the sizes: the first matrix takes 4 x 4 floats of 4
                // bytes, so the second starts at 64.
                variant.parameters = {{"velto_ObjectToWorld", 0, 4, 4}, {"velto_MatrixVP", 64, 4, 4}};
                contentbuilder::ShaderPassDescription pass;
                pass.name = passes[i];
                // Name and light mode come from the same string. Apart from the number of passes
                // and their colours, the light mode is all that differs between the shaders, so a
                // change in how a sky is classified can be traced to it.
                pass.tags = {{"LIGHTMODE", passes[i]}};
                pass.culling = 0.0f;
                // As skies are drawn: behind what is there, without depth writes, so a sky outside
                // the depth range fails the test against the cleared depth.
                pass.zWrite = 0.0f;
                pass.variants.push_back(variant);
                subShader.passes.push_back(pass);
            }
            description.subShaders.push_back(subShader);
        }
        return contentbuilder::CreateShaderObject(description);
    }

    const std::vector<const char*> kSixAlways = {"ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS"};

    template<class T>
    T SkyGL(const char* name)
    {
        return reinterpret_cast<T>(GetGLProcAddress(name));
    }

    // The size is even, so no pixel lies exactly on the centre; the one at (8, 8) touches it, deep
    // inside the face the camera looks at.
    enum { kSkyTargetSize = 16 };

    // Gives each test a device with a small square colour and depth target bound, plus the shader
    // layer and pass context a draw goes through. Nothing a test puts into the render settings
    // slot survives into the next one.
    class SkyboxMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = static_cast<GfxDeviceGLES*>(StartMesaDevice());
            // A fatal failure here makes gtest skip the test body but still run TearDown, which is
            // why the device is tested for null again there.
            ASSERT_NE(nullptr, device);
            InstallShaderAssetLayer();
            CreateGlobalPassContext();
            render_loops_tests::BindSquareTestTarget(*device, kSkyTargetSize, 9201, 9202, color, depth);
        }
        void TearDown() override
        {
            // The sky's buffers go first, while the device and the pass context are still there.
            CleanupSkyboxBuffers();
            // The sun test installs settings in this slot and itself begins by relying on an empty
            // one, so the slot is emptied after every test.
            SetManagerInSlot(kRenderSettingsSlot, nullptr);
            if (device != nullptr)
            {
                device->DestroyRenderSurface(color);
                device->DestroyRenderSurface(depth);
            }
            DestroyGlobalPassContext();
        }

        // Takes degrees and converts to radians for the quaternion. The aspect is set to 1 by hand
        // to match the square target.
        Camera* Looking(float yawDegrees)
        {
            Camera* camera = NewSkyCamera("Sky camera");
            camera->SetAspect(1.0f);
            Transform* transform = camera->GetGameObjectPtr()->QueryComponent<Transform>();
            transform->SetRotation(EulerToQuaternion(Vector3f(0, yawDegrees * 3.14159265f / 180.0f, 0)));
            return camera;
        }

        // Clears, sets the camera's view and draws its sky.
        void DrawSky(Material* material, Camera& camera)
        {
            // Black is not among the six face colours, so a sky that fails to draw cannot pass for
            // a face. Depth is cleared to 1, the far end, which the sky must still come in front
            // of.
            const float black[4] = {0, 0, 0, 1};
            device->Clear(7, black, 1.0f, 0);
            device->SetViewMatrix(camera.GetWorldToCameraMatrix());
            DrawSkybox(material, camera);
        }

        std::vector<uint8_t> CentrePixel()
        {
            // Reads a block of one pixel; callers use its first four bytes as red, green, blue and
            // alpha.
            return render_loops_tests::ReadTargetBytes(*device, kSkyTargetSize / 2, kSkyTargetSize / 2, 1, 1);
        }

        Vector4f Builtin(const char* name)
        {
            int index = -1;
            // A function that returns a value cannot use ASSERT, so an unknown name is reported
            // here and then yields -9 in each component, a value none of the tests expects,
            // instead of reading at index -1.
            EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
            return index >= 0 ? device->GetBuiltinParamValues().GetVector(index) : Vector4f(-9, -9, -9, -9);
        }

        GfxDeviceGLES* device = nullptr;
        RenderSurfaceBase* color = nullptr;
        RenderSurfaceBase* depth = nullptr;
    };
}

VELTO_TEST_ENVIRONMENT(SkyboxTestEnvironment);

// ---- The component -------------------------------------------------------------------------------------

TEST(SkyboxComponent, TheCameraTakesItsOwnEnabledSkyWithAMaterialElseTheScenes)
{
    // This one is shared by several cases and must stay alive throughout; the other is used by the
    // last case alone, which destroys it.
    Material* own = Material::CreateMaterial(nullptr, 0);
    Material* gone = Material::CreateMaterial(nullptr, 0);
    struct Case
    {
        const char* name;
        bool component, enabled;
        Material* material;
        bool destroyMaterial;
        bool expectOwn;
    };
    const Case cases[] = {
        {"no component", false, true, nullptr, false, false},
        {"enabled with a material", true, true, own, false, true},
        {"disabled", true, false, own, false, false},
        {"without a material", true, true, nullptr, false, false},
        {"its material destroyed", true, true, gone, true, false},
    };
    // Statics can be used by the lambdas below without a capture, which keeps those lambdas
    // convertible to plain function pointers.
    static int32_t s_SceneSky = 0;
    static std::vector<int32_t> s_Drawn;
    CameraServices saved = GetCameraServices();
    CameraServices services = saved;
    // The sky's own services are filled in first and two of them replaced afterwards, so the
    // replacements stand whatever the call sets. The component lookup stays the real one, while
    // the scene's sky and the draw become stubs that only report and record IDs.
    FillSkyboxCameraServices(services);
    services.getSkyboxMaterial = [] { return s_SceneSky; };
    services.drawSkybox = [](int32_t material, Camera&) { s_Drawn.push_back(material); };
    InstallCameraServices(services);
    // Just a number to recognise: the draw stub records it, and no object with this ID is needed.
    s_SceneSky = 4321;
    for (const Case& c : cases)
    {
        Camera* camera = NewSkyCamera(c.name);
        if (c.component)
        {
            Skybox* skybox = AddSkybox(*camera->GetGameObjectPtr());
            skybox->SetMaterial(c.material);
            skybox->SetEnabled(c.enabled);
        }
        // Destroyed after it was assigned, so the component still refers to a material that no
        // longer exists. That has to count as having none.
        if (c.destroyMaterial)
            DeleteEngineObject(c.material);
        s_Drawn.clear();
        camera->RenderSkybox();
        // One draw in every case: falling back replaces the camera's own sky and does not add a
        // second.
        ASSERT_EQ(1u, s_Drawn.size()) << c.name;
        EXPECT_EQ(c.expectOwn ? own->GetInstanceID() : 4321, s_Drawn[0]) << c.name;
        // The lookup answers for the component alone and gives 0 when it has nothing usable. The
        // switch to the scene's 4321 happens later, in RenderSkybox.
        EXPECT_EQ(c.expectOwn ? own->GetInstanceID() : 0, GetCameraSkyboxMaterial(*camera)) << c.name;
    }
    InstallCameraServices(saved);
}

TEST(SkyboxComponent, SettingNoMaterialWritesZero)
{
    GameObject* go = NewSkyGameObject("Sky");
    Skybox* skybox = AddSkybox(*go);
    EXPECT_EQ(0, skybox->GetMaterialInstanceID());
    EXPECT_TRUE(skybox->GetEnabled()) << "a new sky is enabled";
    Material* material = Material::CreateMaterial(nullptr, 0);
    skybox->SetMaterial(material);
    EXPECT_EQ(material->GetInstanceID(), skybox->GetMaterialInstanceID());
    EXPECT_EQ(material, skybox->GetMaterial());
    skybox->SetMaterial(nullptr);
    EXPECT_EQ(0, skybox->GetMaterialInstanceID());
    EXPECT_EQ(nullptr, skybox->GetMaterial());
}

TEST(SkyboxComponent, StoredSkiesKeepTheirMaterialReferenceAndEnabledFlag)
{
    // The reader opens files through the engine's file system and its read manager.
    CreateFileSystem();
    // Created after the file system and destroyed before it, since reads go through both.
    CreateAsyncReadManager();
    Material* material = Material::CreateMaterial(nullptr, 0);
    struct Case
    {
        const char* name;
        bool withMaterial, enabled;
    };
    const Case cases[] = {{"no material", false, true}, {"custom material", true, true}, {"disabled", true, false}};
    for (const Case& c : cases)
    {
        Skybox* written = CreateObjectOfType<Skybox>();
        written->Reset();
        written->SetMaterial(c.withMaterial ? material : nullptr);
        written->SetEnabled(c.enabled);
        serializedwriter::SerializedFileWriter writer;
        writer.AddObject(*written, 1);
        // The material lives in another file; the sky stores the reference to it.
        writer.MapObjectToFile(material->GetInstanceID(), writer.AddExternal("sky/materials.assets"), 7);
        // The reading side starts from a reset sky, which is enabled, so only the "disabled" case
        // proves that the flag came out of the file and not from the defaults.
        Skybox* read = CreateObjectOfType<Skybox>();
        read->Reset();
        ASSERT_TRUE(serializedwriter::WriteAndReadBack(writer, 1, *read)) << c.name;
        EXPECT_EQ(c.enabled, read->GetEnabled()) << c.name;
        // Without a persistence manager the reference reads as none; the file holds it as the last
        // field: (file 1, object 7) for the stored material, (0, 0) without one.
        EXPECT_EQ(0, read->GetMaterialInstanceID()) << c.name;
        // The bytes are built again to look at the stored form directly, because the object read
        // back cannot show the reference. The placement tells where the object's data begins and
        // how long it is.
        serializedwriter::BuildInfo info;
        const std::vector<uint8_t> bytes = writer.Build(&info);
        ASSERT_EQ(1u, info.objects.size());
        const serializedwriter::BuildInfo::Placement& placement = info.objects[0];
        // Guards the subtractions below. For an object of 40 bytes the reference starts at byte
        // 28: four bytes of file index, then eight bytes of object ID from byte 32.
        ASSERT_GE(placement.size, 12u);
        // Both start at -1, which neither kind of case expects. The copy by memcpy avoids any
        // demand on the alignment of the position.
        int32_t fileID = -1;
        int64_t pathID = -1;
        std::memcpy(&fileID, bytes.data() + placement.position + placement.size - 12, 4);
        std::memcpy(&pathID, bytes.data() + placement.position + placement.size - 8, 8);
        EXPECT_EQ(c.withMaterial ? 1 : 0, fileID) << c.name;
        EXPECT_EQ(c.withMaterial ? 7 : 0, pathID) << c.name;
    }
    DestroyAsyncReadManager();
    DestroyFileSystem();
}

// ---- The sphere ----------------------------------------------------------------------------------------

TEST(SkyboxSphere, TheSplitOctahedronHas512TrianglesOnTheUnitSphereAndTheRefinementKeepsThemThere)
{
    const std::vector<SkyboxTriangle> base = BuildSkyboxSphereBase();
    // Eight faces, each split into four three times over: 8 x 4 x 4 x 4 = 512.
    ASSERT_EQ(512u, base.size());
    const std::vector<SkyboxTriangle> sphere = BuildSkyboxSphere();
    EXPECT_GT(sphere.size(), base.size());
    // The refined sphere is checked because refinement adds edge midpoints, and the plain midpoint
    // of two unit vectors lies inside the sphere. For points 40 degrees apart its length is cos
    // 20, about 0.94, so a missing normalisation would show here.
    int offSphere = 0;
    for (const SkyboxTriangle& t : sphere)
        for (const Vector3f& v : t)
            if (std::fabs(Magnitude(v) - 1.0f) > 1e-5f)
                ++offSphere;
    EXPECT_EQ(0, offSphere);
    // Only triangles with every vertex within the band are split, each into three.
    size_t inBand = 0;
    // The limits are inclusive: a vertex at exactly 0.5 still counts as within the band.
    for (const SkyboxTriangle& t : base)
        if (std::fabs(t[0].y) <= 0.5f && std::fabs(t[1].y) <= 0.5f && std::fabs(t[2].y) <= 0.5f)
            ++inBand;
    // Three triangles replace one, a gain of two per split: with 10 triangles in the band, 512
    // would become 532. This holds for a single round of refinement, where the new triangles are
    // not split again.
    EXPECT_EQ(base.size() + 2 * inBand, RefineSkyboxSphere(base, 0.5f).size());
}

TEST(SkyboxSphere, TheRefinementSplitsAtTheMostHorizontalEdgeAndCutsTheRestAlongTheShorterDiagonal)
{
    // A point of the unit sphere at height y, the angle about Y in degrees; heights are exact in
    // binary so that the edge comparisons below tie where they should.
    auto at = [](float y, float degrees) {
        // The radius at height y puts the point on the unit sphere. Angle 0 points along +X and 90
        // along +Z.
        const float r = std::sqrt(1.0f - y * y), a = degrees * 3.14159265f / 180.0f;
        return Vector3f(r * std::cos(a), y, r * std::sin(a));
    };
    // The edges between these points climb 0.125 (a0 to b0), 0.25 (b0 to c0) and 0.375 (c0 to a0),
    // so a0 to b0 is the most horizontal by a clear margin. The cases rotate the same three points
    // through the triangle to move that edge to each position.
    const Vector3f a0 = at(0, 0), b0 = at(0.125f, 40), c0 = at(0.375f, 20);
    struct Case
    {
        const char* name;
        SkyboxTriangle triangle;
        int apex;  // index into the triangle; -1: left as it is
    };
    // The apex is the vertex opposite the chosen edge: 2 for ab, 0 for bc, 1 for ca. Both tie
    // cases expect 1. In the last one ab and bc climb 0.25 each and ca climbs 0.5, so a tie for
    // the smallest climb selects ca and not one of the tied edges.
    const Case cases[] = {
        {"a vertex above the band", {at(0, 0), at(0.75f, 30), at(0, 60)}, -1},
        {"ab most horizontal", {a0, b0, c0}, 2},
        {"bc most horizontal", {c0, a0, b0}, 0},
        {"ca most horizontal", {b0, c0, a0}, 1},
        {"all level: the last edge", {at(0, 0), at(0, 40), at(0, 80)}, 1},
        {"ab and bc tie: the later edge", {at(0, 0), at(0.25f, 30), at(0.5f, 60)}, 1},
    };
    for (const Case& c : cases)
    {
        const std::vector<SkyboxTriangle> out = RefineSkyboxSphere({c.triangle}, 0.5f);
        if (c.apex < 0)
        {
            ASSERT_EQ(1u, out.size()) << c.name;
            EXPECT_TRUE(SkyNear(out[0][0], c.triangle[0]) && SkyNear(out[0][1], c.triangle[1]) && SkyNear(out[0][2], c.triangle[2])) << c.name;
            continue;
        }
        ASSERT_EQ(3u, out.size()) << c.name;
        const Vector3f p = c.triangle[size_t(c.apex)];
        // The other two vertices in winding order after the apex: for apex 2 these are vertices 0
        // and 1.
        const Vector3f r = c.triangle[size_t((c.apex + 1) % 3)], s = c.triangle[size_t((c.apex + 2) % 3)];
        // The new points halve the two edges that meet at the apex and are pushed back out to the
        // sphere. The chosen edge itself stays whole.
        const Vector3f m1 = Normalize(0.5f * p + 0.5f * r), m2 = Normalize(0.5f * p + 0.5f * s);
        // The first output triangle is the tip at the apex, and its vertex order is checked as
        // well, which keeps the winding of the source triangle.
        EXPECT_TRUE(SkyNear(out[0][0], p) && SkyNear(out[0][1], m1) && SkyNear(out[0][2], m2)) << c.name;
        // The two other triangles share the shorter diagonal of m1, r, s, m2.
        const bool cutAtM1S = Magnitude(m2 - r) > Magnitude(m1 - s);
        const Vector3f from = cutAtM1S ? m1 : m2, to = cutAtM1S ? s : r;
        for (int i = 1; i < 3; ++i)
        {
            // Each remaining triangle must contain both ends of the diagonal. Their third vertex,
            // their winding and which of the two comes first are left open.
            int ends = 0;
            for (const Vector3f& v : out[size_t(i)])
                ends += SkyNear(v, from) || SkyNear(v, to) ? 1 : 0;
            EXPECT_EQ(2, ends) << c.name << " triangle " << i;
        }
    }
}

// ---- The draw, on Mesa --------------------------------------------------------------------------------

TEST_F(SkyboxMesaTest, SixPassSkiesDrawFacesAndALitPassMakesTheSphere)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<const char*>> subShaders;
        bool sixSided;
        int draws;
    };
    // Six draws alone do not make a box: the second and fourth cases also draw six passes, but as
    // spheres. The third shows that forward-add passes are not drawn, leaving one. In the fourth,
    // the extra subshader changes the classification although its own pass adds no draw.
    const Case cases[] = {
        {"six unlit passes", {kSixAlways}, true, 6},
        {"one pass forward-base", {{"ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "ALWAYS", "FORWARDBASE"}}, false, 6},
        {"forward-base among forward-add", {{"FORWARDADD", "FORWARDADD", "FORWARDADD", "FORWARDADD", "FORWARDADD", "FORWARDBASE"}}, false, 1},
        {"a vertex-lit subshader beside", {kSixAlways, {"VERTEX"}}, false, 6},
        {"one unlit pass", {{"ALWAYS"}}, false, 1},
    };
    Camera* camera = Looking(0);
    for (const Case& c : cases)
    {
        Shader* shader = BuildSkyShader(c.name, c.subShaders);
        // A null runtime shader means the programs were not accepted, so the driver's log is
        // printed with the failure.
        ASSERT_NE(nullptr, shader->GetRuntimeShader()) << MesaLog();
        EXPECT_EQ(c.sixSided, IsSixSidedSkyboxShader(*shader)) << c.name;
        Material* material = Material::CreateMaterial(shader, 0);
        // Reset for each case, so that the counts read below belong to one sky.
        device->ResetFrameStats();
        DrawSky(material, *camera);
        EXPECT_EQ(c.draws, device->GetFrameStats().drawCalls) << c.name << MesaLog();
        // A box has 6 faces of 2 triangles, 36 vertices over all six draws. The sphere is drawn
        // whole in every pass without shared vertices: 512 triangles would make 1536 vertices per
        // draw, and the refined sphere has more.
        const int vertices = device->GetFrameStats().vertices;
        if (c.sixSided)
            EXPECT_EQ(36, vertices) << c.name;
        else
            EXPECT_EQ(int(BuildSkyboxSphere().size()) * 3 * c.draws, vertices) << c.name;
    }
    DrawSkybox(nullptr, *camera);  // no material: nothing, no failure
}

TEST_F(SkyboxMesaTest, TheSkyHasOnePercentOfTheNearPlaneAndNoFarPlaneAndTheMatricesComeBack)
{
    Camera* camera = Looking(0);
    camera->SetNear(0.3f);
    const float e = GetSkyboxDepthEpsilon();
    EXPECT_FLOAT_EQ(1e-5f, e);
    const Matrix4x4f projection = MakeSkyboxProjection(*camera, e);
    // These four entries place the near plane at 0.003, a hundredth of the camera's 0.3. No far
    // distance appears in them.
    EXPECT_FLOAT_EQ(e - 1.0f, projection.Get(2, 2));
    EXPECT_FLOAT_EQ(0.003f * (e - 2.0f), projection.Get(2, 3));
    EXPECT_FLOAT_EQ(-1.0f, projection.Get(3, 2));
    EXPECT_FLOAT_EQ(0.0f, projection.Get(3, 3));
    // A point 0.003 ahead lies on the near plane; one very far ahead stays inside the depth range.
    auto ndcZ = [&](float distance) {
        // Column-major: row r of (0, 0, -d, 1) is -d m(r, 2) + m(r, 3).
        const float z = -distance * projection.Get(2, 2) + projection.Get(2, 3);
        const float w = -distance * projection.Get(3, 2) + projection.Get(3, 3);
        return z / w;
    };
    // With n = 0.003 the quotient works out as 1 - e - n(2 - e) / d. At d = n that is exactly -1;
    // as d grows it approaches 1 - e, or 0.99999. The small e is what keeps the farthest points
    // below 1, so they still pass against a depth cleared to 1.
    EXPECT_NEAR(-1.0f, ndcZ(0.003f), 1e-4f);
    EXPECT_LT(ndcZ(1e7f), 1.0f);
    EXPECT_GT(ndcZ(1e7f), 0.99f);

    camera->SetOrthographic(true);
    // An orthographic camera still gets a perspective sky: w is taken from the depth, and the 1 in
    // the first entry is the cotangent of 45 degrees, a view 90 degrees wide at aspect 1.
    const Matrix4x4f ortho = MakeSkyboxProjection(*camera, e);
    EXPECT_FLOAT_EQ(1.0f, ortho.Get(0, 0));
    EXPECT_FLOAT_EQ(e - 1.0f, ortho.Get(2, 2));
    EXPECT_FLOAT_EQ(-1.0f, ortho.Get(3, 2));
    camera->SetOrthographic(false);

    Matrix4x4f world, view, proj;
    // Three different matrices, none of them the camera's own, so a matrix that is left behind,
    // swapped or reset to identity shows up in the comparison.
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(-4, 5, 6));
    proj.SetPerspective(50.0f, 1.0f, 1.0f, 9.0f);
    // The view first: setting it resets the world matrix.
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    device->SetProjectionMatrix(proj);
    DrawSkybox(Material::CreateMaterial(BuildSkyShader("Sky/Restore", {kSixAlways}), 0), *camera);
    for (int i = 0; i < 16; ++i)
    {
        // Compared for exact equality: the old matrices have to be put back as they were, not
        // recomputed.
        EXPECT_EQ(world.m_Data[i], device->GetWorldMatrix().m_Data[i]);
        EXPECT_EQ(view.m_Data[i], device->GetViewMatrix().m_Data[i]);
        EXPECT_EQ(proj.m_Data[i], device->GetProjectionMatrix().m_Data[i]);
    }
}

TEST_F(SkyboxMesaTest, TheSunsDirectionAndColourReachTheSkyAndTheHarmonicsAreOff)
{
    Camera* camera = Looking(0);
    Material* material = Material::CreateMaterial(BuildSkyShader("Sky/Sun", {{"ALWAYS"}}), 0);
    const Vector4f one(1, 1, 1, 1);
    // Fills the harmonics with ones and turns their keyword on before a draw, so that the zeros
    // checked afterwards can only come from that draw.
    auto spoil = [&] {
        for (const char* name : {"velto_SHAr", "velto_SHAg", "velto_SHAb", "velto_SHBr", "velto_SHBg", "velto_SHBb", "velto_SHC"})
        {
            int index = -1;
            ASSERT_TRUE(FindBuiltinVectorParam(name, &index));
            device->GetBuiltinParamValues().SetVector(index, one);
        }
        GetGlobalPassContext()->keywords.Enable(16);  // LIGHTPROBE_SH
    };
    auto expectNoHarmonics = [&](const char* when) {
        for (const char* name : {"velto_SHAr", "velto_SHAg", "velto_SHAb", "velto_SHBr", "velto_SHBg", "velto_SHBb"})
            EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin(name)) << name << " " << when;
        // The last harmonics vector ends with a 1 in w, unlike the six others, which are all zero.
        EXPECT_EQ(Vector4f(0, 0, 0, 1), Builtin("velto_SHC")) << when;
        EXPECT_FALSE(GetGlobalPassContext()->keywords.IsEnabled(16)) << when;
    };

    // No render settings, then settings without a sun.
    spoil();
    // The settings slot is still empty at this point. The sky then falls back to the direction (0,
    // 0, -1), with w = 0 marking a direction, and to a black light.
    DrawSky(material, *camera);
    EXPECT_EQ(Vector4f(0, 0, -1, 0), Builtin("_WorldSpaceLightPos0"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("_LightColor0"));
    expectNoHarmonics("without settings");
    RenderSettings* settings = CreateObjectOfType<RenderSettings>();
    settings->Reset();
    SetManagerInSlot(kRenderSettingsSlot, settings);
    // Spoiled again so that this draw cannot lean on what the first one left behind.
    spoil();
    DrawSky(material, *camera);
    EXPECT_EQ(Vector4f(0, 0, -1, 0), Builtin("_WorldSpaceLightPos0"));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("_LightColor0"));

    // A sun turned 90 degrees about Y: its (0, 0, -1) points along -X.
    GameObject* go = NewSkyGameObject("Sun");
    go->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(0, 3.14159265f / 2.0f, 0)));
    Light* sun = CreateObjectOfType<Light>();
    sun->Reset();
    go->AddComponentInternal(sun);
    sun->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // The settings name the sun by instance ID. This is enough for the sky to find the light,
    // although the object holding it was never activated here.
    settings->m_Sun = sun->GetInstanceID();
    spoil();
    DrawSky(material, *camera);
    const Vector4f direction = Builtin("_WorldSpaceLightPos0");
    // The rotation goes through sines and cosines, so x, y and z are compared with a tolerance,
    // while w is set outright and compared exactly.
    EXPECT_NEAR(-1.0f, direction.x, 1e-5f);
    EXPECT_NEAR(0.0f, direction.y, 1e-5f);
    EXPECT_NEAR(0.0f, direction.z, 1e-5f);
    EXPECT_EQ(0.0f, direction.w);
    // The sky is given the light's final colour, so the expected value is read from the light data
    // and not from the colour set above.
    const ColorRGBAf expected = sun->GetLightData().m_FinalColor;
    EXPECT_EQ(Vector4f(expected.r, expected.g, expected.b, expected.a), Builtin("_LightColor0"));
    // Without this, a final colour of zero on both sides would satisfy the comparison before it.
    EXPECT_NE(Vector4f(0, 0, 0, 0), Builtin("_LightColor0"));
    expectNoHarmonics("with a sun");
}

TEST_F(SkyboxMesaTest, ACameraTurnedAboutYSeesTheFaceOnItsAxis)
{
    Material* material = Material::CreateMaterial(BuildSkyShader("Sky/SixSided", {kSixAlways}), 0);
    struct Case
    {
        float yaw;
        int face;
    };
    // Faces are indices into kSkyFaceColors: at yaw 90 the camera looks along +X, entry 2, and at
    // 270 along -X, entry 3. The top and bottom faces, entries 4 and 5, are not visited.
    const Case cases[] = {{0, 0}, {90, 2}, {180, 1}, {270, 3}};
    for (const Case& c : cases)
    {
        Camera* camera = Looking(c.yaw);
        DrawSky(material, *camera);
        const std::vector<uint8_t> pixel = CentrePixel();
        // Alpha is printed but not compared. The margin of 2 steps in 255 allows for rounding: yaw
        // 270 must read close to (255, 255, 0).
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(kSkyFaceColors[c.face][channel] * 255.0f, float(pixel[size_t(channel)]), 2.0f)
                << "yaw " << c.yaw << " channel " << channel << " pixel " << int(pixel[0]) << " " << int(pixel[1]) << " " << int(pixel[2]) << " " << int(pixel[3]) << MesaPosted();
    }
}
