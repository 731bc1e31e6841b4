// The GI meta pass on the OpenGL ES device over a real Mesa context, drawing with the content's lit
// shader and its built-in "Standard": which sub-meshes each material slot draws (statically batched
// renderers, null slots through the fallback), which materials the emission pass skips, what the
// cleared emission target leaves, the halved albedo's size, and the realtime GI room's albedo.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "Platform/EGL/Tests/GLESMesaTestSupport.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersLayer.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/FloatToHalf.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/Material/MaterialsLayer.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderAssetLayer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/ContentBuilder/ContentBuilder.h"
#include "Testing/ContentBuilder/GIMetaShaderWriter.h"
#include "Testing/ContentBuilder/ShadowSampleWriter.h"
#include "Testing/ContentBuilder/SkySampleWriter.h"
#include "Testing/GIWriter/GIPrecompute.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class GIMetaMesaEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { contentbuilder::ProvideBundleClassImplementations(); }
        void AfterEngineClasses() override { contentbuilder::InstallBundleLayerServices(); }
    };

    typedef std::array<uint8_t, 4> MetaMesaRGBA;

    class GIMetaMesaTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            device = StartMesaDevice();
            if (device == nullptr)
                GTEST_SKIP() << "no headless OpenGL ES 3 context";
            InstallShaderAssetLayer();
            InstallMaterialsLayer();
            InstallMeshRenderersLayer();
            if (GetGlobalPassContext() == nullptr)
                CreateGlobalPassContext();
            if (GetRenderBufferManager() == nullptr)
                CreateRenderBufferManager();
            mapper = CreateObjectOfType<ScriptMapper>();
            SetManagerInSlot(kScriptMapperSlot, mapper);
            Shader* standard = contentbuilder::CreateShaderObject(contentbuilder::MakeStandardShaderDescription());
            ASSERT_NE(nullptr, standard);
            mapper->AddShader(standard, core::string("Standard"));
            Material::ForgetDefaults();
            lit = contentbuilder::CreateShaderObject(contentbuilder::MakeShadowLitShaderDescription());
            ASSERT_NE(nullptr, lit);
            color.Init("_Color");
            emission.Init("_EmissionColor");
        }

        void TearDown() override
        {
            // The meshes' device buffers, the sky's meshes and the pooled targets go while the device
            // is still there: each test starts a device of its own.
            for (Mesh* mesh : meshes)
                DeleteEngineObject(mesh);
            CleanupSkyboxBuffers();
            if (RenderBufferManager* pool = GetRenderBufferManager())
                pool->Cleanup();
            Material::ForgetDefaults();
            SetManagerInSlot(kScriptMapperSlot, nullptr);
        }

        // Quads side by side in the second UV set: sub-mesh k spans x from k / count to (k + 1) / count.
        Mesh* StripMesh(int count)
        {
            Mesh* mesh = CreateObjectOfType<Mesh>();
            meshes.push_back(mesh);
            mesh->ResizeVertices(uint32_t(4 * count), (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1));
            VertexData& data = mesh->GetWritableSharedData().m_VertexData;
            std::vector<uint16_t> indices;
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < count; ++k)
            {
                for (int c = 0; c < 4; ++c)
                {
                    const uint32_t vertex = uint32_t(k * 4 + c);
                    const float uv[2] = {(float(k) + corners[c][0]) / float(count), corners[c][1]};
                    const float position[3] = {uv[0], uv[1], 0.0f};
                    std::memcpy(data.GetChannelPointer(kShaderChannelVertex, vertex), position, sizeof(position));
                    std::memcpy(data.GetChannelPointer(kShaderChannelTexCoord1, vertex), uv, sizeof(uv));
                }
                for (int i : {0, 1, 2, 0, 2, 3})
                    indices.push_back(uint16_t(k * 4 + i));
            }
            SharedMeshData& shared = mesh->GetWritableSharedData();
            shared.m_IndexFormat = kIndexFormat16;
            shared.m_IndexBuffer.resize_uninitialized(indices.size() * sizeof(uint16_t));
            std::memcpy(shared.m_IndexBuffer.data(), indices.data(), indices.size() * sizeof(uint16_t));
            shared.m_SubMeshes.resize_initialized(size_t(count));
            for (int k = 0; k < count; ++k)
            {
                shared.m_SubMeshes[size_t(k)].firstByte = uint32_t(k * 12);
                shared.m_SubMeshes[size_t(k)].indexCount = 6;
                mesh->RecalculateSubMeshVertexRange(size_t(k));
            }
            mesh->RecalculateBounds();
            mesh->SetIsReadable(true);
            return mesh;
        }

        Material* LitMaterial(const Vector4f& albedo, const Vector4f& emissive = Vector4f(0, 0, 0, 1), uint32_t lightmapFlags = 4)
        {
            Material* material = Material::CreateMaterial(lit, 0);
            material->SetColorFromScript(color.index, albedo);
            material->SetColorFromScript(emission.index, emissive);
            material->SetLightmapFlags(lightmapFlags);
            return material;
        }

        MeshRenderer* Renderer(Mesh& mesh, const std::vector<Material*>& materials)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            Transform* transform = CreateObjectOfType<Transform>();
            transform->Reset();
            go->AddComponentInternal(transform);
            MeshRenderer* renderer = CreateObjectOfType<MeshRenderer>();
            renderer->Reset();
            renderer->ResetWithContext();
            renderer->SetMaterialCount(int(materials.size()));
            for (size_t i = 0; i < materials.size(); ++i)
                renderer->SetMaterial(int(i), materials[i] != nullptr ? materials[i]->GetInstanceID() : 0);
            renderer->SetSharedMeshID(mesh.GetInstanceID());
            go->AddComponentInternal(renderer);
            return renderer;
        }

        static MetaPassEntry Entry(const Object& renderer, const Vector4f& scaleOffset = Vector4f(1, 1, 0, 0))
        {
            MetaPassEntry entry;
            entry.instanceID = renderer.GetInstanceID();
            const float values[4] = {scaleOffset.x, scaleOffset.y, scaleOffset.z, scaleOffset.w};
            std::memcpy(entry.atlasScaleOffset, values, sizeof(values));
            return entry;
        }

        // The unfinished albedo (no dilation, no halving) and the draws it took.
        std::vector<uint8_t> Albedo(int width, int height, const std::vector<MetaPassEntry>& entries, int* draws = nullptr)
        {
            std::vector<uint8_t> bytes(size_t(width) * height * 4, 0xEE);
            device->BeginFrame();
            const int before = device->GetFrameStats().drawCalls;
            EXPECT_TRUE(RenderAlbedo(width, height, entries.data(), entries.size(), bytes.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
            if (draws != nullptr)
                *draws = device->GetFrameStats().drawCalls - before;
            device->EndFrame();
            return bytes;
        }

        static MetaMesaRGBA At(const std::vector<uint8_t>& bytes, int width, int x, int y)
        {
            const uint8_t* t = bytes.data() + (size_t(y) * width + x) * 4;
            return {t[0], t[1], t[2], t[3]};
        }

        GfxDevice* device = nullptr;
        std::vector<Mesh*> meshes;
        ScriptMapper* mapper = nullptr;
        Shader* lit = nullptr;
        FastPropertyName color, emission;
    };

    // The meta pass caps albedo at 0.97.
    const uint8_t kMetaMesaFull = uint8_t(0.97f * 255.0f);

    void ExpectColour(const MetaMesaRGBA& texel, const MetaMesaRGBA& expected, const char* what)
    {
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int(texel[size_t(c)]), int(expected[size_t(c)]), 2) << what << " channel " << c;
    }
    // The cases run one after the other on the one device the test starts.
    class GIMetaMesaCases : public GIMetaMesaTest
    {
    protected:
        void EverySlotOfAStaticallyBatchedRendererDrawsItsOneSubMesh();
        void ANullSlotDrawsWithTheFallbacksMetaPass();
        void TheEmissionPassDrawsOnlyMaterialsWithTheAskedEmissionAndLeavesTheRestAtAlphaOne();
        void TheFinishedAlbedoIsDilatedAndHalvedToItsOwnSize();
        void TheRoomsAlbedoIsRedOnTheWallsTexelsAndWhiteOnTheFloors();
        void ASixPassSkyIsCapturedWithEachFacesPass();
    };
}

VELTO_TEST_ENVIRONMENT(GIMetaMesaEnvironment);

void GIMetaMesaCases::EverySlotOfAStaticallyBatchedRendererDrawsItsOneSubMesh()
{
    // Six sub-meshes; the renderer's part of the batch is sub-mesh 5 alone, and it has three slots.
    Mesh* strip = StripMesh(6);
    MeshRenderer* batched =
        Renderer(*strip, {LitMaterial(Vector4f(1, 0, 0, 1)), LitMaterial(Vector4f(0, 1, 0, 1)), LitMaterial(Vector4f(0, 0, 1, 1))});
    batched->SetStaticBatchInfo(5, 1);
    int draws = 0;
    const std::vector<uint8_t> albedo = Albedo(12, 2, {Entry(*batched)}, &draws);
    // Three slots, each drawn solid and then as wireframe.
    EXPECT_EQ(draws, 6);
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 2; ++y)
            if (x < 10)
                EXPECT_EQ(At(albedo, 12, x, y)[3], 0) << x << ", " << y << ": sub-mesh " << x / 2 << " is not the renderer's";
            else
                ExpectColour(At(albedo, 12, x, y), {0, 0, kMetaMesaFull, 255}, "sub-mesh 5, last drawn by the third slot");
}

void GIMetaMesaCases::ANullSlotDrawsWithTheFallbacksMetaPass()
{
    // Slot 0 red, slot 1 empty: the built-in "Standard" draws sub-mesh 1 in its white.
    Mesh* strip = StripMesh(2);
    MeshRenderer* renderer = Renderer(*strip, {LitMaterial(Vector4f(1, 0, 0, 1)), nullptr});
    int draws = 0;
    const std::vector<uint8_t> albedo = Albedo(4, 2, {Entry(*renderer)}, &draws);
    EXPECT_EQ(draws, 4);
    ExpectColour(At(albedo, 4, 0, 0), {kMetaMesaFull, 0, 0, 255}, "slot 0");
    ExpectColour(At(albedo, 4, 3, 1), {kMetaMesaFull, kMetaMesaFull, kMetaMesaFull, 255}, "the fallback");

    // Entries of other objects or of nothing draw nothing.
    MetaPassEntry stray = Entry(*strip);
    const std::vector<uint8_t> none = Albedo(4, 2, {stray, MetaPassEntry()}, &draws);
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(none, std::vector<uint8_t>(4 * 2 * 4, 0));
}

void GIMetaMesaCases::TheEmissionPassDrawsOnlyMaterialsWithTheAskedEmissionAndLeavesTheRestAtAlphaOne()
{
    // Sub-mesh 0 with lightmap flags 5 (realtime, but bit 2 set), sub-mesh 1 with flags 1.
    Mesh* strip = StripMesh(2);
    MeshRenderer* skipped = Renderer(*strip, {LitMaterial(Vector4f(1, 1, 1, 1), Vector4f(1, 0, 0, 1), 5)});
    skipped->SetStaticBatchInfo(0, 1);
    MeshRenderer* drawn = Renderer(*strip, {LitMaterial(Vector4f(1, 1, 1, 1), Vector4f(0, 2, 0, 1), 1)});
    drawn->SetStaticBatchInfo(1, 1);
    const std::vector<MetaPassEntry> entries = {Entry(*skipped), Entry(*drawn)};
    std::vector<uint16_t> halves(4 * 2 * 4, 0xEEEE);
    device->BeginFrame();
    ASSERT_TRUE(RenderEmission(4, 2, entries.data(), entries.size(), reinterpret_cast<uint8_t*>(halves.data()), 0, 0, kMetaPassRealtimeEmission,
                               false, nullptr));
    device->EndFrame();
    auto texel = [&](int x, int y) {
        std::array<float, 4> out;
        for (int c = 0; c < 4; ++c)
            out[size_t(c)] = HalfToFloat(halves[(size_t(y) * 4 + x) * 4 + c]);
        return out;
    };
    // Skipped, and never covered: the cleared (0, 0, 0, 1). Drawn: its emission, above 1 as it is.
    EXPECT_EQ(texel(0, 0), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(texel(1, 1), (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(texel(2, 0), (std::array<float, 4>{0, 2, 0, 1}));
    EXPECT_EQ(texel(3, 1), (std::array<float, 4>{0, 2, 0, 1}));
}

void GIMetaMesaCases::TheFinishedAlbedoIsDilatedAndHalvedToItsOwnSize()
{
    // 256 x 128 with one halving writes exactly 128 x 64 texels.
    Mesh* strip = StripMesh(1);
    MeshRenderer* renderer = Renderer(*strip, {LitMaterial(Vector4f(0, 1, 0, 1))});
    const MetaPassEntry entry = Entry(*renderer, Vector4f(0.5f, 1, 0, 0));  // the left half
    const size_t written = 128 * 64 * 4;
    std::vector<uint8_t> bytes(written + 256, 0xEE);
    ASSERT_TRUE(RenderAlbedo(256, 128, &entry, 1, bytes.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    for (size_t i = written; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], 0xEE) << "byte " << i;
    ExpectColour(At(bytes, 128, 10, 30), {0, kMetaMesaFull, 0, 255}, "inside");
    // Dilation fills one column past the edge at the rendered size, which halving then averages
    // with an uncovered one.
    ExpectColour(At(bytes, 128, 64, 30), {0, kMetaMesaFull / 2, 0, 127}, "dilated one texel past the edge, then halved");
    EXPECT_EQ(At(bytes, 128, 100, 30)[3], 0);
}

void GIMetaMesaCases::TheRoomsAlbedoIsRedOnTheWallsTexelsAndWhiteOnTheFloors()
{
    // The realtime GI sample's room: its floor (white) and wall (red) quads placed in the system's
    // atlas by the precompute's scale-offsets, rendered at twice the system's 64 x 64 and halved.
    const giwriter::PrecomputeSystem room = giwriter::RoomSystem(Hash128(1, 2), Hash128(3, 4));
    ASSERT_EQ(room.placements.size(), 2u);
    Mesh* quad = StripMesh(1);
    MeshRenderer* floor = Renderer(*quad, {LitMaterial(Vector4f(1, 1, 1, 1))});
    MeshRenderer* wall = Renderer(*quad, {LitMaterial(Vector4f(1, 0, 0, 1))});
    std::vector<MetaPassEntry> entries;
    for (size_t i = 0; i < 2; ++i)
    {
        const std::array<float, 4>& st = room.placements[i].scaleOffset;
        entries.push_back(Entry(i == 0 ? *floor : *wall, Vector4f(st[0], st[1], st[2], st[3])));
    }
    const int size = room.rect.width;
    std::vector<uint8_t> albedo(size_t(size) * size * 4, 0xEE);
    ASSERT_TRUE(RenderAlbedo(2 * size, 2 * size, entries.data(), entries.size(), albedo.data(), 1, 1, kMetaPassAlbedo, true, nullptr));
    for (size_t i = 0; i < 2; ++i)
    {
        const std::array<float, 4>& st = room.placements[i].scaleOffset;
        // The centre texel of the placement's rectangle.
        const int x = int((st[2] + st[0] * 0.5f) * size), y = int((st[3] + st[1] * 0.5f) * size);
        const MetaMesaRGBA texel = At(albedo, size, x, y);
        if (i == 0)
            ExpectColour(texel, {kMetaMesaFull, kMetaMesaFull, kMetaMesaFull, 255}, "floor");
        else
            ExpectColour(texel, {kMetaMesaFull, 0, 0, 255}, "wall");
    }
}

void GIMetaMesaCases::ASixPassSkyIsCapturedWithEachFacesPass()
{
    // The sky sample's six-sided sky draws box face i in its own colour with pass i; the environment
    // cube looks at each face through the pass that draws it (pass 2 for +X, pass 1 for -Z).
    Shader* skyShader = contentbuilder::CreateShaderObject(contentbuilder::MakeSixSidedSkyShaderDescription());
    ASSERT_NE(nullptr, skyShader);
    Material* sky = Material::CreateMaterial(skyShader, 0);
    ASSERT_EQ(6, sky->GetPassCount());
    RenderSettings* settings = CreateObjectOfType<RenderSettings>();
    settings->Reset();
    settings->m_AmbientMode = kAmbientSkybox;
    settings->m_SkyboxMaterial = sky->GetInstanceID();
    settings->m_AmbientIntensity = 1.0f;
    settings->m_Sun = 0;
    SetManagerInSlot(kRenderSettingsSlot, settings);
    const int resolution = 8;
    std::vector<float> cube(size_t(resolution) * resolution * 24, -1.0f);
    EXPECT_TRUE(CaptureEnvironment(resolution, cube.data()));
    SetManagerInSlot(kRenderSettingsSlot, nullptr);
    const int kPassOfFace[6] = {2, 3, 4, 5, 0, 1};
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* colour = contentbuilder::kSkyFaceColours[kPassOfFace[face]];
        // The centre texel of the face: the sky's byte colour, made linear when the rendering is in
        // gamma space (a linear rendering's values are linear already).
        const float* texel = cube.data() + (size_t(face) * resolution * resolution + size_t(resolution / 2) * resolution + resolution / 2) * 4;
        const bool gamma = GetActiveColorSpace() == kGammaColorSpace;
        for (int c = 0; c < 3; ++c)
        {
            const float value = colour[c] / 255.0f;
            EXPECT_NEAR(texel[c], gamma ? GammaToLinearSpaceValue(value) : value, 0.02f) << "face " << face << " channel " << c;
        }
        EXPECT_EQ(1.0f, texel[3]) << "face " << face;
    }
    DeleteEngineObject(settings);
}

TEST_F(GIMetaMesaCases, SlotsFallbacksEmissionFlagsHalvingAndTheRoom)
{
    {
        SCOPED_TRACE("EverySlotOfAStaticallyBatchedRendererDrawsItsOneSubMesh");
        EverySlotOfAStaticallyBatchedRendererDrawsItsOneSubMesh();
    }
    {
        SCOPED_TRACE("ANullSlotDrawsWithTheFallbacksMetaPass");
        ANullSlotDrawsWithTheFallbacksMetaPass();
    }
    {
        SCOPED_TRACE("TheEmissionPassDrawsOnlyMaterialsWithTheAskedEmissionAndLeavesTheRestAtAlphaOne");
        TheEmissionPassDrawsOnlyMaterialsWithTheAskedEmissionAndLeavesTheRestAtAlphaOne();
    }
    {
        SCOPED_TRACE("TheFinishedAlbedoIsDilatedAndHalvedToItsOwnSize");
        TheFinishedAlbedoIsDilatedAndHalvedToItsOwnSize();
    }
    {
        SCOPED_TRACE("TheRoomsAlbedoIsRedOnTheWallsTexelsAndWhiteOnTheFloors");
        TheRoomsAlbedoIsRedOnTheWallsTexelsAndWhiteOnTheFloors();
    }
    {
        SCOPED_TRACE("ASixPassSkyIsCapturedWithEachFacesPass");
        ASixPassSkyIsCapturedWithEachFacesPass();
    }
}
