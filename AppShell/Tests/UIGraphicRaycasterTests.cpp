// The graphic raycaster in the player started as main starts it (headless, on the sample without its
// second scene): depth order and result indices, the graphics that are never hit, overlay canvases,
// world canvases seen from behind, and 3D blocking objects (the player's physics and a double of the
// all-hits query).
#include <gtest/gtest.h>

#include "AppShell/Tests/UIGraphicTestSupport.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/EventSystem.h"
#include "ManagedApi/UI/GraphicRaycaster.h"
#include "ManagedApi/UI/RaycastMethodCache.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Objects/GameObject.h"

using namespace uigraphic_tests;

namespace
{
    // The all-hits double's answer: one hit at this distance, or none when negative.
    float g_BlockingDistance = -1.0f;
    // Filled in by DeclareQueries. BlockingHits makes its array from this class, so the image has
    // to be declared before the double is called.
    managed::Class* g_HitClass = nullptr;
    // Ignores the ray, the distance limit and the mask, so the answer depends on
    // g_BlockingDistance alone: 4 gives an array with one hit at 4, 0 still gives one hit, and -1
    // gives an empty array rather than null.
    managed::Object* BlockingHits(ve::Ray, float, int32_t)
    {
        const size_t count = g_BlockingDistance >= 0.0f ? 1 : 0;
        managed::Array* hits = managed::ArrayNew(g_HitClass, count);
        if (count == 1)
            static_cast<ve::RaycastHit*>(managed::ArrayElementAddress(hits, sizeof(ve::RaycastHit), 0))->m_Distance = g_BlockingDistance;
        return hits;
    }
    class Queries : public managed::Object
    {
    };
    managed::Method* g_BlockingMethod = nullptr;
    // The hit class is looked up first because the method's declared return type, a
    // one-dimensional array of hits, is built from it.
    void DeclareQueries(managed::Image* image)
    {
        g_HitClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.PhysicsModule.dll"), "VeltoEngine", "RaycastHit");
        auto queries = managed::DeclareClass<Queries>(image, "UIRaycasterTests", "Queries");
        g_BlockingMethod = queries.Method<&BlockingHits>("BlockingHits").Returns(managed::ArrayClassOf(g_HitClass, 1)).Get();
    }

    struct RaycasterTest : UIGraphicTest
    {
        // Hides the base's static function of the same name, so the base has to be called by name
        // or the shared test classes would not be registered. DeclareQueries sets
        // g_BlockingMethod, which keeps a second run of the suite in one process from registering
        // the image again.
        static void SetUpTestSuite()
        {
            UIGraphicTest::SetUpTestSuite();
            if (g_BlockingMethod == nullptr)
                managed::RegisterImageContents("UIRaycasterTests.dll", &DeclareQueries);
        }
        // With a parent given, MakeUI does not enter the object in m_Made; it goes when its canvas
        // is destroyed. The default rect lies around the canvas's centre, which is where the tests
        // point.
        ui::Graphic* AddGraphic(ve::GameObject* parent, const char* name, ve::Vector2 size = {100, 100})
        {
            ve::GameObject* go = MakeUI(name, parent, size);
            return Add<ui::Graphic>(go, PlainGraphicClass());
        }
        ui::GraphicRaycaster* AddRaycaster(ve::GameObject* canvasObject)
        {
            return Add<ui::GraphicRaycaster>(canvasObject, ui::GraphicRaycasterClass());
        }
        static ui::PointerEventData* PointerAt(ve::Vector2 position)
        {
            ui::PointerEventData* data = ui::PointerEventData_New(nullptr);
            data->position = position;
            return data;
        }
        static managed::ListObject* NewResults() { return static_cast<managed::ListObject*>(managed::ObjectNew(ui::RaycastResultListClass())); }
        static ui::RaycastResult ResultAt(managed::ListObject* results, int32_t i) { return ui::ListItem<ui::RaycastResult>(results, i); }
        // Goes from the native camera component to its managed wrapper, because the tests compare
        // this pointer with the raycaster's event camera.
        static ve::Camera* MainCamera()
        {
            ::GameObject* camera = FindGameObjectByName("Main Camera");
            EXPECT_NE(nullptr, camera);
            return static_cast<ve::Camera*>(GetOrCreateScriptingWrapper(camera->QueryComponent<Camera>()));
        }
        // A world canvas at the origin facing the main camera (or away from it), one unit per 100.
        ve::GameObject* MakeWorldCanvas(bool facingAway)
        {
            ve::GameObject* go = MakeCanvas(2, "World Canvas");
            ve::Transform* t = ve::GameObject_get_transform(go);
            // 200 at a scale of 0.01 makes the canvas 2 world units wide, so a default graphic of
            // 100 covers 1 unit around the origin.
            ve::RectTransform_set_sizeDelta(RectOf(go), ve::Vector2{200, 200});
            ve::Transform_set_position(t, ve::Vector3{0, 0, 0});
            ve::Transform_set_localScale(t, ve::Vector3{0.01f, 0.01f, 0.01f});
            // A half turn about y leaves the centre at the origin, so the same screen point still
            // lies over the graphic and just the side seen changes.
            if (facingAway)
                ve::Transform_set_eulerAngles(t, ve::Vector3{0, 180, 0});
            // Set on the native canvas through the wrapper's pointer; the raycaster then reports
            // this camera as its event camera.
            NativeCanvas(go)->SetCamera(static_cast<Camera*>(MainCamera()->m_CachedPtr));
            return go;
        }
        static ve::Vector2 ScreenPointOf(ve::Vector3 world)
        {
            const ve::Vector3 p = ve::Camera_WorldToScreenPoint(MainCamera(), world);
            return ve::Vector2{p.x, p.y};
        }
    };
}

// Low, High, NotTarget and Unplaced overlap at the canvas's centre, so what is hit there depends
// on depth and the target flag, not on position.
TEST_F(RaycasterTest, HitsComeHighestDepthFirstAndSkipUnplacedOrNonTargets)
{
    ve::GameObject* canvas = MakeCanvas(0);
    ui::Graphic* low = AddGraphic(canvas, "Low");
    ui::Graphic* high = AddGraphic(canvas, "High");
    ui::Graphic* notTarget = AddGraphic(canvas, "NotTarget");
    ui::Graphic* unplaced = AddGraphic(canvas, "Unplaced");
    ui::Graphic* elsewhere = AddGraphic(canvas, "Elsewhere", {10, 10});
    // A 10 wide rect moved 200 to the right spans 195 to 205 from the centre, so the pointer
    // misses it. Its depth of 11 would put it first if the rect were not tested.
    ve::RectTransform_set_anchoredPosition(RectOf(ve::Component_get_gameObject(elsewhere)), ve::Vector2{200, 0});
    DepthOverrides()[ui::Graphic_get_canvasRenderer(low)] = 5;
    DepthOverrides()[ui::Graphic_get_canvasRenderer(high)] = 7;
    DepthOverrides()[ui::Graphic_get_canvasRenderer(notTarget)] = 9;
    // A depth of -1 marks a graphic that has no place in the canvas's drawing order yet.
    DepthOverrides()[ui::Graphic_get_canvasRenderer(unplaced)] = -1;
    DepthOverrides()[ui::Graphic_get_canvasRenderer(elsewhere)] = 11;
    // Its depth of 9 is above High's 7, so it would lead the results if the flag were ignored.
    ui::Graphic_set_raycastTarget(notTarget, false);
    ui::GraphicRaycaster* raycaster = AddRaycaster(canvas);
    ui::GraphicRaycaster_set_blockingObjects(raycaster, ui::BlockingObjects::All);  // overlay: never consulted
    EXPECT_EQ(nullptr, ui::BaseRaycaster_get_eventCamera(raycaster));

    // The canvas's centre on the screen.
    ve::Vector3 centre = ve::Transform_get_position(ve::GameObject_get_transform(canvas));
    managed::ListObject* results = NewResults();
    ui::RaycastResult earlier{};
    // An entry already in the list shows that the raycaster appends and numbers from the list's
    // size: one earlier entry plus two hits makes 3, and the hits get indices 1 and 2.
    managed::ListAddRaw(results, &earlier);
    ui::BaseRaycaster_Raycast(raycaster, PointerAt(ve::Vector2{centre.x, centre.y}), results);
    ASSERT_EQ(3, results->m_Size);
    const ui::RaycastResult first = ResultAt(results, 1);
    const ui::RaycastResult second = ResultAt(results, 2);
    EXPECT_EQ(ve::Component_get_gameObject(high), first.m_GameObject);
    EXPECT_EQ(7, first.depth);
    EXPECT_EQ(1.0f, first.index);
    EXPECT_EQ(ve::Component_get_gameObject(low), second.m_GameObject);
    EXPECT_EQ(5, second.depth);
    EXPECT_EQ(2.0f, second.index);
    EXPECT_EQ(0.0f, first.distance);
    EXPECT_EQ(static_cast<ui::BaseRaycaster*>(raycaster), first.module);
    EXPECT_EQ(centre.x, first.screenPosition.x);

    // A pointer off the screen hits nothing.
    managed::ListClearRaw(results);
    // The list is cleared first because a cast adds to it. Only x leaves the screen; y stays at
    // the centre.
    ui::BaseRaycaster_Raycast(raycaster, PointerAt(ve::Vector2{-10, centre.y}), results);
    EXPECT_EQ(0, results->m_Size);
}

TEST_F(RaycasterTest, AWorldCanvasSeenFromBehindIsHitOnlyWhenReversedGraphicsCount)
{
    ve::GameObject* canvas = MakeWorldCanvas(true);
    ui::Graphic* graphic = AddGraphic(canvas, "Back");
    // Depth 0 is the lowest used here that counts as placed. Overriding it frees the test from
    // whether the canvas has been through a drawing pass.
    DepthOverrides()[ui::Graphic_get_canvasRenderer(graphic)] = 0;
    ui::GraphicRaycaster* raycaster = AddRaycaster(canvas);
    EXPECT_EQ(MainCamera(), ui::BaseRaycaster_get_eventCamera(raycaster));
    EXPECT_TRUE(ui::GraphicRaycaster_get_ignoreReversedGraphics(raycaster));
    managed::ListObject* results = NewResults();
    const ve::Vector2 point = ScreenPointOf(ve::Vector3{0, 0, 0});
    ui::BaseRaycaster_Raycast(raycaster, PointerAt(point), results);
    EXPECT_EQ(0, results->m_Size);
    // The same list serves both casts without clearing, since the first one left it empty.
    ui::GraphicRaycaster_set_ignoreReversedGraphics(raycaster, false);
    ui::BaseRaycaster_Raycast(raycaster, PointerAt(point), results);
    ASSERT_EQ(1, results->m_Size);
    // Five units from the camera, less its near plane when the ray starts there.
    EXPECT_GT(ResultAt(results, 0).distance, 4.0f);
    EXPECT_LE(ResultAt(results, 0).distance, 5.001f);
}

// Works in two stages: a real collider shows that the player's physics reaches the raycaster, then
// the double sets exact distances that a collider could not give reliably.
TEST_F(RaycasterTest, ThreeDBlockersAtOrBeforeTheGraphicDropIt)
{
    ve::GameObject* canvas = MakeWorldCanvas(false);
    ui::Graphic* graphic = AddGraphic(canvas, "Front");
    DepthOverrides()[ui::Graphic_get_canvasRenderer(graphic)] = 0;
    ui::GraphicRaycaster* raycaster = AddRaycaster(canvas);
    const ve::Vector2 point = ScreenPointOf(ve::Vector3{0, 0, 0});
    managed::ListObject* results = NewResults();
    ui::BaseRaycaster_Raycast(raycaster, PointerAt(point), results);
    // An assertion that ends the test, because the next line reads entry 0.
    ASSERT_EQ(1, results->m_Size) << "nothing blocks without blocking objects";
    const float distance = ResultAt(results, 0).distance;

    // The player's physics: a box between the camera and the canvas.
    ui::GraphicRaycaster_set_blockingObjects(raycaster, ui::BlockingObjects::ThreeD);
    ve::GameObject* box = ve::GameObject_New(managed::StringNew("Blocker"));
    // Listed for TearDown in case an assertion ends the test early. After the explicit destroy
    // below, TearDown finds the object dead and skips it.
    m_Made.push_back(box);
    ve::Transform_set_position(ve::GameObject_get_transform(box), ve::Vector3{0, 0, -2});
    managed::Class* boxClass = managed::ClassFromName(managed::ImageFromName("VeltoEngine.PhysicsModule.dll"), "VeltoEngine", "BoxCollider");
    ASSERT_NE(nullptr, boxClass);
    ASSERT_NE(nullptr, ve::GameObject_AddComponent(box, managed::ClassGetSystemType(boxClass)));
    Player()->Controller().DisplayLink()->Fire();
    managed::ListClearRaw(results);
    ui::BaseRaycaster_Raycast(raycaster, PointerAt(point), results);
    EXPECT_EQ(0, results->m_Size);
    ve::Object_DestroyImmediate(box);

    // The all-hits query's first hit decides: before, at and past the graphic's distance.
    ui::RaycastMethodCache* cache = ui::RaycastMethodCache_GetInstance();
    // The cache is shared beyond this test, so the real delegate is kept and put back at the end.
    // The loop uses EXPECT rather than ASSERT so that a failed case still gets there.
    managed::Delegate* real = cache->raycast3DAll;
    ASSERT_NE(nullptr, real);
    // The delegate's class is taken from the real one so that the signature matches; the target is
    // null because BlockingHits is static.
    cache->raycast3DAll = managed::DelegateNew(managed::ObjectGetClass(real), nullptr, g_BlockingMethod);
    struct Case
    {
        float blocker;
        int32_t hits;
    };
    // If the graphic were at 4.7, the blockers would be at 3.7, 4.7 and 5.7, then absent, giving
    // 0, 0, 1 and 1 hits. An equal distance blocks, and the reused float makes that comparison
    // exact.
    for (const Case& c : {Case{distance - 1.0f, 0}, Case{distance, 0}, Case{distance + 1.0f, 1}, Case{-1.0f, 1}})
    {
        g_BlockingDistance = c.blocker;
        managed::ListClearRaw(results);
        ui::BaseRaycaster_Raycast(raycaster, PointerAt(point), results);
        EXPECT_EQ(c.hits, results->m_Size) << "blocker at " << c.blocker << ", graphic at " << distance;
    }
    cache->raycast3DAll = real;
    g_BlockingDistance = -1.0f;
}

// The object has no parent and no canvas of its own, so the raycaster finds none to take graphics
// from and has to leave the list empty.
TEST_F(RaycasterTest, ARaycasterWithoutACanvasCastsNothing)
{
    ve::GameObject* go = MakeUI("NoCanvas", nullptr, {10, 10}, false);
    ui::GraphicRaycaster* raycaster = AddRaycaster(go);
    managed::ListObject* results = NewResults();
    ui::BaseRaycaster_Raycast(raycaster, PointerAt(ve::Vector2{1, 1}), results);
    EXPECT_EQ(0, results->m_Size);
}
