// The mesh effects (shadow, outline, position as uv1) on a plain quad graphic in the player started
// as main starts it (headless, on the sample without its second scene): the graphic's mesh rebuild
// through both of its paths, read back from its worker mesh, the effects' own vertex-list work, and
// the graphic rebuilds their properties and hooks queue. A frame of the canvas update registry is
// the canvases' will-render event, sent directly. The engine starts once per process, so this runs
// in a process of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/CanvasUpdateRegistry.h"
#include "ManagedApi/UI/Graphic.h"
#include "ManagedApi/UI/MeshEffects.h"
#include "ManagedApi/UI/UICollections.h"
#include "ManagedApi/UI/UIToolkit.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;
namespace ui = VeltoEngine::UI;

namespace
{
    // Given to the environment below and null until the player has been started; SetUp checks it
    // before a test touches the engine.
    WiredPlayer* s_UIMeshEffectPlayer = nullptr;
    ::testing::Environment* const s_UIMeshEffectEnvironment =
        ::testing::AddGlobalTestEnvironment(new WiredPlayerEnvironment(VELTO_SAMPLE_ONE_SCENE_BUNDLE, s_UIMeshEffectPlayer));

    managed::Class* g_QuadGraphic = nullptr;  // a graphic with the base quad
    managed::Class* g_FailingEffect = nullptr;  // a mesh effect whose vertex-helper form throws

    // Raises a managed exception from inside the effect, which the last test uses to see what the
    // mesh form leaves behind.
    void FailingModify(ui::BaseMeshEffect*, ui::VertexHelper*) { managed::RaiseByName("System", "InvalidOperationException", "effect failed"); }

    // Runs through the image registration in SetUpTestSuite and keeps the two declared classes in
    // globals, as they have no C++ type that ClassOf could look up.
    void MeshEffectDeclareTestScripts(managed::Image* image)
    {
        using namespace managed;
        // The engine runs a script class's own constructor only.
        auto quad = DeclareDerivedClass(image, "UIEffectTests", "QuadGraphic", ui::GraphicClass());
        quad.InstanceMethod<&ui::Graphic_ctor>(".ctor");
        g_QuadGraphic = quad.Get();
        auto failing = DeclareDerivedClass(image, "UIEffectTests", "FailingEffect", ui::BaseMeshEffectClass());
        // Overrides only the form that takes a vertex helper. The inherited mesh form stays in
        // place and reaches this one by a virtual call.
        ui::DeclareVirtual<&FailingModify>(failing, "ModifyMesh");
        g_FailingEffect = failing.Get();
    }

    // One vertex as the test compares it: position x and y, colour, uv0 and uv1.
    struct Seen
    {
        float x, y;
        uint8_t r, g, b, a;
        float u0, v0, u1, v1;
        // Compares floats exactly. That works because the tests use whole numbers and halves,
        // which floats hold without rounding; an offset such as 0.1 could fail here.
        bool operator==(const Seen& o) const
        {
            return x == o.x && y == o.y && r == o.r && g == o.g && b == o.b && a == o.a && u0 == o.u0 && v0 == o.v0 && u1 == o.u1 && v1 == o.v1;
        }
    };
    std::ostream& operator<<(std::ostream& out, const Seen& v)
    {
        // The casts are needed because a stream prints uint8_t as a character.
        return out << "(" << v.x << ", " << v.y << ") rgba " << int(v.r) << " " << int(v.g) << " " << int(v.b) << " " << int(v.a) << " uv0 ("
                   << v.u0 << ", " << v.v0 << ") uv1 (" << v.u1 << ", " << v.v1 << ")";
    }
    // Keeps only what the effects are tested on; position z, normal and tangent are left out of
    // the comparison.
    Seen SeenOf(const ve::UIVertex& v) { return Seen{v.position.x, v.position.y, v.color.r, v.color.g, v.color.b, v.color.a, v.uv0.x, v.uv0.y, v.uv1.x, v.uv1.y}; }

    // A mesh as its triangles: one vertex per index.
    std::vector<Seen> TrianglesOf(ve::Mesh* mesh)
    {
        // Loads the mesh into a vertex helper, whose lists come from shared pools. The Dispose
        // below gives them back, and without it each call would keep some lent out.
        ui::VertexHelper* vh = ui::VertexHelper_New(mesh);
        std::vector<Seen> triangles;
        managed::ListObject* indices = vh->m_Indices;
        for (int32_t i = 0; i < indices->m_Size; ++i)
        {
            ve::UIVertex vertex{};
            // Follows the index instead of listing the vertices as stored, so a mesh that shares
            // corners and one that repeats them give the same list. A quad with 4 vertices and 6
            // indices becomes 6 entries.
            ui::VertexHelper_ReadVertex(vh, vertex, indices->m_Items->Elements<int32_t>()[i]);
            triangles.push_back(SeenOf(vertex));
        }
        ui::VertexHelper_Dispose(vh);
        return triangles;
    }

    // The base quad of a 10 x 20 rect about its centre, as its two triangles (0, 1, 2) and (2, 3, 0).
    std::vector<Seen> Quad(uint8_t alpha = 255)
    {
        // Clockwise from the bottom left. The fields are x, y, the four colour bytes, uv0 and uv1;
        // uv0 runs from 0 to 1 across the rect and uv1 stays 0.
        const Seen corners[4] = {{-5, -10, 255, 255, 255, alpha, 0, 0, 0, 0},
                                 {-5, 10, 255, 255, 255, alpha, 0, 1, 0, 0},
                                 {5, 10, 255, 255, 255, alpha, 1, 1, 0, 0},
                                 {5, -10, 255, 255, 255, alpha, 1, 0, 0, 0}};
        return {corners[0], corners[1], corners[2], corners[2], corners[3], corners[0]};
    }
    // The triangles moved by (dx, dy) in the colour.
    std::vector<Seen> Shifted(std::vector<Seen> triangles, float dx, float dy, ve::Color32 colour)
    {
        // Works on a copy, as the list is passed by value. The colour is replaced whole, alpha
        // included, and the texture coordinates stay, just as a shadow copy should look.
        for (Seen& v : triangles)
        {
            v.x += dx;
            v.y += dy;
            v.r = colour.r;
            v.g = colour.g;
            v.b = colour.b;
            v.a = colour.a;
        }
        return triangles;
    }
    // Keeps the order of the parts, which is the drawing order: what comes first lies behind what
    // follows.
    std::vector<Seen> Joined(std::initializer_list<std::vector<Seen>> parts)
    {
        std::vector<Seen> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    class UIMeshEffectTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            // The classes are declared once per process and outlive the suite, so a repeated run
            // must not register them again.
            if (g_QuadGraphic != nullptr)
                return;
            // Comes first because the test classes derive from the toolkit's Graphic and
            // BaseMeshEffect.
            RegisterUIToolkitImage();
            managed::RegisterImageContents("UIEffectTests.dll", &MeshEffectDeclareTestScripts);
        }
        void SetUp() override
        {
            ASSERT_NE(nullptr, s_UIMeshEffectPlayer);
            ASSERT_NE(nullptr, g_QuadGraphic);
            // Empties the rebuild queue, so that a test starts without graphics left over from
            // setting up.
            Frame();
        }
        void TearDown() override
        {
            // Destroys in reverse order of creation and skips objects that are already gone, which
            // the conversion to bool reports. The frame at the end lets the registry process what
            // the destruction queued, before the next test looks at it.
            for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
                if (ve::Object_op_Implicit(*it))
                    ve::Object_DestroyImmediate(*it);
            m_Made.clear();
            Frame();
        }

        // Sends the event that the canvas update registry works through its queues on; nothing is
        // drawn.
        static void Frame() { ve::Canvas_SendWillRenderCanvases(); }

        // Objects made here are destroyed by TearDown. Adding the RectTransform takes the place of
        // the plain transform, so a transform has to be fetched after this call.
        ve::GameObject* MakeObject(const char* name)
        {
            ve::GameObject* go = ve::GameObject_New(managed::StringNew(name));
            m_Made.push_back(go);
            (void)ve::GameObject_AddComponent(go, ve::TypeOf<ve::RectTransform>());
            return go;
        }
        // A 10 x 20 quad graphic (pivot in the middle) with its canvas renderer.
        ui::Graphic* MakeGraphic(const char* name = "Quad")
        {
            ve::GameObject* go = MakeObject(name);
            auto* rect = ve::CastAs<ve::RectTransform>(ve::GameObject_get_transform(go));
            EXPECT_NE(nullptr, rect);
            ve::RectTransform_set_sizeDelta(rect, ve::Vector2{10, 20});
            // Adds the renderer only if the object has none yet, so that it never ends up with
            // two.
            if (ve::GameObject_GetComponent(go, ve::TypeOf<ve::CanvasRenderer>()) == nullptr)
                (void)ve::GameObject_AddComponent(go, ve::TypeOf<ve::CanvasRenderer>());
            auto* graphic = static_cast<ui::Graphic*>(ve::GameObject_AddComponent(go, managed::ClassGetSystemType(g_QuadGraphic)));
            EXPECT_NE(nullptr, graphic);
            return graphic;
        }
        template <class T>
        T* AddEffect(ui::Graphic* graphic)
        {
            return AddEffect<T>(ve::Component_get_gameObject(graphic), managed::ClassOf<T>());
        }
        // The form for an effect whose class exists only at run time, such as the failing one, and
        // for objects without a graphic, where the overload above has nothing to start from.
        template <class T>
        T* AddEffect(ve::GameObject* go, managed::Class* klass)
        {
            auto* effect = static_cast<T*>(ve::GameObject_AddComponent(go, managed::ClassGetSystemType(klass)));
            EXPECT_NE(nullptr, effect) << managed::ClassGetName(klass);
            return effect;
        }
        // The graphic's mesh rebuilt through the path the flag picks, as triangles.
        static std::vector<Seen> Rebuilt(ui::Graphic* graphic, bool legacy = false)
        {
            // The flag picks the path, and UpdateGeometry then rebuilds at once without going
            // through the queue, so Queued() tells nothing about this call. The worker mesh is
            // shared by all graphics and overwritten by the next rebuild, which is why the result
            // is copied out as triangles.
            ui::Graphic_set_useLegacyMeshGeneration(graphic, legacy);
            ui::Graphic_UpdateGeometry(graphic);
            return TrianglesOf(ui::Graphic_get_workerMesh());
        }
        static bool Queued(ui::Graphic* graphic)
        {
            return ui::IndexedSet_Contains(ui::CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue, graphic);
        }

        std::vector<ve::Object*> m_Made;
    };
}

// Nothing is set on the effect, so the expected values are its defaults: an offset of (1, -1) and
// black at alpha 127. One copy and the quad make 2 x 6 = 12 vertices, with the copy first so that
// it lies behind.
TEST_F(UIMeshEffectTest, AShadowDrawsAnOffsetHalfBlackCopyBehindTheQuad)
{
    ui::Graphic* graphic = MakeGraphic();
    ASSERT_EQ(Quad(), Rebuilt(graphic)) << "the plain quad";
    AddEffect<ui::Shadow>(graphic);
    const std::vector<Seen> built = Rebuilt(graphic);
    ASSERT_EQ(12u, built.size());
    EXPECT_EQ(Joined({Shifted(Quad(), 1, -1, ve::Color32{0, 0, 0, 127}), Quad()}), built);
}

TEST_F(UIMeshEffectTest, AnOutlineDrawsFourDiagonalCopiesThenTheQuad)
{
    ui::Graphic* graphic = MakeGraphic();
    auto* outline = AddEffect<ui::Outline>(graphic);
    ui::Shadow_set_effectDistance(outline, ve::Vector2{2, 3});
    ui::Shadow_set_effectColor(outline, ve::Color{1, 0, 0, 1});
    const ve::Color32 red{255, 0, 0, 255};
    const std::vector<Seen> built = Rebuilt(graphic);
    ASSERT_EQ(30u, built.size());
    // For a distance of (2, 3) the copies come in the order (+, +), (+, -), (-, +), (-, -), and
    // the quad last, on top. That is 5 x 6 = 30 vertices.
    EXPECT_EQ(Joined({Shifted(Quad(), 2, 3, red), Shifted(Quad(), 2, -3, red), Shifted(Quad(), -2, 3, red), Shifted(Quad(), -2, -3, red), Quad()}), built);
}

TEST_F(UIMeshEffectTest, TheShadowsAlphaFollowsTheVertexOnlyWithUseGraphicAlpha)
{
    ui::Graphic* graphic = MakeGraphic();
    auto* shadow = AddEffect<ui::Shadow>(graphic);
    // Borrowed from the shared pool and released at the end of the test. The vertex work is called
    // directly on this list, without a mesh.
    managed::ListObject* verts = ui::ListPool_Get(managed::ClassOf<ve::UIVertex>());
    ve::UIVertex vertex{};
    for (uint8_t alpha : {128, 10, 77})
    {
        vertex.color = ve::Color32{255, 255, 255, alpha};
        managed::ListAddRaw(verts, &vertex);
    }
    // Takes the item array from the list on each call, because appending can replace the array
    // when it runs out of room.
    auto alphas = [verts] {
        std::vector<int> result;
        for (int32_t i = 0; i < verts->m_Size; ++i)
            result.push_back(verts->m_Items->Elements<ve::UIVertex>()[i].color.a);
        return result;
    };
    // The range [0, 2): two copies in place, the two originals appended.
    ui::Shadow_ApplyShadowZeroAlloc(shadow, verts, ve::Color32{0, 0, 0, 255}, 0, 2, 0, 0);
    EXPECT_EQ((std::vector<int>{128, 10, 77, 128, 10}), alphas());
    ui::Shadow_set_useGraphicAlpha(shadow, false);
    // The range [2, 5) of {128, 10, 77, 128, 10} is 77, 128, 10. These three places become copies
    // with alpha 200, and the originals 77, 128, 10 are appended, which gives the eight values
    // below. The end is exclusive and refers to the size before appending.
    ui::Shadow_ApplyShadowZeroAlloc(shadow, verts, ve::Color32{0, 0, 0, 200}, 2, 5, 0, 0);
    EXPECT_EQ((std::vector<int>{128, 10, 200, 200, 200, 77, 128, 10}), alphas()) << "the effect alpha whatever the vertex";
    ui::ListPool_Release(managed::ClassOf<ve::UIVertex>(), verts);
}

TEST_F(UIMeshEffectTest, TheDistanceIsClampedAnEqualOneMarksNothingTheSameColourStillMarks)
{
    ui::Graphic* graphic = MakeGraphic();
    auto* shadow = AddEffect<ui::Shadow>(graphic);
    // Adding the effect may queue the graphic, so the queue is emptied first; otherwise a later
    // Queued() would prove nothing about the setters.
    Frame();
    ASSERT_FALSE(Queued(graphic));

    // Each axis is limited to the range -600 to 600 by itself.
    ui::Shadow_set_effectDistance(shadow, ve::Vector2{1000, -1000});
    EXPECT_EQ(600.0f, ui::Shadow_get_effectDistance(shadow).x);
    EXPECT_EQ(-600.0f, ui::Shadow_get_effectDistance(shadow).y);
    EXPECT_TRUE(Queued(graphic));
    Frame();
    // Passes the clamped value and not the 1000 from before, so it equals what is stored and the
    // setter returns without marking.
    ui::Shadow_set_effectDistance(shadow, ve::Vector2{600, -600});
    EXPECT_FALSE(Queued(graphic)) << "an unchanged distance";

    ui::Shadow_set_effectColor(shadow, ui::Shadow_get_effectColor(shadow));
    EXPECT_TRUE(Queued(graphic)) << "the colour setter marks without comparing";
    Frame();
    // The value is already true, as the previous test shows by its alphas following the vertices,
    // so this setter marks without comparing as well.
    ui::Shadow_set_useGraphicAlpha(shadow, true);
    EXPECT_TRUE(Queued(graphic));
}

TEST_F(UIMeshEffectTest, ADisabledShadowLeavesTheQuadButADisabledPositionAsUV1StillWrites)
{
    ui::Graphic* graphic = MakeGraphic();
    auto* shadow = AddEffect<ui::Shadow>(graphic);
    Frame();
    ve::Behaviour_set_enabled(shadow, false);
    EXPECT_TRUE(Queued(graphic)) << "disabling rebuilds the graphic without the effect";
    EXPECT_EQ(Quad(), Rebuilt(graphic));
    // Rebuilt() does not empty the queue, so this frame is needed before the check that enabling
    // queues the graphic again.
    Frame();
    ve::Behaviour_set_enabled(shadow, true);
    EXPECT_TRUE(Queued(graphic));
    Frame();

    // The shadow is enabled again by now and would add its copy to the mesh, so it has to go
    // before the other effect is looked at alone.
    ve::Object_DestroyImmediate(shadow);
    auto* uv1 = AddEffect<ui::PositionAsUV1>(graphic);
    ve::Behaviour_set_enabled(uv1, false);
    std::vector<Seen> expected = Quad();
    for (Seen& v : expected)
    {
        // For the corner at (-5, -10) this expects uv1 (-5, -10), even though the effect is
        // disabled: it does not check its own state.
        v.u1 = v.x;
        v.v1 = v.y;
    }
    EXPECT_EQ(expected, Rebuilt(graphic)) << "uv1 is the position, uv0 unchanged";
}

TEST_F(UIMeshEffectTest, AnEffectWithoutAGraphicRaisesNothing)
{
    ve::GameObject* go = MakeObject("Bare");
    auto* shadow = AddEffect<ui::Shadow>(go, managed::ClassOf<ui::Shadow>());
    EXPECT_EQ(nullptr, ui::BaseMeshEffect_get_graphic(shadow));
    ve::Behaviour_set_enabled(shadow, false);
    ve::Behaviour_set_enabled(shadow, true);
    ui::BaseMeshEffect_OnDidApplyAnimationProperties(shadow);
    ui::Shadow_set_effectColor(shadow, ve::Color{1, 1, 1, 1});
    ui::Shadow_set_effectDistance(shadow, ve::Vector2{4, 4});
    ui::Shadow_set_useGraphicAlpha(shadow, false);
    // Counts the whole queue and not one graphic, which works because SetUp has emptied it. Each
    // call above would normally queue a graphic.
    EXPECT_EQ(0, ui::IndexedSet_get_Count(ui::CanvasUpdateRegistry_get_instance()->m_GraphicRebuildQueue));

    // A graphic added later is found.
    (void)ve::GameObject_AddComponent(go, ve::TypeOf<ve::CanvasRenderer>());
    auto* graphic = static_cast<ui::Graphic*>(ve::GameObject_AddComponent(go, managed::ClassGetSystemType(g_QuadGraphic)));
    // The earlier null was not kept as an answer; the effect looks again until it finds a graphic.
    EXPECT_EQ(graphic, ui::BaseMeshEffect_get_graphic(shadow));
}

// The two paths are compared with each other and not with a written list. The halves in the
// distance and a second effect after the outline make a path that skips or reorders an effect show
// up.
TEST_F(UIMeshEffectTest, TheMeshPathGivesTheSameMeshAsTheVertexHelperPath)
{
    ui::Graphic* graphic = MakeGraphic();
    auto* outline = AddEffect<ui::Outline>(graphic);
    ui::Shadow_set_effectDistance(outline, ve::Vector2{1.5f, 2.5f});
    AddEffect<ui::PositionAsUV1>(graphic);
    const std::vector<Seen> helperPath = Rebuilt(graphic, false);
    ASSERT_EQ(30u, helperPath.size());
    EXPECT_EQ(helperPath, Rebuilt(graphic, true));
}

TEST_F(UIMeshEffectTest, TheMeshFormGivesItsVertexHelperBackWhenTheEffectThrows)
{
    ui::Graphic* graphic = MakeGraphic();
    auto* failing = AddEffect<ui::BaseMeshEffect>(ve::Component_get_gameObject(graphic), g_FailingEffect);
    // Serves only as a mesh to hand in; its content does not matter, since the effect throws
    // before changing it.
    ve::Mesh* mesh = ui::Graphic_get_workerMesh();
    ui::ObjectPool* positions = ui::ListPool_SharedPool(managed::ClassOf<ve::Vector3>());
    // Lists created minus lists waiting in the pool are the ones lent out. The number is compared
    // before and after, not with 0, because other code may hold lists of the same type.
    auto lent = [positions] { return ui::ObjectPool_get_countAll(positions) - ui::ObjectPool_get_countInactive(positions); };
    const int32_t lentBefore = lent();
    std::string raised;
    // A managed exception arrives as the C++ type Raised. If nothing is thrown, `raised` stays
    // empty and the check on the class name fails, so the pool check cannot pass unnoticed for a
    // call that never failed.
    try
    {
        ui::BaseMeshEffect_ModifyMesh(failing, mesh);
    }
    catch (const managed::Raised& error)
    {
        raised = managed::ClassGetName(managed::ObjectGetClass(error.GetException()));
    }
    EXPECT_EQ("InvalidOperationException", raised);
    EXPECT_EQ(lentBefore, lent())
        << "the helper's lists are back in their pools";
}
