// The toolkit's graphic in the player started as main starts it (headless, on the sample without its
// second scene): dirty marking and the registry's queue, culling, the layout pass, the default quad
// and the two mesh paths, cross-fades, pixel snapping, the per-graphic raycast filters and the
// graphic registry. The engine starts once per process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/UI/UITweens.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"

using namespace uigraphic_tests;

namespace
{
    // The raycaster's and the masks' tests run in the same player.
    ::testing::Environment* const s_UIGraphicEnvironment = ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(
        VELTO_SAMPLE_ONE_SCENE_BUNDLE, Player(), {"UIGraphicTests.cpp", "UIGraphicRaycasterTests.cpp", "UIMaskTests.cpp"}));

    // Compares the floats exactly, with no tolerance. That works because the tests pass only
    // values a float holds exactly, such as 0.125, 0.25 and 0.75; a colour like 0.1 that went
    // through arithmetic could fail here.
    bool SameColor(ve::Color a, ve::Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

    struct GraphicTest : UIGraphicTest
    {
        // A graphic of the class on a 100 x 100 object under a new overlay canvas, its first
        // update done.
        ui::Graphic* MakeGraphic(managed::Class* klass = PlainGraphicClass(), bool withRenderer = true)
        {
            canvas = MakeCanvas(0);
            object = MakeUI("Graphic", canvas, {100, 100}, withRenderer);
            auto* graphic = Add<ui::Graphic>(object, klass);
            // This frame uses up the rebuild that adding the graphic queued. Without it the tests
            // would start with dirty flags set and the graphic in the queue, and could not tell
            // their own changes from the initial ones.
            Frame();
            return graphic;
        }
        // Both are null until MakeGraphic runs, and a second call overwrites them, so a test must
        // call it before using either.
        ve::GameObject* canvas = nullptr;
        ve::GameObject* object = nullptr;
    };
}

TEST_F(GraphicTest, OnlyAChangedColourQueuesARebuild)
{
    ui::Graphic* graphic = MakeGraphic();
    ASSERT_FALSE(QueuedForGraphics(graphic));
    EXPECT_TRUE(graphic->m_UseLegacyMeshGeneration) << "the constructor turns legacy generation on";
    // White is the colour the graphic already has, so the setter finds no difference and must
    // leave the queue alone.
    ui::Graphic_set_color(graphic, ve::Color{1, 1, 1, 1});
    EXPECT_FALSE(QueuedForGraphics(graphic));
    ui::Graphic_set_raycastTarget(graphic, false);
    EXPECT_FALSE(QueuedForGraphics(graphic));
    // Only the alpha differs, and that is enough. The colour is written into the mesh's vertices,
    // so the vertices become dirty while the material stays as it is.
    ui::Graphic_set_color(graphic, ve::Color{1, 1, 1, 0.5f});
    EXPECT_TRUE(QueuedForGraphics(graphic));
    EXPECT_TRUE(graphic->m_VertsDirty);
    EXPECT_FALSE(graphic->m_MaterialDirty);
    Frame();
    EXPECT_FALSE(graphic->m_VertsDirty);
    EXPECT_FALSE(QueuedForGraphics(graphic));
}

TEST_F(GraphicTest, ADisabledGraphicIgnoresChangesAndEnablingMarksAllThree)
{
    ui::Graphic* graphic = MakeGraphic();
    int layoutCalls = 0, vertexCalls = 0, materialCalls = 0;
    ui::Graphic_RegisterDirtyLayoutCallback(graphic, CountingAction(&layoutCalls));
    ui::Graphic_RegisterDirtyVerticesCallback(graphic, CountingAction(&vertexCalls));
    ui::Graphic_RegisterDirtyMaterialCallback(graphic, CountingAction(&materialCalls));
    ve::Behaviour_set_enabled(graphic, false);
    // Disabling may itself report a layout change, so only this count starts again. The other two
    // keep counting from before the disable, so the zero sum below also shows that disabling
    // raised neither of them.
    layoutCalls = 0;
    ui::Graphic_set_color(graphic, ve::Color{1, 0, 0, 1});
    ui::Graphic_SetAllDirty(graphic);
    EXPECT_FALSE(QueuedForGraphics(graphic));
    EXPECT_FALSE(graphic->m_VertsDirty);
    EXPECT_EQ(0, layoutCalls + vertexCalls + materialCalls);
    EXPECT_EQ(nullptr, NativeRenderer(graphic)->GetMeshData()) << "disabling clears the renderer";

    // The changes made while disabled were dropped, not stored. Enabling therefore has to mark
    // everything, and each callback must come exactly once.
    ve::Behaviour_set_enabled(graphic, true);
    EXPECT_TRUE(QueuedForGraphics(graphic));
    EXPECT_TRUE(graphic->m_VertsDirty);
    EXPECT_TRUE(graphic->m_MaterialDirty);
    EXPECT_EQ(1, layoutCalls);
    EXPECT_EQ(1, vertexCalls);
    EXPECT_EQ(1, materialCalls);
    Frame();
    EXPECT_NE(nullptr, NativeRenderer(graphic)->GetMeshData());
    EXPECT_EQ(1, NativeRenderer(graphic)->GetMaterialCount());
}

TEST_F(GraphicTest, ACulledGraphicKeepsItsWorkUntilCullingEnds)
{
    ui::Graphic* graphic = MakeGraphic();
    ve::CanvasRenderer* renderer = ui::Graphic_get_canvasRenderer(graphic);
    ve::CanvasRenderer_set_cull(renderer, true);
    // The colour change still queues the graphic; it is the rebuild during the next frame that
    // culling holds back.
    ui::Graphic_set_color(graphic, ve::Color{1, 0, 0, 1});
    ui::Graphic_OnCullingChanged(graphic);  // still culled: nothing more
    Frame();
    EXPECT_TRUE(graphic->m_VertsDirty) << "skipped while culled";
    // The queue is emptied although the mesh was not rebuilt, so the dirty flag alone remembers
    // the pending work. OnCullingChanged has to queue the graphic again, or the new colour would
    // never reach the mesh.
    EXPECT_FALSE(QueuedForGraphics(graphic));

    ve::CanvasRenderer_set_cull(renderer, false);
    ui::Graphic_OnCullingChanged(graphic);
    EXPECT_TRUE(QueuedForGraphics(graphic));
    Frame();
    EXPECT_FALSE(graphic->m_VertsDirty);
    // The worker mesh is shared: the getter takes no graphic. It must be read before another
    // graphic is rebuilt into it.
    managed::Array* colors = ve::Mesh_get_colors32(ui::Graphic_get_workerMesh());
    ASSERT_EQ(4u, colors->Length());
    // Red 1 becomes 255 and green 0 stays 0. The old white would have given 255 in both, so the
    // green check is the one that proves the new colour arrived.
    EXPECT_EQ(255, colors->Elements<ve::Color32>()[0].r);
    EXPECT_EQ(0, colors->Elements<ve::Color32>()[0].g);
}

namespace
{
    ::GameObject* g_Resized = nullptr;
    // A plain function that can carry no state of its own, so the object to notify is passed
    // through g_Resized, which must be set before the frame runs.
    void ResizeInLayout(ui::CanvasUpdate stage)
    {
        // The stage check keeps the message inside the layout pass; sent from a later stage it
        // would test something else.
        if (stage == ui::CanvasUpdate::Layout)
            g_Resized->SendEngineMessage(kOnRectTransformDimensionsChangeMessage);
    }
}

TEST_F(GraphicTest, AResizeDuringTheLayoutPassDirtiesOnlyTheVertices)
{
    ui::Graphic* graphic = MakeGraphic();
    int layoutCalls = 0;
    ui::Graphic_RegisterDirtyLayoutCallback(graphic, CountingAction(&layoutCalls));
    g_Resized = static_cast<::GameObject*>(object->m_CachedPtr);
    auto* element = NewStageElement(&ResizeInLayout);
    // Registered for layout, the element is called in the next frame's layout pass, so the resize
    // message reaches the graphic while that pass is running.
    ui::CanvasUpdateRegistry_RegisterCanvasElementForLayoutRebuild(element);
    Frame();
    EXPECT_EQ(0, layoutCalls);
    EXPECT_FALSE(graphic->m_VertsDirty) << "queued from the layout pass, rebuilt in the same update";

    // The same message outside the layout pass, for contrast: now the layout is marked as well,
    // and the vertices stay dirty because no frame follows.
    g_Resized->SendEngineMessage(kOnRectTransformDimensionsChangeMessage);
    EXPECT_EQ(1, layoutCalls);
    EXPECT_TRUE(graphic->m_VertsDirty);
}

TEST_F(GraphicTest, TheDefaultMeshIsOneQuadOverTheRectAndBothPathsGiveIt)
{
    ui::Graphic* graphic = MakeGraphic();
    // With the pivot in the middle, a 40 x 20 rect runs from -20 to 20 and from -10 to 10, which
    // gives the corners expected below.
    ve::RectTransform_set_sizeDelta(RectOf(object), ve::Vector2{40, 20});
    ve::GameObject_AddComponent(object, managed::ClassGetSystemType(LiftModifierClass()));
    ui::Graphic_set_color(graphic, ve::Color{0, 0, 1, 1});
    for (bool legacy : {true, false})
    {
        SCOPED_TRACE(legacy ? "mesh path" : "vertex helper path");
        ui::Graphic_set_useLegacyMeshGeneration(graphic, legacy);
        // Marks the vertices explicitly after the switch so that the frame rebuilds by the chosen
        // path. Otherwise the second turn could read the mesh left by the first and pass without
        // using the vertex helper.
        ui::Graphic_SetVerticesDirty(graphic);
        Frame();
        ve::Mesh* mesh = ui::Graphic_get_workerMesh();
        managed::Array* vertices = ve::Mesh_get_vertices(mesh);
        managed::Array* uvs = ve::Mesh_get_uv(mesh);
        managed::Array* indices = ve::Mesh_GetIndices(mesh, 0);
        ASSERT_EQ(4u, vertices->Length());
        // The corners go clockwise from the lower left. A z of 1 in both turns also shows that the
        // modifier ran once per rebuild on fresh vertices: lifting the previous result again would
        // give 2.
        const ve::Vector3 expected[4] = {{-20, -10, 1}, {-20, 10, 1}, {20, 10, 1}, {20, -10, 1}};
        const ve::Vector2 expectedUV[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i)
        {
            const ve::Vector3 v = vertices->Elements<ve::Vector3>()[i];
            EXPECT_EQ(expected[i].x, v.x) << i;
            EXPECT_EQ(expected[i].y, v.y) << i;
            EXPECT_EQ(expected[i].z, v.z) << i << ": the modifier lifted it";
            EXPECT_EQ(expectedUV[i].x, uvs->Elements<ve::Vector2>()[i].x);
            EXPECT_EQ(expectedUV[i].y, uvs->Elements<ve::Vector2>()[i].y);
        }
        ASSERT_EQ(6u, indices->Length());
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const int32_t expectedIndices[6] = {0, 1, 2, 2, 3, 0};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(expectedIndices[i], indices->Elements<int32_t>()[i]);
    }

    // A negative size: the modifiers run on empty geometry and the empty mesh is set.
    ve::RectTransform_set_sizeDelta(RectOf(object), ve::Vector2{-5, 20});
    ui::Graphic_SetVerticesDirty(graphic);
    Frame();
    // Zero vertices, not the four of the last turn: an empty rect has to replace the old mesh, or
    // the stale quad would still be there.
    EXPECT_EQ(0, ve::Mesh_get_vertexCount(ui::Graphic_get_workerMesh()));
}

TEST_F(GraphicTest, CrossFadesMoveOnlyTheRenderersColour)
{
    ui::Graphic* graphic = MakeGraphic();
    ve::CanvasRenderer* renderer = ui::Graphic_get_canvasRenderer(graphic);
    // Ten seconds is long enough that the tween cannot have finished by the next line, and no
    // frame runs in between.
    ui::Graphic_CrossFadeColor(graphic, ve::Color{1, 0, 0, 1}, 10.0f, true, true);
    EXPECT_NE(nullptr, graphic->m_ColorTweenRunner->m_Tween) << "a fade runs";
    // A fade to the colour the renderer has stops the running one and starts none.
    ui::Graphic_CrossFadeColor(graphic, ve::CanvasRenderer_GetColor(renderer), 1.0f, true, true);
    EXPECT_EQ(nullptr, graphic->m_ColorTweenRunner->m_Tween);

    // Four different channel values, so a fade that touched a channel it should leave alone would
    // show in the comparisons below.
    ve::CanvasRenderer_SetColor(renderer, ve::Color{0.25f, 0.5f, 0.75f, 1.0f});
    // A duration of 0 applies the target at once: the colour is read on the next line without a
    // frame in between.
    ui::Graphic_CrossFadeAlpha(graphic, 0.125f, 0.0f, true);
    EXPECT_TRUE(SameColor(ve::Color{0.25f, 0.5f, 0.75f, 0.125f}, ve::CanvasRenderer_GetColor(renderer)));
    // The last argument leaves alpha out of the fade: the target's alpha is 1, yet the renderer
    // keeps the 0.125 set by the alpha fade.
    ui::Graphic_CrossFadeColor(graphic, ve::Color{0, 0, 0, 1}, 0.0f, true, false);
    EXPECT_TRUE(SameColor(ve::Color{0, 0, 0, 0.125f}, ve::CanvasRenderer_GetColor(renderer))) << "colour only";
    EXPECT_TRUE(SameColor(ve::Color{1, 1, 1, 1}, ui::Graphic_get_color(graphic))) << "the graphic's own colour stays";
    // The fades tint the renderer and leave the mesh alone, so no rebuild is queued.
    EXPECT_FALSE(QueuedForGraphics(graphic));
}

TEST_F(GraphicTest, PixelPerfectScreenCanvasesSnapTheQuadWorldCanvasesDoNot)
{
    ui::Graphic* graphic = MakeGraphic();
    ve::RectTransform* rect = RectOf(object);
    // Fractional sizes and positions put the edges between pixels, so that snapping has something
    // to move.
    ve::RectTransform_set_sizeDelta(rect, ve::Vector2{10.5f, 20.25f});
    ve::RectTransform_set_anchoredPosition(rect, ve::Vector2{0.3f, 0.45f});
    NativeCanvas(canvas)->SetPixelPerfect(true);
    const ve::Rect plain = ve::RectTransform_get_rect(rect);
    const ve::Rect snapped = ve::RectTransformUtility_PixelAdjustRect(rect, CanvasOf(canvas));
    // Guards the rest of the test: if snapping changed neither x nor width, the snapped and plain
    // expectations would be the same and could not tell the two cases apart.
    ASSERT_FALSE(plain.x == snapped.x && plain.width == snapped.width) << "the fixture snaps";
    const ve::Rect adjusted = ui::Graphic_GetPixelAdjustedRect(graphic);
    EXPECT_EQ(snapped.x, adjusted.x);
    EXPECT_EQ(snapped.width, adjusted.width);
    ui::VertexHelper* vh = ui::Graphic_get_vertexHelper();
    // Fills the helper directly, without the queue or a frame. Vertex 0 is the quad's lower-left
    // corner, so it must lie at the snapped rect's x and y.
    ui::Graphic_OnPopulateMesh(graphic, vh);
    ve::UIVertex first{};
    ui::VertexHelper_ReadVertex(vh, first, 0);
    EXPECT_EQ(snapped.x, first.position.x);
    EXPECT_EQ(snapped.y, first.position.y);

    // The pixel-perfect setting stays on; only the render mode changes, and that alone brings back
    // the plain rect and leaves points unadjusted.
    NativeCanvas(canvas)->SetRenderMode(2);
    const ve::Rect world = ui::Graphic_GetPixelAdjustedRect(graphic);
    EXPECT_EQ(plain.x, world.x);
    EXPECT_EQ(plain.width, world.width);
    const ve::Vector2 point{0.3f, 0.7f};
    EXPECT_EQ(point.x, ui::Graphic_PixelAdjustPoint(graphic, point).x);
}

TEST_F(GraphicTest, WithoutACanvasRendererTheRegistryLogsANullReference)
{
    ui::Graphic* graphic = MakeGraphic(PlainGraphicClass(), false);
    ui::Graphic_SetVerticesDirty(graphic);
    // The first frame inside MakeGraphic already ran without a renderer, so its messages are
    // dropped and only those of the next frame are counted.
    Logged().clear();
    Frame();
    // Once for each of the graphic stages, both reaching the cull query first.
    EXPECT_EQ(std::vector<std::string>(2, "exception System.NullReferenceException"), Logged());
    // A graphic whose rebuild throws still leaves the queue, so the error does not come back each
    // frame until something marks the graphic again.
    EXPECT_FALSE(QueuedForGraphics(graphic));
}

TEST_F(GraphicTest, TheRegistryKeepsEachGraphicOncePerCanvas)
{
    ui::Graphic* graphic = MakeGraphic();
    ve::Canvas* c = CanvasOf(canvas);
    ui::IndexedSet* graphics = ui::GraphicRegistry_GetGraphicsForCanvas(c);
    ASSERT_EQ(1, ui::IndexedSet_get_Count(graphics)) << "the enabled graphic registered itself";
    // A second registration of the same graphic must change nothing; with a duplicate entry, one
    // unregistration would not empty the set.
    ui::GraphicRegistry_RegisterGraphicForCanvas(c, graphic);
    EXPECT_EQ(1, ui::IndexedSet_get_Count(graphics));
    // A null canvas must get no entry. If it did, the null lookup below would return a set holding
    // this graphic instead of the shared empty one.
    ui::GraphicRegistry_RegisterGraphicForCanvas(nullptr, graphic);
    ui::GraphicRegistry_UnregisterGraphicForCanvas(c, graphic);
    ui::IndexedSet* empty = ui::GraphicRegistry_GetGraphicsForCanvas(c);
    EXPECT_NE(graphics, empty) << "the canvas's entry went with its last graphic";
    EXPECT_EQ(0, ui::IndexedSet_get_Count(empty));
    // Lookups that find nothing return one and the same set, so code that added to it would change
    // the result for each canvas without graphics.
    EXPECT_EQ(empty, ui::GraphicRegistry_GetGraphicsForCanvas(nullptr));

    // A graphic moved under another canvas follows it.
    ui::GraphicRegistry_RegisterGraphicForCanvas(c, graphic);
    ve::GameObject* other = MakeCanvas(0, "Other");
    ve::Transform_SetParent(ve::GameObject_get_transform(object), ve::GameObject_get_transform(other));
    EXPECT_EQ(0, ui::IndexedSet_get_Count(ui::GraphicRegistry_GetGraphicsForCanvas(c)));
    EXPECT_EQ(1, ui::IndexedSet_get_Count(ui::GraphicRegistry_GetGraphicsForCanvas(CanvasOf(other))));
    EXPECT_EQ(CanvasOf(other), ui::Graphic_get_canvas(graphic));
}

// ---- The per-graphic filters ----

namespace
{
    // The groups for which the replaced call answers 1. They are compared by address, and the list
    // is global, so SetUp empties it for each test.
    std::vector<managed::Object*> g_GroupsIgnoringParents;
    const void* g_EngineIgnoreParentGroups = nullptr;
    int32_t IgnoresParentGroups(managed::Object* group)
    {
        for (managed::Object* ignoring : g_GroupsIgnoringParents)
            if (ignoring == group)
                return 1;
        return 0;
    }

    // Replaces an engine call for the length of one test. The table of internal calls belongs to
    // the process and other tests run in the same player, so TearDown has to put the engine's
    // function back.
    struct FilterTest : GraphicTest
    {
        void SetUp() override
        {
            GraphicTest::SetUp();
            // Must come before the replacement: looked up afterwards, the saved pointer would be
            // the test's own function and TearDown would restore that.
            g_EngineIgnoreParentGroups = managed::LookupInternalCall("VeltoEngine.CanvasGroup::get_ignoreParentGroups");
            managed::AddInternalCall("VeltoEngine.CanvasGroup::get_ignoreParentGroups", reinterpret_cast<const void*>(&IgnoresParentGroups));
            g_GroupsIgnoringParents.clear();
        }
        void TearDown() override
        {
            // Restored before the base class cleans up, so the cleanup runs with the engine's own
            // function.
            managed::AddInternalCall("VeltoEngine.CanvasGroup::get_ignoreParentGroups", g_EngineIgnoreParentGroups);
            GraphicTest::TearDown();
        }
        // A canvas group on the object, blocking raycasts or not.
        ve::CanvasGroup* AddGroup(ve::GameObject* go, bool blocks)
        {
            auto* group = Add<ve::CanvasGroup>(go, managed::ClassOf<ve::CanvasGroup>());
            ve::CanvasGroup_set_blocksRaycasts(group, blocks);
            return group;
        }
    };
}

TEST_F(FilterTest, HitFiltersOfTheObjectAndItsParentsDecide)
{
    ui::Graphic* graphic = MakeGraphic();
    ve::GameObject* parent = MakeUI("Parent", canvas, {200, 200}, false);
    ve::Transform_SetParent(ve::GameObject_get_transform(object), ve::GameObject_get_transform(parent));
    const ve::Vector2 point{0, 0};
    // The baseline: with no group in the way the graphic is hit, so the refusals below come from
    // what the test adds.
    EXPECT_TRUE(ui::Graphic_Raycast(graphic, point, nullptr));

    // The group sits on the parent, not on the graphic, so a refusal shows that the walk goes up
    // the hierarchy.
    ve::CanvasGroup* blocking = AddGroup(parent, false);
    EXPECT_FALSE(ui::Graphic_Raycast(graphic, point, nullptr)) << "a parent group that blocks nothing";
    // A group on the graphic that ignores its parents: the parent's group is not asked.
    ve::CanvasGroup* own = AddGroup(object, true);
    g_GroupsIgnoringParents.push_back(own);
    EXPECT_TRUE(ui::Graphic_Raycast(graphic, point, nullptr));
    g_GroupsIgnoringParents.clear();
    EXPECT_FALSE(ui::Graphic_Raycast(graphic, point, nullptr));
    // Removed at once, so that in the next part only the nested canvas can stop the walk.
    ve::Object_DestroyImmediate(own);

    // A canvas that sorts on its own on the graphic's object ends the walk there.
    ve::Canvas* nested = Add<ve::Canvas>(object, managed::ClassOf<ve::Canvas>());
    ve::Canvas_set_overrideSorting(nested, true);
    EXPECT_TRUE(ui::Graphic_Raycast(graphic, point, nullptr));
    // Without its own sorting the canvas no longer ends the walk, and the parent's group refuses
    // again.
    ve::Canvas_set_overrideSorting(nested, false);
    EXPECT_FALSE(ui::Graphic_Raycast(graphic, point, nullptr));
    (void)blocking;

    ve::Behaviour_set_enabled(graphic, false);
    ve::Object_DestroyImmediate(nested);
    // With the nested canvas gone and the parent's group blocking again, no filter refuses the hit
    // any more. The disabled state is the only reason left for the miss.
    ve::CanvasGroup_set_blocksRaycasts(blocking, true);
    EXPECT_FALSE(ui::Graphic_Raycast(graphic, point, nullptr)) << "a disabled graphic is never hit";
}
