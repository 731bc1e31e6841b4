// The node tests and in-place filters of scene and shadow-caster culling.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Camera/Tests/CullingTestSupport.h"

namespace
{
    // Runs one filter over 0..n-1 and answers the survivors.
    template<class Filter>
    std::vector<int> Survivors(int n, Filter filter)
    {
        // The spare element gives the list real storage to point at even when n is 0.
        std::vector<int32_t> items(size_t(n) + 1);
        IndexList list;
        list.items = items.data();
        list.reserved = n;
        for (int i = 0; i < n; ++i)
            list.items[list.size++] = i;
        // The filter compacts the list in place and lowers its size, so only the first size
        // entries are read back; what lies behind them is stale.
        filter(list);
        return std::vector<int>(list.items, list.items + list.size);
    }

    // Runs the camera's three steps on one list: the range pass writes the indexes of nodes that
    // pass the node test, then the frustum and layer-distance filters shrink it. Survivors keep
    // their ascending order, which the expected vectors rely on.
    std::vector<int> CameraCull(const CullingSceneFixture& scene, const SceneCullingParameters& p)
    {
        std::vector<int32_t> items(scene.nodes.size() + 1);
        IndexList list;
        list.items = items.data();
        list.reserved = int32_t(scene.nodes.size());
        CullSceneNodeRange(p, scene.nodes.data(), 0, int(scene.nodes.size()), list);
        FrustumCullIndexList(p, scene.bounds.data(), list);
        LayerDistanceCullIndexList(p, scene.nodes.data(), scene.bounds.data(), list);
        return std::vector<int>(list.items, list.items + list.size);
    }
}

TEST(SceneCullingTest, TheBasicTestChecksLayerSceneRendererRemovalAndLOD)
{
    // One mask per LOD group, indexed by the group number in the node's low flag bits. A node
    // passes when its lodByte shares a bit with its group's mask: 0x06 has bits 1 and 2, so 0x04
    // passes and 0x01 does not. Group 0 is let through without that test.
    const uint8_t lodMasks[4] = {0, 0x01, 0x06, 0x00};
    // The count of 4 bounds the lookup, so group 7 is culled even though its lodByte has every bit
    // set.
    LODMaskSet lod{lodMasks, 4};
    struct Case
    {
        const char* name;
        int layer;
        uint32_t cullingMask;
        uint64_t nodeScene;
        uint32_t flags;
        uint8_t lodByte;
        bool withRenderer;
        bool visible;
    } cases[] = {
        {"layer 31 against bit 31", 31, 0x80000000u, 1ull << 63, 0, 0, true, true},
        {"layer 31 without bit 31", 31, 0x7FFFFFFFu, 1ull << 63, 0, 0, true, false},
        {"culling mask 0", 0, 0, 1ull << 63, 0, 0, true, false},
        {"scene mask sharing no bit", 0, ~0u, 1ull << 2, 0, 0, true, false},
        {"empty slot", 0, ~0u, 1ull << 63, 0, 0, false, false},
        {"pending removal", 0, ~0u, 1ull << 63, 1u << 29, 0, true, false},
        {"LOD group 0 ignores LOD", 0, ~0u, 1ull << 63, 0, 0x00, true, true},
        {"group 1 sharing bit 0", 0, ~0u, 1ull << 63, 1, 0x01, true, true},
        {"group 2 sharing bit 2", 0, ~0u, 1ull << 63, 2, 0x04, true, true},
        {"group 2 sharing nothing", 0, ~0u, 1ull << 63, 2, 0x01, true, false},
        {"group 3 with no active LOD", 0, ~0u, 1ull << 63, 3, 0xFF, true, false},
        {"group past the masks", 0, ~0u, 1ull << 63, 7, 0xFF, true, false},
    };
    CullingRendererDouble renderer;
    for (const Case& c : cases)
    {
        // Starting from fresh parameters keeps the cases independent. The rows count on the
        // default scene mask having bit 63 and lacking bit 2.
        SceneCullingParameters p = MakeBoxParameters();
        p.cullingMask = c.cullingMask;
        p.lodMaskSets = &lod;
        p.lodMaskSetCount = 1;
        RendererSceneNode node;
        node.layer = c.layer;
        node.sceneCullingMask = c.nodeScene;
        node.flags = int32_t(c.flags);
        node.lodByte = c.lodByte;
        // A null renderer stands for an empty slot, which is culled although its layer and scene
        // masks match.
        node.renderer = c.withRenderer ? &renderer : nullptr;
        EXPECT_EQ(IsNodeVisible(node, p), c.visible) << c.name;
    }
}

TEST(SceneCullingTest, ShadowsOnlyRenderersLeaveCameraCullingButStayCasters)
{
    CullingSceneFixture scene;
    scene.Add(Vector3f(0, 0, -10));
    // The value 3 in the top two flag bits means shadows only: the camera drops the node, the
    // caster range keeps it. The shift is done unsigned because 3 << 30 does not fit a signed int.
    scene.Add(Vector3f(1, 0, -10)).flags = int32_t(3u << 30);
    // Bit 29 marks a pending removal and outweighs the shadow bits, so this node is missing from
    // both lists.
    scene.Add(Vector3f(2, 0, -10)).flags = int32_t((1u << 30) | (1u << 29));
    const SceneCullingParameters p = MakeBoxParameters();
    EXPECT_EQ(CameraCull(scene, p), (std::vector<int>{0}));

    std::vector<int32_t> items(3);
    IndexList casters{items.data(), 0, 3};
    CullShadowCasterRange(casters, p, scene.nodes.data(), scene.bounds.data(), 0, 3);
    EXPECT_EQ(std::vector<int>(casters.items, casters.items + casters.size), (std::vector<int>{0, 1}));
}

// The default box reaches 0.5 each way from its centre. At 10.5 its left face lies at 10, on the
// plane, and it stays; at 10.5001 it lies at 10.0001 and goes. Along z, -100.5 reaches back to
// -100 and stays, while -101 only reaches -100.5.
TEST(SceneCullingTest, BoxesTouchingAPlaneFromInsideSurvive)
{
    CullingSceneFixture scene;
    scene.Add(Vector3f(10.5f, 0, -10));     // touches the right plane x = 10
    scene.Add(Vector3f(10.5001f, 0, -10));  // just outside
    scene.Add(Vector3f(0, 0, -0.5f));       // touches the near plane z = -1
    scene.Add(Vector3f(0, 0, -100.5f));     // touches the far plane
    scene.Add(Vector3f(0, 0, -101));        // beyond it
    const SceneCullingParameters p = MakeBoxParameters();
    EXPECT_EQ(CameraCull(scene, p), (std::vector<int>{0, 2, 3}));
}

TEST(SceneCullingTest, LayerDistancesByMode)
{
    CullingSceneFixture scene;
    scene.Add(Vector3f(0, 0, -50), 1);  // centre 50 away
    scene.Add(Vector3f(0, 0, -90), 1);
    scene.Add(Vector3f(0, 0, -90), 2);  // distance 0 on layer 2
    scene.Add(Vector3f(0, 3, -4), 3);   // centre exactly 5 away
    scene.Add(Vector3f(0, 3, -4.01f), 3);
    SceneCullingParameters p = MakeBoxParameters();

    // Spherical mode measures from the camera to the box centre. On layer 1 the distance 50 passes
    // the limit of 60 and 90 does not. On layer 3 the offset (0, 3, -4) is exactly 5 away and
    // stays, while -4.01 gives about 5.008 and goes. A limit of 0 leaves the layer unrestricted.
    p.layerCullMode = kCullingModeSpherical;
    p.layerCullDistances[1] = 60;
    p.layerCullDistances[2] = 0;
    p.layerCullDistances[3] = 5;
    EXPECT_EQ(CameraCull(scene, p), (std::vector<int>{0, 2, 3}));

    // Planar: the entry is the far plane's complete distance term (far normal (0, 0, 1)).
    p.layerCullMode = kCullingModePlanar;
    // Planar mode tests the box rather than its centre: the box at -90 reaches -89.5, still short
    // of -60, so it is dropped.
    p.layerCullDistances[1] = 60;   // keeps boxes reaching z >= -60
    p.layerCullDistances[2] = 100;  // the far clip term for a layer distance of 0
    p.layerCullDistances[3] = 100;
    EXPECT_EQ(CameraCull(scene, p), (std::vector<int>{0, 2, 3, 4}));

    // The distances set above are still in the array but are ignored in this mode, so all five
    // boxes inside the frustum survive.
    p.layerCullMode = kCullingModeNone;
    EXPECT_EQ(CameraCull(scene, p), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(SceneCullingTest, CasterEligibility)
{
    CullingSceneFixture scene;
    scene.Add(Vector3f(0, 0, -10));                             // 0: casts
    scene.Add(Vector3f(0, 0, -10)).flags = 0;                   // 1: shadows off
    scene.Add(Vector3f(0, 0, -10));                             // 2: lightmapped
    scene.renderers[2]->GetRendererData().lightmapIndex = 3;
    scene.Add(Vector3f(0, 0, -10), 4);                          // 3: layer outside the caster mask
    scene.Add(Vector3f(0, 0, -10)).flags = int32_t(3u << 30);   // 4: shadows only
    ShadowCullingInput data;
    data.shadowDistancePlane = Plane(Vector3f(0, 0, 1), 0);
    ShadowCasterCullContext context;
    context.shadowData = &data;
    context.casterLayerMask = ~(1u << 4);
    // The lambda reads context by reference, and context points at data, so later edits to data
    // apply to the next run. Survivors hands each run a full list of five, so no run sees what an
    // earlier one removed.
    auto run = [&](bool excludeLightmapped) {
        context.excludeLightmapped = excludeLightmapped;
        return Survivors(5, [&](IndexList& l) { CullShadowCastersDirectional(l, scene.nodes.data(), scene.bounds.data(), context); });
    };
    EXPECT_EQ(run(false), (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(run(true), (std::vector<int>{0, 4}));

    // Layer shadow distances: planar against (plane normal, D + far offset); spherical from the origin.
    data.layerShadowDistances[0] = 5;
    data.farPlaneOffset = 0;
    EXPECT_EQ(run(false), (std::vector<int>{}));
    data.farPlaneOffset = 20;
    EXPECT_EQ(run(false), (std::vector<int>{0, 2, 4}));
    data.sphericalLayerCulling = 1;
    data.layerShadowDistances[0] = 10;  // centres exactly 10 from the origin survive
    EXPECT_EQ(run(false), (std::vector<int>{0, 2, 4}));
    data.layerShadowDistances[0] = 9.99f;
    EXPECT_EQ(run(false), (std::vector<int>{}));
}

// The boxes reach 0.5 from their centres. The first comes as near as 5.5 - 0.5 = 5, equal to the
// range, and is rejected; the second reaches 4.9 and stays. Unlike the frustum test, touching does
// not count.
TEST(SceneCullingTest, PointCastersNeedToReachInsideTheRange)
{
    CullingSceneFixture scene;
    scene.Add(Vector3f(5.5f, 0, 0));  // surface exactly at range 5
    scene.Add(Vector3f(5.4f, 0, 0));
    ShadowCullingInput data;
    ShadowCasterCullContext context;
    context.shadowData = &data;
    context.casterLayerMask = ~0u;
    context.lightSphere = Sphere(Vector3f(0, 0, 0), 5);
    EXPECT_EQ(Survivors(2, [&](IndexList& l) { CullShadowCastersPoint(l, scene.nodes.data(), scene.bounds.data(), context); }),
              (std::vector<int>{1}));
}

TEST(SceneCullingTest, BoundsOfCasterLists)
{
    CullingSceneFixture scene;
    scene.Add(Vector3f(1, 2, 3));
    scene.Add(Vector3f(-4, 0, 0), 0, Vector3f(1, 1, 1));
    std::vector<int32_t> items = {0, 1};
    IndexList list{items.data(), 2, 2};
    // The second box spans -4 - 1 = -5 on x and the first 3 + 0.5 = 3.5 on z, so the two expected
    // values come from different boxes.
    const MinMaxAABB box = CalculateIndexListBounds(scene.bounds.data(), list);
    EXPECT_EQ(box.m_Min.x, -5);
    EXPECT_EQ(box.m_Max.z, 3.5f);
    list.size = 0;
    // An empty list gives an inverted box, minimum +infinity and maximum -infinity. Merging it
    // with another box changes nothing, but it has no usable centre or size.
    const MinMaxAABB empty = CalculateIndexListBounds(scene.bounds.data(), list);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(empty.m_Min.x, inf);
    EXPECT_EQ(empty.m_Min.y, inf);
    EXPECT_EQ(empty.m_Max.z, -inf);
}

TEST(SceneCullingTest, InitCopiesOnlyTheGivenPlanesAndSetsBit63)
{
    SceneCullingParameters p;
    // The value 7 is a marker: entries past the given count must still carry it after Init, so
    // readers have to stop at cullingPlaneCount.
    for (Plane& plane : p.cullingPlanes)
        plane = Plane(Vector3f(7, 7, 7), 7);
    p.sceneMask = 5;
    p.layerCullMode = kCullingModePlanar;
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(Vector3f(float(i), 0, 0), float(i));
    LODParameters lod;
    lod.fieldOfView = 33;
    // Init replaces the scene mask outright, so the earlier 5 leaves no bits behind, and it resets
    // the layer cull mode. Callers have to set both after this call, not before.
    SceneCullingParameters::Init(p, lod, 0x30u, planes, 6);
    EXPECT_EQ(p.cullingPlaneCount, 6);
    EXPECT_EQ(p.cullingPlanes[5].distance, 5);
    for (int i = 6; i < kMaxCullingPlanes; ++i)
        EXPECT_EQ(p.cullingPlanes[i].distance, 7) << i;
    EXPECT_EQ(p.sceneMask, 0x8000000000000000ull);
    EXPECT_EQ(p.cullingMask, 0x30u);
    EXPECT_EQ(p.layerCullMode, kCullingModeNone);
    EXPECT_EQ(p.lodParameters.fieldOfView, 33);
}

TEST(SceneCullingTest, OcclusionPathFiltersAndTheShadowRange)
{
    CullingSceneFixture scene;
    // A zero rendererByte sends the index to the second list in the split below; the other two
    // nodes stay in the first.
    scene.Add(Vector3f(0, 0, -10)).rendererByte = 0;           // 0: not a dynamic occludee
    scene.Add(Vector3f(0, 0, -10)).flags = int32_t(3u << 30);  // 1: shadows only, occludee
    scene.Add(Vector3f(0, 0, -10), 5);                         // 2: layer 5, occludee
    SceneCullingParameters p = MakeBoxParameters();
    p.cullingMask = ~(1u << 5);
    // Node 1 goes for being shadows only and node 2 because the culling mask lacks bit 5, so only
    // node 0 is left.
    EXPECT_EQ(Survivors(3, [&](IndexList& l) { CullOccludedStaticNodes(p, scene.nodes.data(), scene.bounds.data(), l); }), (std::vector<int>{0}));
    std::vector<int32_t> others(3);
    // The second list starts empty, with room for all three indexes in case every one is moved.
    IndexList second{others.data(), 0, 3};
    EXPECT_EQ(Survivors(3, [&](IndexList& l) { SplitDynamicOccludees(scene.nodes.data(), l, second); }), (std::vector<int>{1, 2}));
    // The backing storage is zero-filled, so items[0] would read 0 even if nothing had been
    // written. The size check is what proves the move.
    ASSERT_EQ(second.size, 1);
    EXPECT_EQ(second.items[0], 0);

    ShadowCullingInput data;
    // The plane's value is 20 - z, so a box centred at 20.5 just reaches it with its face at 20,
    // and one at 21 falls short by 0.5.
    data.shadowDistancePlane = Plane(Vector3f(0, 0, -1), 20);  // receivers up to z = 20
    EXPECT_TRUE(IsInShadowRange(data, AABB(Vector3f(0, 0, 20.5f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(IsInShadowRange(data, AABB(Vector3f(0, 0, 21), Vector3f(0.5f, 0.5f, 0.5f))));
    data.useShadowSphere = 1;
    data.fadeCenter = Vector3f(0, 0, 0);
    data.fadeRadius = 10;
    // Radius and squared radius are separate inputs and have to agree, here 10 and 100. The box at
    // 10.4 reaches 9.9 and is inside; at 10.5 it only touches 10.
    data.fadeRadiusSquared = 100;
    EXPECT_TRUE(IsInShadowRange(data, AABB(Vector3f(0, 0, 10.4f), Vector3f(0.5f, 0.5f, 0.5f))));
    EXPECT_FALSE(IsInShadowRange(data, AABB(Vector3f(0, 0, 10.5f), Vector3f(0.5f, 0.5f, 0.5f))));  // touching: strict
}
