// Light-probe proxy volumes made in code, on a device double: the grid's resolution and sample
// positions, the manager's update with its textures, buffers and renderer records, the texels of a
// fill against the probe interpolation, and which volumes a light-probe change dirties.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Camera/RenderLoops/LightProbeParameters.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolume.h"
#include "Runtime/Camera/RenderLoops/PerDrawCaches.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureArrays.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // A renderer registered as MeshRenderer whose world bounds the test sets.
    class ProxyRendererDouble : public Renderer
    {
    public:
        // Created as a MeshRenderer and reporting that type from both the object and the class, so
        // lookups by type treat it as one. The tests write worldBounds directly and need no mesh.
        ProxyRendererDouble(MemLabelId label, ObjectCreationMode mode) : Renderer(kRendererTypeMeshRenderer, label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
    };

    // Registers the classes these tests create, with the renderer double standing in as the
    // implementation of MeshRenderer. The transform dispatchers are created ahead of the transform
    // classes.
    class ProxyVolumeTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideTextureClassImplementations();
            ProvideTextureArrayClassImplementations();
            ProvideRendererClassImplementation();
            ProvideEngineClassImplementation(ClassID::MeshRenderer, ConcreteClassImplementation<ProxyRendererDouble>());
        }
    };

    // Records the volume uploads: texture id, width and mip count.
    class ProxyVolumeDevice : public TestGfxDevice
    {
    public:
        explicit ProxyVolumeDevice(int kind) : TestGfxDevice(kind) {}
        void UploadTexture3D(TextureID texture, const uint8_t*, int, int width, int, int, int, int mipCount, uint32_t) override
        {
            uploads.push_back(std::to_string(texture.id) + " " + std::to_string(width) + " mips " + std::to_string(mipCount));
        }
        std::vector<std::string> uploads;
    };

    // The capability bit a format needs to count as usable for the volume textures. The tests set
    // and clear it to choose between the preferred and the fallback format.
    constexpr uint32_t kProxyTestRenderBit = 1u << kFormatRenderBit;

    // Coefficient i is base + 0.1 x i. The coefficients differ from each other as well as from
    // probe to probe, so a swapped coefficient shows up in the texel checks.
    SphericalHarmonicsL2 ProxyTestSH(float base)
    {
        SphericalHarmonicsL2 sh;
        for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
            sh.sh[i] = base + 0.1f * float(i);
        return sh;
    }

    // Four probes at the corners of a tetrahedron big enough for the volumes below, with distinct SH
    // and occlusion per probe, and one inner cell.
    struct ProxyTestProbes
    {
        LightProbeData data;
        dynamic_array<SphericalHarmonicsL2> baked;
        dynamic_array<SphericalHarmonicsL2> realtime;
        dynamic_array<LightProbeOcclusion> occlusion;

        // Baked SH start at 1 to 4 and realtime SH at 10 to 40, which keeps the two sources apart.
        // Occlusion is 0, 0.2, 0.4 and 0.6 on channel 1, and the other channels are mapped by no
        // probe.
        ProxyTestProbes()
        {
            const Vector3f positions[4] = {Vector3f(-10, -10, -10), Vector3f(90, -10, -10), Vector3f(-10, 90, -10), Vector3f(-10, -10, 90)};
            data.m_Positions.assign(positions, positions + 4);
            for (int i = 0; i < 4; ++i)
            {
                baked.push_back(ProxyTestSH(float(i + 1)));
                realtime.push_back(ProxyTestSH(float(10 * (i + 1))));
                LightProbeOcclusion o;
                o.m_ProbeOcclusionLightIndex[0] = 0;
                o.m_Occlusion[0] = 0.2f * float(i);
                o.m_OcclusionMaskChannel[0] = 1;
                occlusion.push_back(o);
            }
            // (P - probe 3) to the weights of probes 0, 1 and 2: w1 = (x + 10) / 100, w2 = (y + 10) / 100
            // and w0 = -(dx + dy + dz) / 100 for d = P - probe 3.
            Tetrahedron inner;
            const int32_t indices[4] = {0, 1, 2, 3};
            std::copy(indices, indices + 4, inner.indices);
            const float k = 1.0f / 100.0f;
            // At the origin d = (10, 10, -90), so w0 = 70 / 100 = 0.7, w1 = w2 = 0.1, and 0.1 is
            // left for probe 3.
            const float rows[3][3] = {{-k, -k, -k}, {k, 0, 0}, {0, k, 0}};
            for (int r = 0; r < 3; ++r)
                std::copy(rows[r], rows[r] + 3, inner.matrix.e[r]);
            data.m_Tetrahedralization.m_Tetrahedra.push_back(inner);
        }

        // The context points into this object and copies nothing, so the probes must outlive it.
        // Without realtime the pointer is null, which is how a context says it has no realtime
        // coefficients.
        ProbeContext Context(bool withRealtime) const
        {
            ProbeContext context;
            context.probes = &data;
            context.bakedCoefficients = &baked;
            context.occlusion = &occlusion;
            context.realtimeCoefficients = withRealtime ? &realtime : nullptr;
            return context;
        }
    };

    // Builds volumes, renderers and frames on a recording device. The device capabilities are
    // global, so they are saved when the fixture is constructed, before SetUp changes them, and
    // put back in TearDown.
    class LightProbeProxyVolumeTest : public ::testing::Test
    {
    protected:
        void SetUp() override { UseDevice(16); }
        void TearDown() override
        {
            // The volumes and their textures go first, while the device is still installed. The
            // global pointer is cleared next, and then the device itself is destroyed.
            m_Volumes.clear();
            SetGfxDeviceForTests(nullptr);
            m_Device.reset();
            GetGraphicsCaps() = m_SavedCaps;
        }

        void UseDevice(int kind)
        {
            // The assignment below destroys the previous device, so the global pointer must let go
            // of it first. This matters when a test switches devices partway through.
            SetGfxDeviceForTests(nullptr);
            m_Device = std::make_unique<ProxyVolumeDevice>(kind);
            SetGfxDeviceForTests(m_Device.get());
            GraphicsCaps& caps = GetGraphicsCaps();
            caps.features.has3DTextures = true;
            caps.features.npotSupport = 2;
            // Adds the render bit and keeps the format's other bits.
            caps.formatCaps[kProxyVolumeTexelFormat] |= kProxyTestRenderBit;
        }

        // Makes an active game object with a transform. The transform is reset before it is
        // attached, and position and scale are written after that, since a reset would discard
        // them.
        GameObject* NewGameObject(const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1))
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            static_cast<Transform*>(transform)->SetPosition(position);
            static_cast<Transform*>(transform)->SetLocalScale(scale);
            go->SetActive(true);
            return go;
        }

        // A renderer on the game object with the light-probe usage and world bounds.
        ProxyRendererDouble* AddRenderer(GameObject& go, uint32_t usage, const AABB& bounds)
        {
            ProxyRendererDouble* renderer = CreateObjectOfType<ProxyRendererDouble>();
            renderer->Reset();
            go.AddComponentInternal(renderer);
            BaseRendererData& data = renderer->GetRendererData();
            // The usage is a small field inside the flags: the old bits are masked out before the
            // new ones are shifted in. Usage 2 is the one that makes a renderer use a proxy volume
            // here.
            data.flags = (data.flags & ~kRendererLightProbeUsageMask) | (usage << kRendererLightProbeUsageShift);
            data.worldBounds = bounds;
            return renderer;
        }

        // A volume with a custom box of the size, on a game object at the position.
        LightProbeProxyVolume& NewVolume(const Vector3f& size, const Vector3f& position = Vector3f(0, 0, 0), const Vector3f& scale = Vector3f(1, 1, 1))
        {
            m_Volumes.push_back(std::make_unique<LightProbeProxyVolume>(NewGameObject(position, scale)));
            LightProbeProxyVolume& volume = *m_Volumes.back();
            volume.boundingBoxMode = kProxyVolumeBoxCustom;
            volume.customBoxSize = size;
            return volume;
        }

        // A frame in which every condition for filling holds, as long as the current device
        // supports volumes. Tests switch off single fields. It keeps the address of the lighting
        // context, which must live through the Update call.
        LightProbeProxyVolumeFrame Frame(const ProbeContext& lighting, bool realtime = false)
        {
            LightProbeProxyVolumeFrame frame;
            frame.hasLightProbes = true;
            frame.supported = LightProbeProxyVolumeManager::IsSupported();
            frame.tierEnablesProxyVolumes = true;
            frame.realtimeTexturesNeeded = realtime;
            frame.lighting = &lighting;
            return frame;
        }

        LightProbeProxyVolumeManager manager;
        std::unique_ptr<ProxyVolumeDevice> m_Device;
        std::vector<std::unique_ptr<LightProbeProxyVolume>> m_Volumes;
        GraphicsCaps m_SavedCaps = GetGraphicsCaps();
    };

    // A volume texture holds four blocks side by side along x, each rx texels wide: one for each
    // colour channel and one for occlusion. With rx = 3, cell x = 1 of block 2 is column 1 + 2 x 3
    // = 7. Each texel is four floats, hence the last factor.
    const float* ProxyTexel(const Texture3D& texture, int x, int y, int z, int texel, int rx)
    {
        const int width = texture.GetDataWidth();
        const size_t index = (size_t(z) * size_t(texture.GetDataHeight()) + size_t(y)) * size_t(width) + size_t(x + texel * rx);
        return reinterpret_cast<const float*>(texture.GetData()) + index * 4;
    }
}

VELTO_TEST_ENVIRONMENT(ProxyVolumeTestEnvironment);

// On each axis the cell count c is size x scale x density, with the density held between 0.01 and
// 1. It is then rounded to the nearer power of two and held between 1 and 32. For 12 units at 0.5,
// c is 6, as far from 4 as from 8, and the tie goes to 8.
TEST_F(LightProbeProxyVolumeTest, AutomaticResolutionTakesTheNearerPowerOfTwoTiesUpAtMost32)
{
    struct Case
    {
        const char* what;
        float size;
        float density;
        float scale;
        int expected;
    };
    const Case cases[] = {
        {"10 units at 0.5: c 5 is nearer 4 than 8", 10, 0.5f, 1, 4},
        {"12 units at 0.5: c 6 ties between 4 and 8, goes up", 12, 0.5f, 1, 8},
        {"the transform's scale counts: 5 units scaled 2", 5, 0.5f, 2, 4},
        {"density above 1 is 1: c 3 ties, goes up", 3, 5.0f, 1, 4},
        {"density below 0.01 is 0.01: c 1", 100, 0.0001f, 1, 1},
        {"a tiny box still has one cell", 0.1f, 1, 1, 1},
        {"c 64 is clamped to 32", 128, 0.5f, 1, 32},
        {"c 1000 is clamped to 32", 1000, 1, 1, 32},
        {"an enormous box is clamped to 32", 1e30f, 1, 1, 32},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LightProbeProxyVolume& volume = NewVolume(Vector3f(c.size, c.size, c.size), Vector3f(0, 0, 0), Vector3f(c.scale, c.scale, c.scale));
        volume.probeDensity = c.density;
        // The bounds come first, because the resolution is worked out from the box they set.
        volume.UpdateBounds();
        volume.UpdateResolution();
        // The boxes are cubes, so the first and last axis stand for all three.
        EXPECT_EQ(c.expected, volume.resolution[0]);
        EXPECT_EQ(c.expected, volume.resolution[2]);
    }
}

// The resolution is compared after clamping. 128 units at 0.5 give 64 and are stored as 32;
// comparing the raw 64 with the stored 32 would mark the volume dirty at each update and refill it
// without need.
TEST_F(LightProbeProxyVolumeTest, AClampedResolutionDoesNotDirtyAgainButAChangeDoesInAutomaticRefresh)
{
    LightProbeProxyVolume& volume = NewVolume(Vector3f(128, 128, 128));
    volume.probeDensity = 0.5f;
    volume.UpdateBounds();
    volume.UpdateResolution();
    ASSERT_EQ(32, volume.resolution[1]);
    volume.dirty = false;
    volume.UpdateBounds();
    volume.UpdateResolution();
    EXPECT_FALSE(volume.dirty) << "64 computed, 32 stored: the same again";

    volume.customBoxSize = Vector3f(10, 128, 128);
    volume.UpdateBounds();
    // Cleared after UpdateBounds, so the flag seen below can come only from UpdateResolution. The
    // x axis drops from 32 to 4, as 10 x 0.5 = 5 is nearer to 4.
    volume.dirty = false;
    volume.UpdateResolution();
    EXPECT_TRUE(volume.dirty);

    volume.refreshMode = kProxyVolumeRefreshViaScripting;
    volume.dirty = false;
    volume.customBoxSize = Vector3f(128, 128, 128);
    volume.UpdateBounds();
    volume.UpdateResolution();
    // The new resolution is stored even in scripted refresh, going from 4 back to 32; just the
    // dirty flag is held back.
    EXPECT_EQ(32, volume.resolution[0]);
    EXPECT_FALSE(volume.dirty) << "only marking refreshes a volume of scripted refresh";
}

// A custom count is clamped to 1 to 32 but not rounded to a power of two; the next tests use 3 and
// get three samples on that axis.
TEST_F(LightProbeProxyVolumeTest, CustomResolutionTakesZeroAndOneAsOneAndClampsTo32)
{
    LightProbeProxyVolume& volume = NewVolume(Vector3f(4, 4, 4));
    volume.resolutionMode = kProxyVolumeResolutionCustom;
    volume.customResolution[0] = 0;
    volume.customResolution[1] = 1;
    volume.customResolution[2] = 40;
    volume.UpdateBounds();
    volume.UpdateResolution();
    EXPECT_EQ(1, volume.resolution[0]);
    EXPECT_EQ(1, volume.resolution[1]);
    EXPECT_EQ(32, volume.resolution[2]);
}

// The box centre is the object's position plus the custom origin, (10, 1, 0), so y runs from 0 to
// 2 and z from -3 to 3. Corner probes divide the height into r - 1 steps with samples on both
// faces. A single cell has no step to divide by and takes the centre.
TEST_F(LightProbeProxyVolumeTest, SamplesSitAtTheCentreForOneCellAndOnTheBoxFacesForCornerProbes)
{
    // A 4 x 2 x 6 box centred 1 unit off its object's origin, object at (10, 0, 0).
    LightProbeProxyVolume& volume = NewVolume(Vector3f(4, 2, 6), Vector3f(10, 0, 0));
    volume.customBoxOrigin = Vector3f(0, 1, 0);
    volume.resolutionMode = kProxyVolumeResolutionCustom;
    const int resolution[3] = {1, 2, 3};
    std::copy(resolution, resolution + 3, volume.customResolution);
    volume.UpdateBounds();
    volume.UpdateResolution();

    dynamic_array<Vector3f> positions;
    volume.GetSamplePositions(positions);
    ASSERT_EQ(6u, positions.size());
    // x: one cell, at the centre; y: two corner probes on the faces 0 and 2; z: -3, 0, 3.
    const float expected[6][3] = {{10, 0, -3}, {10, 2, -3}, {10, 0, 0}, {10, 2, 0}, {10, 0, 3}, {10, 2, 3}};
    for (size_t i = 0; i < 6; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(expected[i][axis], positions[i][axis], 1e-5f) << "sample " << i << " axis " << axis;

    volume.probePositionMode = kProxyVolumeProbesCellCenter;
    volume.GetSamplePositions(positions);
    // Two cells over a height of 2 are 1 high each, so the first centre is at 0.5. On z three
    // cells are 2 deep each: -3 + 1 = -2.
    EXPECT_NEAR(0.5f, positions[0].y, 1e-5f) << "cell centres: a quarter of the height in";
    EXPECT_NEAR(-2.0f, positions[0].z, 1e-5f);
}

// Fills a 3 x 2 x 2 volume and computes each texel again from the same sample position with the
// public interpolation functions. The box spans x -2 to 6, y 1 to 5 and z -1 to 3, well inside the
// tetrahedron, so each sample has four real weights.
TEST_F(LightProbeProxyVolumeTest, TheFillWritesTheInterpolatedProbesIntoTheFourTexelsOfEveryCell)
{
    const ProxyTestProbes probes;
    struct Case
    {
        const char* what;
        bool preferredFormat;
    };
    const Case cases[] = {{"preferred format: (s3, s1, s2, s0 - s6)", true}, {"fallback format: rotated to (w, x, y, z)", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GraphicsCaps& caps = GetGraphicsCaps();
        if (!c.preferredFormat)
        {
            // Taking the render bit from the preferred format and giving it to the fallback makes
            // the manager choose the fallback for this case.
            caps.formatCaps[kProxyVolumeTexelFormat] &= ~kProxyTestRenderBit;
            caps.formatCaps[kProxyVolumeFallbackFormat] |= kProxyTestRenderBit;
        }
        LightProbeProxyVolumeManager volumes;
        LightProbeProxyVolume& volume = NewVolume(Vector3f(8, 4, 4), Vector3f(2, 3, 1));
        volume.resolutionMode = kProxyVolumeResolutionCustom;
        const int resolution[3] = {3, 2, 2};
        std::copy(resolution, resolution + 3, volume.customResolution);
        volumes.AddVolume(volume);
        const ProbeContext lighting = probes.Context(true);
        // One Update does the whole chain: bounds, resolution, textures, fill and records. The
        // dirty flag is cleared once the volume has been filled.
        volumes.Update(Frame(lighting));
        ASSERT_TRUE(volumes.IsEnabled());
        EXPECT_FALSE(volume.dirty);

        const Texture3D* texture = volume.GetCombinedTexture();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(std::string("LPPV_CombinedSHCoefficients"), texture->GetName());
        // Four blocks of 3 cells make a width of 12; height and depth are the plain cell counts.
        EXPECT_EQ(12, texture->GetDataWidth());
        EXPECT_EQ(2, texture->GetDataHeight());
        EXPECT_EQ(2, texture->GetDataDepth());
        EXPECT_EQ(kTexFormatARGBFloat, texture->GetTextureFormat());
        EXPECT_EQ(61, texture->GetHideFlags());
        EXPECT_EQ(1, texture->CountMipmaps());
        // The context has realtime coefficients, but the frame does not ask for realtime textures,
        // so none is made.
        EXPECT_EQ(nullptr, volume.GetRealtimeTexture());

        dynamic_array<Vector3f> positions;
        volume.GetSamplePositions(positions);
        // Counts along with the loops, which run in sample order, so positions[cell] belongs to
        // texel (x, y, z).
        size_t cell = 0;
        for (int z = 0; z < 2; ++z)
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x, ++cell)
                {
                    LightProbeSample sample;
                    ASSERT_TRUE(FindProbeInterpolation(lighting, positions[cell], -1, sample));
                    ASSERT_TRUE(sample.valid) << "every sample lies inside the one cell";
                    float sh[27];
                    InterpolateProbeSH(lighting, sample, kLightingClassAllProbes, sh);
                    const Vector4f occlusion = InterpolateProbeOcclusion(lighting, sample);
                    for (int channel = 0; channel < 4; ++channel)
                    {
                        // The 27 floats are nine for each colour channel, one channel after the
                        // other. Blocks 0 to 2 take their band from them, and block 3 keeps the
                        // occlusion set up above; for it s points past the array's channels and is
                        // not read.
                        const float* s = sh + channel * 9;
                        float want[4] = {occlusion.x, occlusion.y, occlusion.z, occlusion.w};
                        if (channel < 3)
                        {
                            const float band[4] = {s[3], s[1], s[2], s[0] - s[6]};
                            std::copy(band, band + 4, want);
                        }
                        // Rotating by three brings the last lane to the front: (x, y, z, w)
                        // becomes (w, x, y, z).
                        if (!c.preferredFormat)
                            std::rotate(want, want + 3, want + 4);
                        const float* got = ProxyTexel(*texture, x, y, z, channel, 3);
                        for (int k = 0; k < 4; ++k)
                            EXPECT_NEAR(want[k], got[k], 1e-4f) << "cell " << x << y << z << " texel " << channel << " lane " << k;
                    }
                }
        // The probes' SH differ per probe, so a wrong position or weight would show: the cells differ.
        EXPECT_NE(ProxyTexel(*texture, 0, 0, 0, 0, 3)[0], ProxyTexel(*texture, 2, 1, 1, 0, 3)[0]);

        const ProxyVolumeRecord record = volumes.GetRecords()[0];
        EXPECT_EQ(int32_t(texture->GetTextureID().id), record.textureA);
        // The parameter is the size of one texel along x, 1 / 12 for this width.
        EXPECT_FLOAT_EQ(1.0f / 12.0f, record.parameter);
        // Corner samples lie on the faces, but texel centres lie half a texel inside the texture.
        // On x three samples are 4 units apart over 8 units, so the texture has to span 3 x 4 =
        // 12, which turns the half extent 4 into 6.
        EXPECT_EQ(Vector3f(4 * 1.5f, 2 * 2.0f, 2 * 2.0f), record.extents) << "corner probes stretch the box by r / (r - 1)";
        EXPECT_EQ(1, record.flag);
        // The object stands at x = 2, so the world origin is at -2 in its space.
        EXPECT_NEAR(-2.0f, record.worldToObject.MultiplyPoint3(Vector3f(0, 0, 0)).x, 1e-5f);
        caps.formatCaps[kProxyVolumeTexelFormat] |= kProxyTestRenderBit;
    }
}

// A volume owns two sets of textures and fills the one not used last. The buffer index, the
// texture ids in the record and the upload count together show when a refill took place and where
// it went.
TEST_F(LightProbeProxyVolumeTest, RefillsAlternateBuffersAndRealtimeTexturesLiveOnlyWhileNeeded)
{
    const ProxyTestProbes probes;
    const ProbeContext lighting = probes.Context(true);
    LightProbeProxyVolume& volume = NewVolume(Vector3f(2, 2, 2));
    volume.resolutionMode = kProxyVolumeResolutionCustom;
    manager.AddVolume(volume);

    manager.Update(Frame(lighting, true));
    const Texture3D* realtime = volume.GetRealtimeTexture();
    ASSERT_NE(nullptr, realtime);
    EXPECT_EQ(std::string("LPPV_RealtimeSHCoefficients"), realtime->GetName());
    // The ids are copied now, because the texture is destroyed later in the test and its pointer
    // must not be used after that.
    const int32_t realtimeID = int32_t(realtime->GetTextureID().id);
    const int32_t realtimeObject = realtime->GetInstanceID();
    EXPECT_EQ(realtimeID, manager.GetRecords()[0].textureB);
    {
        // The realtime texels carry the realtime coefficients alone.
        float sh[27];
        LightProbeSample sample;
        dynamic_array<Vector3f> positions;
        volume.GetSamplePositions(positions);
        ASSERT_TRUE(FindProbeInterpolation(lighting, positions[0], -1, sample));
        InterpolateProbeSH(lighting, sample, kLightingClassRealtimeProbes, sh);
        // Lane 0 of the first block is coefficient 3 in the preferred format. The block index is
        // 0, so the block width passed here has no effect.
        EXPECT_NEAR(sh[3], ProxyTexel(*realtime, 0, 0, 0, 0, 4)[0], 1e-3f);
    }
    EXPECT_EQ(2u, m_Device->uploads.size()) << "combined and realtime, no mips";
    const int firstBuffer = volume.GetCurrentBuffer();
    const int32_t firstCombined = manager.GetRecords()[0].textureA;

    // Nothing changed: no refill.
    manager.Update(Frame(lighting, true));
    EXPECT_EQ(firstBuffer, volume.GetCurrentBuffer());
    EXPECT_EQ(2u, m_Device->uploads.size());

    // Realtime GI goes away: the refill drops the realtime textures and fills the other buffer.
    manager.Update(Frame(lighting, false));
    EXPECT_NE(firstBuffer, volume.GetCurrentBuffer());
    EXPECT_EQ(nullptr, volume.GetRealtimeTexture());
    EXPECT_EQ(nullptr, FindRegisteredObject(realtimeObject)) << "destroyed";
    const ProxyVolumeRecord record = manager.GetRecords()[0];
    EXPECT_EQ(MakeDefaultProxyVolumeRecord().textureB, record.textureB) << "the default 3D texture in place of the realtime one";
    EXPECT_NE(firstCombined, record.textureA) << "the other combined buffer";
    EXPECT_EQ(3u, m_Device->uploads.size());

    // Every-frame refresh refills without a change.
    volume.refreshMode = kProxyVolumeRefreshEveryFrame;
    manager.Update(Frame(lighting, false));
    // With two buffers, the second refill lands in the first one again.
    EXPECT_EQ(firstBuffer, volume.GetCurrentBuffer());
    EXPECT_EQ(4u, m_Device->uploads.size());
    manager.RemoveVolume(volume);
}

// Each pass withholds one of the three conditions. The volume stays dirty, so it is filled as soon
// as the condition holds again. Its record still exists, with default textures, and volumeIndex
// stays in step with the record list.
TEST_F(LightProbeProxyVolumeTest, WithoutProbesSupportOrTheTierSwitchNothingIsFilledButRecordsStillFollowTheVolumes)
{
    const ProxyTestProbes probes;
    const ProbeContext lighting = probes.Context(false);
    LightProbeProxyVolume& volume = NewVolume(Vector3f(2, 2, 2));
    manager.AddVolume(volume);
    for (int missing = 0; missing < 3; ++missing)
    {
        SCOPED_TRACE(missing);
        LightProbeProxyVolumeFrame frame = Frame(lighting);
        (missing == 0 ? frame.hasLightProbes : missing == 1 ? frame.supported : frame.tierEnablesProxyVolumes) = false;
        manager.Update(frame);
        EXPECT_FALSE(manager.IsEnabled());
        EXPECT_EQ(nullptr, volume.GetCombinedTexture());
        EXPECT_TRUE(volume.dirty);
        ASSERT_EQ(1u, manager.GetRecords().size());
        EXPECT_EQ(MakeDefaultProxyVolumeRecord().textureA, manager.GetRecords()[0].textureA);
        EXPECT_EQ(0, volume.volumeIndex);
    }
    manager.RemoveVolume(volume);
    // Removal drops the record at once, without waiting for the next Update.
    EXPECT_TRUE(manager.GetRecords().empty());
}

// Each case starts from a new device and then overwrites the capabilities it is about. The ES and
// null kinds get every capability and must still be refused, which shows that the device kind is
// checked in its own right.
TEST_F(LightProbeProxyVolumeTest, SupportNeedsANonESDeviceKindVolumeTexturesAndAFloatFormat)
{
    struct Case
    {
        const char* what;
        int kind;
        bool volumes;
        bool preferred;
        bool fallback;
        bool supported;
    };
    const Case cases[] = {
        {"metal", 16, true, true, false, true},
        {"core GL", 17, true, true, false, true},
        {"fallback format alone", 16, true, false, true, true},
        {"ES 2", 8, true, true, true, false},
        {"ES 3", 11, true, true, true, false},
        {"null device", 4, true, true, true, false},
        {"no volume textures", 16, false, true, true, false},
        {"neither format", 16, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UseDevice(c.kind);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.features.has3DTextures = c.volumes;
        // Assigned rather than added, to drop the render bit that UseDevice has just set.
        caps.formatCaps[kProxyVolumeTexelFormat] = c.preferred ? kProxyTestRenderBit : 0;
        caps.formatCaps[kProxyVolumeFallbackFormat] = c.fallback ? kProxyTestRenderBit : 0;
        EXPECT_EQ(c.supported, LightProbeProxyVolumeManager::IsSupported());
    }
}

// The callback works on the global manager, so the volumes go there and not into the fixture's
// manager. A volume of every-frame refresh is refilled anyway, and one of scripted refresh waits
// to be marked, so a probe change flags neither.
TEST_F(LightProbeProxyVolumeTest, ALightProbeChangeDirtiesOnlyVolumesOfAutomaticRefresh)
{
    const int modes[3] = {kProxyVolumeRefreshAutomatic, kProxyVolumeRefreshEveryFrame, kProxyVolumeRefreshViaScripting};
    LightProbeProxyVolumeManager& global = GetLightProbeProxyVolumeManager();
    std::vector<LightProbeProxyVolume*> volumes;
    for (int mode : modes)
    {
        LightProbeProxyVolume& volume = NewVolume(Vector3f(1, 1, 1));
        volume.refreshMode = mode;
        // A volume that was never filled starts dirty, so the flag is cleared to make the
        // callback's effect visible.
        volume.dirty = false;
        global.AddVolume(volume);
        volumes.push_back(&volume);
    }
    ConnectLightProbeProxyVolumesToProbeChanges();
    ConnectLightProbeProxyVolumesToProbeChanges();  // twice: still one entry
    GetGlobalCallbacks().lightProbesChanged.Invoke();
    EXPECT_TRUE(volumes[0]->dirty);
    EXPECT_FALSE(volumes[1]->dirty);
    EXPECT_FALSE(volumes[2]->dirty);

    // One disconnect follows two connects. Had the second connect added another entry, it would
    // still be there and would dirty the volume below.
    DisconnectLightProbeProxyVolumesFromProbeChanges();
    volumes[0]->dirty = false;
    GetGlobalCallbacks().lightProbesChanged.Invoke();
    EXPECT_FALSE(volumes[0]->dirty) << "unregistered";
    // Destroys the volumes, so the plain pointers in the local list are dangling from here on.
    m_Volumes.clear();
    EXPECT_TRUE(global.GetVolumes().empty()) << "a destroyed volume leaves the manager";
}

// The first half checks how the box modes gather renderer bounds, the second how a renderer finds
// its volume. Renderers that must not count lie 50 units away, so including one would shift the
// box centre clearly.
TEST_F(LightProbeProxyVolumeTest, AutomaticBoxesCoverTheActiveProxyRenderersAndRenderersFindTheirVolume)
{
    // The volume's object at (1, 0, 0) with a proxy renderer, a child with a renderer of another
    // usage and a flat proxy renderer that does not count, and an inactive child.
    GameObject* root = NewGameObject(Vector3f(1, 0, 0));
    GameObject* child = NewGameObject(Vector3f(0, 0, 0));
    GameObject* inactive = NewGameObject(Vector3f(0, 0, 0));
    for (GameObject* go : {child, inactive})
        ASSERT_TRUE(SetParent(*go->QueryComponent<Transform>(), root->QueryComponent<Transform>(), 0));
    ProxyRendererDouble* user = AddRenderer(*root, 2, AABB(Vector3f(5, 0, 0), Vector3f(1, 2, 3)));
    AddRenderer(*child, 1, AABB(Vector3f(50, 0, 0), Vector3f(1, 1, 1)));
    // The right usage but zero extents: a renderer without any size must not pull the box towards
    // it.
    AddRenderer(*child, 2, AABB(Vector3f(-50, 0, 0), Vector3f(0, 0, 0)));
    AddRenderer(*inactive, 2, AABB(Vector3f(0, 50, 0), Vector3f(1, 1, 1)));
    // Switched off after its renderer was attached. The volume's search through the children must
    // skip inactive objects.
    inactive->SetActive(false);

    // Built directly and not through NewVolume, which would set custom box mode and a size.
    m_Volumes.push_back(std::make_unique<LightProbeProxyVolume>(root));
    LightProbeProxyVolume& volume = *m_Volumes.back();
    struct Case
    {
        const char* what;
        int mode;
        Vector3f center;
    };
    const Case cases[] = {
        {"automatic world: the renderer's box as it stands", kProxyVolumeBoxAutomaticWorld, Vector3f(5, 0, 0)},
        {"automatic local: in the object's space", kProxyVolumeBoxAutomaticLocal, Vector3f(4, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        volume.boundingBoxMode = c.mode;
        volume.UpdateBounds();
        // World mode keeps the renderer's centre 5. Local mode subtracts the object's position, 5
        // - 1 = 4. The object has no rotation or scale, so the extents agree in both modes.
        EXPECT_EQ(c.center, volume.localBounds.m_Center);
        EXPECT_EQ(Vector3f(1, 2, 3), volume.localBounds.m_Extent);
        EXPECT_EQ(Vector3f(5, 0, 0), volume.worldBounds.m_Center);
    }
    // A custom box without a size takes the renderers' box in the object's space once.
    volume.boundingBoxMode = kProxyVolumeBoxCustom;
    volume.UpdateBounds();
    // The custom size is a full size, twice the extents (1, 2, 3).
    EXPECT_EQ(Vector3f(2, 4, 6), volume.customBoxSize);
    EXPECT_EQ(Vector3f(4, 0, 0), volume.customBoxOrigin);
    // In custom mode the local box is centred on zero and the origin is kept apart, so the world
    // centre is the object's 1 plus the origin's 4.
    EXPECT_EQ(Vector3f(0, 0, 0), volume.localBounds.m_Center);
    EXPECT_EQ(Vector3f(5, 0, 0), volume.worldBounds.m_Center);

    // Renderers: the volume on their own object, else on their override object.
    GameObject* other = NewGameObject(Vector3f(0, 0, 0));
    ProxyRendererDouble* own = AddRenderer(*other, 2, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    m_Volumes.push_back(std::make_unique<LightProbeProxyVolume>(other));
    const ProxyTestProbes probes;
    const ProbeContext lighting = probes.Context(false);
    // Indices follow the order of adding: root's volume is 0 and the other object's is 1.
    manager.AddVolume(volume);
    manager.AddVolume(*m_Volumes.back());
    // The lookups below need this Update, which enables the manager and gives the volumes their
    // indices.
    manager.Update(Frame(lighting));
    ASSERT_TRUE(manager.IsEnabled());
    EXPECT_EQ(0, manager.GetRendererVolumeIndex(*user));
    EXPECT_EQ(1, manager.GetRendererVolumeIndex(*own));
    ProxyRendererDouble* stranger = AddRenderer(*NewGameObject(Vector3f(0, 0, 0)), 2, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    EXPECT_EQ(-1, manager.GetRendererVolumeIndex(*stranger)) << "no volume on its object, no override";
    // The override is the instance ID of a game object, and the volume is looked up on that
    // object.
    stranger->SetLightProbeVolumeOverride(other->GetInstanceID());
    EXPECT_EQ(1, manager.GetRendererVolumeIndex(*stranger));
    own->SetLightProbeVolumeOverride(root->GetInstanceID());
    EXPECT_EQ(1, manager.GetRendererVolumeIndex(*own)) << "its own object's volume comes first";
    own->GetRendererData().flags &= ~kRendererLightProbeUsageMask;
    EXPECT_EQ(-1, manager.GetRendererVolumeIndex(*own)) << "not a proxy-volume user";
    // Root's renderer still has its volume and usage, but a disabled manager gives -1 to each
    // renderer, so none is drawn with a volume that was not refreshed.
    manager.UpdateEnabled(false, false, false);
    EXPECT_EQ(-1, manager.GetRendererVolumeIndex(*user)) << "disabled";
    manager.RemoveVolume(volume);
    manager.RemoveVolume(*m_Volumes.back());
}

// Runs the same fill twice, first without a job system and then with one. A cell's result depends
// only on its own position, so the floats must agree exactly and no tolerance is used.
TEST_F(LightProbeProxyVolumeTest, AFillOnWorkerJobsWritesWhatTheSerialFillWrites)
{
    const ProxyTestProbes probes;
    const ProbeContext lighting = probes.Context(true);
    LightProbeProxyVolume& volume = NewVolume(Vector3f(8, 4, 4));
    volume.resolutionMode = kProxyVolumeResolutionCustom;
    const int resolution[3] = {8, 4, 5};  // 160 cells: three jobs, the last one partial
    std::copy(resolution, resolution + 3, volume.customResolution);
    // No manager runs here, so the test does the steps itself, in the order they depend on each
    // other: bounds, resolution, textures of that size, then the fill.
    volume.UpdateBounds();
    volume.UpdateResolution();
    ASSERT_TRUE(volume.CreateTextures(true));
    // Copies the texels out, so the first result survives whatever the second fill writes.
    auto fill = [&] {
        volume.FillTextures(lighting, false);
        std::vector<float> texels;
        for (const Texture3D* texture : {volume.GetCombinedTexture(), volume.GetRealtimeTexture()})
        {
            const float* data = reinterpret_cast<const float*>(texture->GetData());
            // Width x height x depth texels of four floats each.
            texels.insert(texels.end(), data, data + size_t(texture->GetDataWidth()) * texture->GetDataHeight() * texture->GetDataDepth() * 4);
        }
        return texels;
    };
    const std::vector<float> serial = fill();
    // Created between the two fills and destroyed before the comparison, so the first fill has no
    // workers to use.
    CreateJobSystem();
    const std::vector<float> threaded = fill();
    DestroyJobSystem();
    ASSERT_EQ(serial.size(), threaded.size());
    EXPECT_TRUE(serial == threaded);
    // A new texture's bytes are 0xCD: none may be left.
    float untouched;
    // These bytes form an ordinary finite float, so a plain == finds them; a NaN pattern would
    // never compare equal. Checking the serial result is enough, as the threaded one has just been
    // shown to be the same.
    std::memset(&untouched, 0xCD, sizeof(untouched));
    EXPECT_EQ(serial.end(), std::find(serial.begin(), serial.end(), untouched)) << "every texel written";
}
