// The canvas module's managed side over its real internal calls: the registration table, null and
// destroyed receivers, the canvas properties, the rect-transform utilities (native and managed), the
// renderer's material forms, the canvas group's raycast filter and the UI vertex streams, on a
// started managed runtime with the UI module's assembly and the object model's canvas classes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UIModule/CanvasApi.h"
#include "ManagedApi/UIModule/CanvasRendererApi.h"
#include "ManagedApi/UIModule/UIModule.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UIVertexStreams.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/ComponentRules/ComponentRules.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/SteadyAllocation.h"

// Declared at global scope on purpose: inside the unnamed namespace below, this would name a
// different function, local to this file, and the call in BeforeEngineClasses would not link.
void ProvideUIClassImplementations();

namespace
{
    using namespace VeltoEngine;

    // A fixed 640 by 480 screen. The getScreenSize service in SetUp answers the same figures, so a
    // new size has to be entered in both places.
    class UIScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return 640; }
        int GetHeight() const override { return 480; }
    };

    // A plain global, because CountRender has no receiver that could carry the count. It keeps its
    // value from test to test, so a test that reads it sets it to 0 first.
    int g_Renders = 0;
    void CountRender() { ++g_Renders; }
    // Null until the callback given to RegisterImageContents has run; the will-render test looks
    // up CountRender in it by name.
    managed::Class* g_Handlers = nullptr;

    // Setup is split around the creation of the engine classes: native class implementations are
    // supplied before it, managed images and internal calls after it. Both overrides run the base
    // step first and then add to it.
    class CanvasBindingsEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            // The job queue is shared, so the job system is created only if nobody has done so
            // yet.
            if (!IsJobQueueCreated())
                CreateJobSystem();
            // The tests create cameras, textures, materials, canvases, groups and renderers by
            // type, so the implementations of these classes have to be supplied before the engine
            // classes are set up.
            ProvideCameraClassImplementation();
            ProvideMeshClassImplementation();
            ProvideTextureClassImplementations();
            ProvideMaterialClassImplementation();
            ProvideUIClassImplementations();
            ProvideCanvasRendererClassImplementation();
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterUIModuleImage();
            RegisterTextRenderingModuleImage();
            RegisterExportInternalCalls();
            // The image name must match the one in the fixture's constructor. The class is
            // declared inside the callback because it needs the image, which is only handed over
            // there.
            managed::RegisterImageContents("CanvasBindingsTests.dll", [](managed::Image* image) {
                auto handlers = managed::DeclareDerivedClass(image, "Tests", "Handlers", managed::GetCoreClass("System", "Object"));
                handlers.Method<&CountRender>("CountRender");
                g_Handlers = handlers.Get();
            });
        }
    };

    // Gives each test a screen, camera services and a render manager, and helpers that build
    // native objects and wrap them for the managed calls. Objects created without a parent are
    // remembered as roots and destroyed in TearDown; anything that is not in a game object
    // hierarchy must be deleted by the test itself.
    class CanvasBindingsTest : public ScriptComponentTest
    {
    protected:
        CanvasBindingsTest() : ScriptComponentTest({"VeltoEngine.UIModule.dll", "VeltoEngine.TextRenderingModule.dll", "CanvasBindingsTests.dll"}) {}
        void SetUp() override
        {
            ScriptComponentTest::SetUp();
            // Nothing here deletes the screen; ReleaseScreenManager in TearDown is the counterpart
            // of this call.
            InitializeScreenManager(new UIScreen());
            CameraServices services;
            // The unnamed first argument is ignored, so the size is the same whatever is asked
            // for.
            services.getScreenSize = [](int, int& width, int& height) {
                width = 640;
                height = 480;
            };
            InstallCameraServices(services);
            // Comes last, when the screen and the camera services are already in place; TearDown
            // undoes the three in the opposite order.
            CreateRenderManager();
        }
        void TearDown() override
        {
            // Roots are looked up by ID, newest first. One that a test has already destroyed is no
            // longer found and is skipped, where a stored pointer would dangle.
            for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
                if (::GameObject* go = static_cast<::GameObject*>(FindRegisteredObject(*it)))
                    DestroyGameObjectHierarchy(*go);
            m_Roots.clear();
            // The managers go only after the objects, so canvases and cameras are destroyed while
            // the render manager and the services still exist.
            DestroyRenderManager();
            ResetCameraServices();
            ReleaseScreenManager();
            ScriptComponentTest::TearDown();
        }

        ::GameObject* NewUIObject(const char* name, ::Transform* parent = nullptr, bool rect = true)
        {
            // Exactly one transform type is requested. With rect = false the object gets a plain
            // Transform, and RectOf must not be used on it.
            const TypeRecord* types[] = {rect ? TYPEOF(RectTransform) : TYPEOF(Transform)};
            ::GameObject* go = CreateGameObjectWithComponents(name, types, 1);
            // A child is not recorded in m_Roots, because destroying its root takes the whole
            // hierarchy with it.
            if (parent != nullptr)
                EXPECT_TRUE(SetParent(*static_cast<::Transform*>(go->GetTransformComponent()), parent, kLocalPositionStays));
            else
                m_Roots.push_back(go->GetInstanceID());
            return go;
        }
        // Creates a component and takes it through its start in a fixed order: Reset fills in the
        // defaults, then it is attached, then woken. It is attached before AwakeAfterLoad so that
        // it already has its game object when it wakes.
        template<class T>
        T* Add(::GameObject& go)
        {
            T* component = CreateObjectOfType<T>();
            component->Reset();
            go.AddComponentInternal(component);
            component->AwakeAfterLoad(kDefaultAwakeFromLoad);
            return component;
        }
        // Follows the same steps as Add, with the render mode set in between: after Reset, which
        // could otherwise overwrite it, and before the canvas is attached and woken, so that it
        // wakes in the requested mode.
        UI::Canvas* NewCanvas(const char* name, int32_t mode, ::Transform* parent = nullptr)
        {
            ::GameObject* go = NewUIObject(name, parent);
            UI::Canvas* canvas = CreateObjectOfType<UI::Canvas>();
            canvas->Reset();
            canvas->SetRenderMode(mode);
            go->AddComponentInternal(canvas);
            canvas->AwakeAfterLoad(kDefaultAwakeFromLoad);
            return canvas;
        }
        // The cast is unchecked, so T must be the managed counterpart of the object's native
        // class. The names collide: ::Material is the native class, VeltoEngine::Material the
        // managed one. An existing wrapper is returned again, which lets tests compare wrappers by
        // pointer.
        template<class T>
        T* Wrap(::Object* object)
        {
            return reinterpret_cast<T*>(GetOrCreateScriptingWrapper(object));
        }
        // Valid only for objects created with rect = true; the downcast is not checked.
        static ::RectTransform& RectOf(::Component& c) { return *static_cast<::RectTransform*>(c.GetGameObject().GetTransformComponent()); }
        static ::RectTransform& RectOf(::GameObject& go) { return *static_cast<::RectTransform*>(go.GetTransformComponent()); }

        // Instance IDs of the parentless objects in order of creation. IDs and not pointers, since
        // a test may destroy a root before TearDown does.
        std::vector<int32_t> m_Roots;
    };

    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the message after the type name does not matter. The empty text that stands for "nothing
    // raised" gives false.
    bool IsNullReference(const std::string& raised) { return raised.rfind("System.NullReferenceException", 0) == 0; }

    // A List`1 of the element class whose array has room for capacity elements.
    managed::ListObject* NewList(managed::Class* element, size_t capacity = 0)
    {
        // The generic List`1 is first inflated with the element class, which gives the closed type
        // that ObjectNew needs.
        auto* list = static_cast<managed::ListObject*>(
            managed::ObjectNew(managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1)));
        // No constructor is called here, so the array is put in by hand. Capacity is only room:
        // m_Size is not touched, and whoever writes items directly must set it, as VertexList
        // does.
        list->m_Items = managed::ArrayNew(element, capacity);
        return list;
    }
    // A raw pointer into the list's present array. T must match the element class, which is not
    // checked, and the pointer must be fetched again after a call that may grow the list, since
    // growing replaces m_Items. Writing through it changes neither m_Size nor m_Version.
    template<class T>
    T* ItemsOf(managed::ListObject* list)
    {
        return list->m_Items->Elements<T>();
    }
}

VELTO_TEST_ENVIRONMENT(CanvasBindingsEnvironment);

// Every internal call of the canvas module resolves by its full name.
TEST_F(CanvasBindingsTest, EveryCanvasModuleCallIsRegisteredByFullName)
{
    // The lookup is by exact text, so the INTERNAL_CALL_ prefix belongs to the name wherever it
    // appears.
    const char* kCalls[] = {
        "VeltoEngine.CanvasGroup::get_alpha", "VeltoEngine.CanvasGroup::set_alpha", "VeltoEngine.CanvasGroup::get_interactable",
        "VeltoEngine.CanvasGroup::set_interactable", "VeltoEngine.CanvasGroup::get_blocksRaycasts", "VeltoEngine.CanvasGroup::set_blocksRaycasts",
        "VeltoEngine.CanvasGroup::get_ignoreParentGroups", "VeltoEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
        "VeltoEngine.CanvasRenderer::INTERNAL_CALL_GetColor", "VeltoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
        "VeltoEngine.CanvasRenderer::DisableRectClipping", "VeltoEngine.CanvasRenderer::set_hasPopInstruction",
        "VeltoEngine.CanvasRenderer::get_materialCount", "VeltoEngine.CanvasRenderer::set_materialCount", "VeltoEngine.CanvasRenderer::SetMaterial",
        "VeltoEngine.CanvasRenderer::set_popMaterialCount", "VeltoEngine.CanvasRenderer::SetPopMaterial", "VeltoEngine.CanvasRenderer::SetTexture",
        "VeltoEngine.CanvasRenderer::SetAlphaTexture", "VeltoEngine.CanvasRenderer::SetMesh", "VeltoEngine.CanvasRenderer::Clear",
        "VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal", "VeltoEngine.CanvasRenderer::SplitIndicesStreamsInternal",
        "VeltoEngine.CanvasRenderer::CreateUIVertexStreamInternal", "VeltoEngine.CanvasRenderer::get_cull", "VeltoEngine.CanvasRenderer::set_cull",
        "VeltoEngine.CanvasRenderer::get_absoluteDepth", "VeltoEngine.CanvasRenderer::get_hasMoved",
        "VeltoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint", "VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
        "VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect", "VeltoEngine.Canvas::get_renderMode", "VeltoEngine.Canvas::get_isRootCanvas",
        "VeltoEngine.Canvas::get_worldCamera", "VeltoEngine.Canvas::get_scaleFactor", "VeltoEngine.Canvas::set_scaleFactor",
        "VeltoEngine.Canvas::get_referencePixelsPerUnit", "VeltoEngine.Canvas::set_referencePixelsPerUnit", "VeltoEngine.Canvas::get_pixelPerfect",
        "VeltoEngine.Canvas::get_renderOrder", "VeltoEngine.Canvas::get_overrideSorting", "VeltoEngine.Canvas::set_overrideSorting",
        "VeltoEngine.Canvas::get_sortingOrder", "VeltoEngine.Canvas::set_sortingOrder", "VeltoEngine.Canvas::get_targetDisplay",
        "VeltoEngine.Canvas::get_sortingLayerID", "VeltoEngine.Canvas::set_sortingLayerID", "VeltoEngine.Canvas::get_rootCanvas",
        "VeltoEngine.Canvas::GetDefaultCanvasMaterial", "VeltoEngine.Canvas::GetETC1SupportedCanvasMaterial", "VeltoEngine.UISystemProfilerApi::BeginSample",
        "VeltoEngine.UISystemProfilerApi::EndSample", "VeltoEngine.UISystemProfilerApi::AddMarker",
    };
    // Guards the table itself: a forgotten comma would join two neighbouring literals into one,
    // the count would fall to 52 and two names would go unchecked.
    static_assert(std::size(kCalls) == 53);
    // EXPECT and not ASSERT, so one run lists every name that fails to resolve.
    for (const char* name : kCalls)
        EXPECT_NE(nullptr, managed::LookupInternalCall(name)) << name;
}

// Null and destroyed canvases, groups and renderers raise the null reference; the utilities take
// null objects as null; the profiler calls do nothing.
TEST_F(CanvasBindingsTest, ReceiversMustLiveWhileTheUtilitiesTakeNullAsNull)
{
    ::GameObject* go = NewUIObject("Dead");
    UI::Canvas* canvas = Add<UI::Canvas>(*go);
    UI::CanvasGroup* group = Add<UI::CanvasGroup>(*go);
    UI::CanvasRenderer* renderer = Add<UI::CanvasRenderer>(*go);
    // The wrappers are made while the native objects still live, because Wrap needs the native
    // object. They stay usable as managed pointers after the destruction below.
    auto* managedCanvas = Wrap<Canvas>(canvas);
    auto* managedGroup = Wrap<CanvasGroup>(group);
    auto* managedRenderer = Wrap<CanvasRenderer>(renderer);
    // The control case: the same receiver raises nothing while it lives, so the exceptions below
    // come from its destruction.
    EXPECT_EQ("", ManagedRaisedText([&] { (void)Canvas_get_sortingOrder(managedCanvas); }));
    DestroyGameObjectHierarchy(*go);
    // Two kinds of bad receiver go through the same checks: a wrapper whose native object is gone,
    // and a null pointer. The casts give both the one type that the braced list needs.
    for (auto* dead : {static_cast<managed::Object*>(managedCanvas), static_cast<managed::Object*>(nullptr)})
    {
        EXPECT_TRUE(IsNullReference(ManagedRaisedText([&] { (void)Canvas_get_sortingOrder(static_cast<Canvas*>(dead)); })));
        EXPECT_TRUE(IsNullReference(ManagedRaisedText([&] { Canvas_set_scaleFactor(static_cast<Canvas*>(dead), 2); })));
    }
    EXPECT_TRUE(IsNullReference(ManagedRaisedText([&] { (void)CanvasGroup_get_alpha(managedGroup); })));
    EXPECT_TRUE(IsNullReference(ManagedRaisedText([&] { (void)CanvasGroup_get_alpha(nullptr); })));
    EXPECT_TRUE(IsNullReference(ManagedRaisedText([&] { (void)CanvasRenderer_get_materialCount(managedRenderer); })));
    EXPECT_TRUE(IsNullReference(ManagedRaisedText([&] { CanvasRenderer_SetColor(nullptr, Color{1, 1, 1, 1}); })));

    EXPECT_FALSE(RectTransformUtility_RectangleContainsScreenPoint(nullptr, Vector2{1, 2}, nullptr));
    // With neither transform nor canvas there is nothing to snap to, so the fractions must come
    // back exactly, hence EXPECT_EQ on floats.
    const Vector2 point = RectTransformUtility_PixelAdjustPoint(Vector2{10.3f, 4.7f}, nullptr, nullptr);
    EXPECT_EQ(10.3f, point.x);
    EXPECT_EQ(4.7f, point.y);
    const Rect rect = RectTransformUtility_PixelAdjustRect(nullptr, nullptr);
    EXPECT_EQ(0.0f, rect.width);
    EXPECT_EQ(0.0f, rect.height);
    EXPECT_EQ("", ManagedRaisedText([] {
        UISystemProfilerApi_BeginSample(0);
        UISystemProfilerApi_AddMarker(managed::StringNew("marker"), nullptr);
        UISystemProfilerApi_EndSample(0);
    }));
}

// A sorting order above 32767 keeps its low 16 bits, signed; a nested canvas without override
// sorting answers its sorting root's order, one that overrides its own.
TEST_F(CanvasBindingsTest, SortingOrdersAreSixteenBitAndComeFromTheSortingRoot)
{
    UI::Canvas* root = NewCanvas("Root", UI::kRenderModeWorldSpace);
    UI::Canvas* nested = NewCanvas("Nested", UI::kRenderModeWorldSpace, &RectOf(*root));
    auto* managedRoot = Wrap<Canvas>(root);
    auto* managedNested = Wrap<Canvas>(nested);
    // 32773 is 0x8005 in 16 bits; with the top bit read as the sign this is 32773 - 65536 =
    // -32763.
    Canvas_set_sortingOrder(managedRoot, 32768 + 5);
    EXPECT_EQ(-32763, Canvas_get_sortingOrder(managedRoot));
    // The nested canvas was never given an order; it does not override sorting, so the value comes
    // from the root.
    EXPECT_EQ(-32763, Canvas_get_sortingOrder(managedNested));
    EXPECT_FALSE(Canvas_get_isRootCanvas(managedNested));
    // A pointer comparison: it holds because the root has one wrapper, which both calls return.
    EXPECT_EQ(managedRoot, Canvas_get_rootCanvas(managedNested));
    // Overriding is switched on before the order is set, so that the 7 is the nested canvas's own.
    // The last check shows that it did not reach the root.
    Canvas_set_overrideSorting(managedNested, true);
    Canvas_set_sortingOrder(managedNested, 7);
    EXPECT_EQ(7, Canvas_get_sortingOrder(managedNested));
    EXPECT_EQ(-32763, Canvas_get_sortingOrder(managedRoot));
}

// Without a camera a point on an overlay element's edge is inside and 0.001 beyond is not; under a
// camera a turned element is hit through either triangle of its quad.
TEST_F(CanvasBindingsTest, ScreenPointsOnEdgesAndThroughEitherTriangleAreContained)
{
    ::GameObject* element = NewUIObject("Element");
    ::RectTransform& rect = RectOf(*element);
    // With the pivot in the lower left corner the position is that corner, so the element covers x
    // from 200 to 300 and y from 300 to 350.
    rect.SetPivot(Vector2f(0, 0));
    rect.SetSizeDelta(Vector2f(100, 50));
    rect.SetPosition(Vector3f(200, 300, 0));
    auto* managedRect = Wrap<VeltoEngine::RectTransform>(&rect);
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The true cases are an inner point, the right edge, the lower left corner and the top edge.
    // The false ones lie 0.001 right of 300, 0.001 below 300 and 50 left of 200. Floats near 300
    // are about 0.00003 apart, so 0.001 survives the rounding.
    for (const Case& c : {Case{250, 325, true}, Case{300, 320, true}, Case{200, 300, true}, Case{250, 350, true}, Case{300.001f, 320, false},
                          Case{250, 299.999f, false}, Case{150, 325, false}})
        EXPECT_EQ(c.inside, RectTransformUtility_RectangleContainsScreenPoint(managedRect, Vector2{c.x, c.y}, nullptr)) << c.x << ", " << c.y;

    ::GameObject* cameraObject = NewUIObject("Camera", nullptr, false);
    ::Camera* camera = Add<::Camera>(*cameraObject);
    ::GameObject* turned = NewUIObject("Turned");
    ::RectTransform& turnedRect = RectOf(*turned);
    // Four units a side around the centre pivot means local coordinates from -2 to 2 on both axes:
    // 1.6 is inside, and the 2.5 used further down is outside.
    turnedRect.SetSizeDelta(Vector2f(4, 4));
    turnedRect.SetPosition(Vector3f(0, 0, 10));
    turnedRect.SetRotation(EulerToQuaternion(Vector3f(0, 0.6f, 0)));
    // Read after size, position and rotation are set, because the matrix is a copy and would not
    // follow later changes.
    const Matrix4x4f toWorld = turnedRect.GetLocalToWorldMatrix();
    // Near corner 1 (top left) only the first triangle, near corner 3 (bottom right) only the second.
    for (const Vector3f& local : {Vector3f(-1.6f, 1.6f, 0), Vector3f(1.6f, -1.6f, 0)})
    {
        // The local point is carried forward through the element's matrix and the camera to the
        // screen. The utility has to find its way back from there, so the test needs no
        // hand-computed pixel positions.
        const Vector3f screen = camera->WorldToScreenPoint(toWorld.MultiplyPoint3(local));
        EXPECT_TRUE(RectTransformUtility_RectangleContainsScreenPoint(Wrap<VeltoEngine::RectTransform>(&turnedRect), Vector2{screen.x, screen.y},
                                                                      Wrap<VeltoEngine::Camera>(camera)));
    }
    // The counter-check: half a unit past the right edge must miss, so the hits above are not just
    // the answer to any point under a camera.
    const Vector3f outside = camera->WorldToScreenPoint(toWorld.MultiplyPoint3(Vector3f(2.5f, 0, 0)));
    EXPECT_FALSE(RectTransformUtility_RectangleContainsScreenPoint(Wrap<VeltoEngine::RectTransform>(&turnedRect), Vector2{outside.x, outside.y},
                                                                   Wrap<VeltoEngine::Camera>(camera)));
}

// At scale factor 2 on a pixel-perfect overlay, 10.3 from the reference corner snaps to 10.5 and 10.2
// to 10.0; a world-space canvas answers the rectangle unchanged.
TEST_F(CanvasBindingsTest, PixelSnappingFollowsTheScaleFactorAndSkipsWorldSpace)
{
    UI::Canvas* overlay = NewCanvas("Overlay", UI::kRenderModeScreenSpaceOverlay);
    overlay->SetPixelPerfect(true);
    overlay->SetScaleFactor(2.0f);
    // Called by hand to bring the canvas rectangle in line with the new scale factor before it is
    // read as the reference.
    UI::Canvas::UpdateCanvasRectTransform(*overlay, false);
    const Rectf reference = RectOf(*overlay).GetRect();
    auto* managedCanvas = Wrap<Canvas>(overlay);
    auto* transform = Wrap<VeltoEngine::Transform>(&RectOf(*overlay));
    // The points are given relative to the rectangle's corner, from which snapping is measured.
    // Scaled by 2, 10.3 becomes 20.6, rounds to 21 and gives 10.5; 10.2 becomes 20.4, rounds to 20
    // and gives 10.0.
    const Vector2 a = RectTransformUtility_PixelAdjustPoint(Vector2{reference.x + 10.3f, reference.y + 10.2f}, transform, managedCanvas);
    // The tolerance absorbs the rounding from adding reference.x and taking it off again.
    EXPECT_NEAR(10.5f, a.x - reference.x, 1e-3f);
    EXPECT_NEAR(10.0f, a.y - reference.y, 1e-3f);

    UI::Canvas* world = NewCanvas("World", UI::kRenderModeWorldSpace);
    // Pixel-perfect is on here as well, so the render mode is what keeps the rectangle from being
    // snapped.
    world->SetPixelPerfect(true);
    ::RectTransform& worldRect = RectOf(*world);
    // Fractional sizes, because whole numbers could pass through snapping unchanged and hide it.
    worldRect.SetSizeDelta(Vector2f(10.3f, 7.7f));
    const Rect unchanged = RectTransformUtility_PixelAdjustRect(Wrap<VeltoEngine::RectTransform>(&worldRect), Wrap<Canvas>(world));
    const Rectf expected = worldRect.GetRect();
    EXPECT_EQ(expected.x, unchanged.x);
    EXPECT_EQ(expected.y, unchanged.y);
    EXPECT_EQ(expected.width, unchanged.width);
    EXPECT_EQ(expected.height, unchanged.height);
}

// The will-render event: a handler added twice runs twice, removed once it runs once; without
// handlers ForceUpdateCanvases does nothing.
TEST_F(CanvasBindingsTest, WillRenderHandlersRunAsOftenAsTheyWereAdded)
{
    g_Renders = 0;
    Canvas_ForceUpdateCanvases();
    EXPECT_EQ(0, g_Renders);
    // CountRender is called without a receiver, so the delegate's target is null.
    managed::Delegate* handler =
        managed::DelegateNew(Canvas_WillRenderCanvasesClass(), nullptr, managed::ClassGetMethodFromName(g_Handlers, "CountRender", 0));
    Canvas_add_willRenderCanvases(handler);
    Canvas_add_willRenderCanvases(handler);
    Canvas_ForceUpdateCanvases();
    // Adding the same delegate again does not replace the first entry: one update calls it twice.
    EXPECT_EQ(2, g_Renders);
    // Takes away one of the two entries, so the next update adds one call and the count goes from
    // 2 to 3.
    Canvas_remove_willRenderCanvases(handler);
    Canvas_ForceUpdateCanvases();
    EXPECT_EQ(3, g_Renders);
    Canvas_remove_willRenderCanvases(handler);
    // With the last entry gone the event is null again and not an empty delegate. This also leaves
    // no handler behind for later tests, since the event belongs to the class and not to this
    // fixture.
    EXPECT_EQ(nullptr, Canvas_GetWillRenderCanvases());
}

// Without a camera (10, 20) lands on (10, 20) of a rect at the origin; a rect turned edge-on to the
// ray (its normal along x, as a quarter turn about y leaves it) is parallel to it: false with (0, 0).
// The turn is the exact quaternion (0.5, 0.5, 0.5, 0.5): a quarter turn about y has no exact float
// quaternion, and its rounding leaves the normal 6e-8 off the plane of the ray.
TEST_F(CanvasBindingsTest, ScreenPointsMapToLocalPointsUnlessTheRayIsParallel)
{
    ::GameObject* go = NewUIObject("Plain");
    auto* rect = Wrap<VeltoEngine::RectTransform>(&RectOf(*go));
    // Starts at -1 so that both the mapped point and the zeros of the failing case can be told
    // from a value that was never written.
    Vector2 local{-1, -1};
    EXPECT_TRUE(RectTransformUtility_ScreenPointToLocalPointInRectangle(rect, Vector2{10, 20}, nullptr, local));
    EXPECT_NEAR(10.0f, local.x, 1e-4f);
    EXPECT_NEAR(20.0f, local.y, 1e-4f);
    // This rotation sends x to y, y to z and z to x, so the normal turns from z to x. The matrix
    // entries are sums of products of 0.5 and come out as exact zeros and ones, which makes the
    // normal's product with a ray along z exactly 0.
    RectOf(*go).SetRotation(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    local = Vector2{-1, -1};
    EXPECT_FALSE(RectTransformUtility_ScreenPointToLocalPointInRectangle(rect, Vector2{10, 20}, nullptr, local));
    EXPECT_EQ(0.0f, local.x);
    EXPECT_EQ(0.0f, local.y);
    // Unlike RectangleContainsScreenPoint, which answers false for a null rectangle, this one
    // raises.
    EXPECT_TRUE(IsNullReference(ManagedRaisedText([&] { (void)RectTransformUtility_ScreenPointToLocalPointInRectangle(nullptr, Vector2{1, 1}, nullptr, local); })));
}

// The flip on x mirrors pivot, anchors and position (keep-positioning: the pivot only); flipping the
// axes twice gives the layout back.
TEST_F(CanvasBindingsTest, LayoutFlipsMirrorAndTransposeTheLayout)
{
    ::GameObject* parent = NewUIObject("Parent");
    ::GameObject* go = NewUIObject("Flipped", &RectOf(*parent));
    auto* rect = Wrap<VeltoEngine::RectTransform>(&RectOf(*go));
    // Puts the four values back to the same start before a flip, so the cases do not build on each
    // other. The size is not part of it and is set where it is needed.
    auto setUp = [&] {
        RectTransform_set_pivot(rect, Vector2{0.2f, 0.5f});
        RectTransform_set_anchorMin(rect, Vector2{0, 0});
        RectTransform_set_anchorMax(rect, Vector2{0.3f, 1});
        RectTransform_set_anchoredPosition(rect, Vector2{10, 5});
    };
    // Reads the values back through the managed getters. The tolerance is needed because 1 - 0.2f
    // and 1 - 0.3f need not equal the literals 0.8f and 0.7f.
    auto expect = [&](Vector2 pivot, Vector2 min, Vector2 max, Vector2 position) {
        for (auto [actual, wanted] : {std::pair{RectTransform_get_pivot(rect), pivot}, std::pair{RectTransform_get_anchorMin(rect), min},
                                      std::pair{RectTransform_get_anchorMax(rect), max}, std::pair{RectTransform_get_anchoredPosition(rect), position}})
        {
            EXPECT_NEAR(wanted.x, actual.x, 1e-5f);
            EXPECT_NEAR(wanted.y, actual.y, 1e-5f);
        }
    };
    setUp();
    // Mirroring x maps v to 1 - v: the pivot goes from 0.2 to 0.8. The anchors 0 and 0.3 become 1
    // and 0.7 and change places so that min stays below max. The position goes from 10 to -10, and
    // y is left alone.
    RectTransformUtility_FlipLayoutOnAxis(rect, 0, false, false);
    expect(Vector2{0.8f, 0.5f}, Vector2{0.7f, 0}, Vector2{1, 1}, Vector2{-10, 5});
    setUp();
    // With the third argument true, anchors and position stay and only the pivot moves to 0.8.
    RectTransformUtility_FlipLayoutOnAxis(rect, 0, true, false);
    expect(Vector2{0.8f, 0.5f}, Vector2{0, 0}, Vector2{0.3f, 1}, Vector2{10, 5});
    setUp();
    RectTransform_set_sizeDelta(rect, Vector2{30, 12});
    // Swaps x and y in every value: pivot (0.2, 0.5) becomes (0.5, 0.2), anchorMax (0.3, 1)
    // becomes (1, 0.3) and position (10, 5) becomes (5, 10).
    RectTransformUtility_FlipLayoutAxes(rect, false, false);
    expect(Vector2{0.5f, 0.2f}, Vector2{0, 0}, Vector2{1, 0.3f}, Vector2{5, 10});
    RectTransformUtility_FlipLayoutAxes(rect, false, false);
    expect(Vector2{0.2f, 0.5f}, Vector2{0, 0}, Vector2{0.3f, 1}, Vector2{10, 5});
    // The size is swapped along with the rest, so after two flips its x is 30 again; after an odd
    // number it would be 12.
    EXPECT_EQ(30.0f, RectTransform_get_sizeDelta(rect).x);
    RectTransformUtility_FlipLayoutOnAxis(nullptr, 0, false, true);  // nothing
}

// SetMaterial(material, texture) on a count of 3 keeps 3 and replaces slot 0; the group's raycast
// filter answers blocksRaycasts whatever the point.
TEST_F(CanvasBindingsTest, MaterialAndTextureFillSlotZeroAndTheGroupFiltersByBlocksRaycasts)
{
    UI::Canvas* canvas = NewCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    ::GameObject* go = NewUIObject("Image", &RectOf(*canvas));
    UI::CanvasRenderer* renderer = Add<UI::CanvasRenderer>(*go);
    ::Material* first = CreateObjectOfType<::Material>();
    ::Material* second = CreateObjectOfType<::Material>();
    ::Texture2D* texture = CreateObjectOfType<::Texture2D>();
    // Reset comes before InitTexture, so that defaults do not overwrite the size and format set
    // there.
    texture->Reset();
    // An alpha-only format, which IsAlphaOnlyTexture is asked about below. A failure ends the test
    // here, because the later checks depend on this texture.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatAlpha8, 0));
    auto* managedRenderer = Wrap<CanvasRenderer>(renderer);
    // The count comes first, because it creates the slots 0 to 2 that the loop fills.
    CanvasRenderer_set_materialCount(managedRenderer, 3);
    for (int i = 0; i < 3; ++i)
        CanvasRenderer_SetMaterial(managedRenderer, Wrap<VeltoEngine::Material>(first), i);
    // The third argument picks the overload: a texture here, a slot index in the loop above. This
    // form has no index and writes slot 0. Slot 1 still holding the first material shows that its
    // neighbour was left alone.
    CanvasRenderer_SetMaterial(managedRenderer, Wrap<VeltoEngine::Material>(second), Wrap<VeltoEngine::Texture>(texture));
    EXPECT_EQ(3, CanvasRenderer_get_materialCount(managedRenderer));
    // The renderer keeps instance IDs, so the comparison is by ID and not by pointer.
    EXPECT_EQ(second->GetInstanceID(), renderer->GetMaterialIDs()[0]);
    EXPECT_EQ(first->GetInstanceID(), renderer->GetMaterialIDs()[1]);
    EXPECT_TRUE(renderer->IsAlphaOnlyTexture());
    EXPECT_EQ(4.0f, renderer->GetTextureInfo().z);

    UI::CanvasGroup* group = Add<UI::CanvasGroup>(*go);
    auto* managedGroup = Wrap<CanvasGroup>(group);
    // The filter can only be found through its interface if the wrapper's class implements it.
    EXPECT_TRUE(managed::ObjectIsInstanceOf(managedGroup, ICanvasRaycastFilterClass()));
    for (bool blocks : {false, true})
    {
        CanvasGroup_set_blocksRaycasts(managedGroup, blocks);
        // The second point lies far off the screen and no camera is given: neither may influence
        // the answer.
        for (Vector2 point : {Vector2{0, 0}, Vector2{-500, 12}})
            EXPECT_EQ(blocks, CanvasGroup_IsRaycastLocationValid(managedGroup, point, nullptr));
    }
    // The object with the renderer goes before the materials and the texture, so the renderer
    // never refers to deleted ones. The canvas root is left to TearDown.
    DestroyGameObjectHierarchy(*go);
    // These three belong to no game object, so TearDown would not reach them.
    for (::Object* object : {static_cast<::Object*>(first), static_cast<::Object*>(second), static_cast<::Object*>(texture)})
        DeleteEngineObject(object);
}

// ---- UI vertex streams ----------------------------------------------------------------------------
namespace
{
    // One managed list for each vertex attribute, with the element type that the split and create
    // calls expect. Capacity 0 makes the first split allocate; a larger one lets a test check that
    // the arrays are reused.
    struct Streams
    {
        managed::ListObject *positions, *colors, *uv0, *uv1, *uv2, *uv3, *normals, *tangents;
        explicit Streams(size_t capacity = 0)
            : positions(NewList(managed::ClassOf<Vector3>(), capacity)), colors(NewList(managed::ClassOf<Color32>(), capacity)),
              uv0(NewList(managed::ClassOf<Vector2>(), capacity)), uv1(NewList(managed::ClassOf<Vector2>(), capacity)),
              uv2(NewList(managed::ClassOf<Vector2>(), capacity)), uv3(NewList(managed::ClassOf<Vector2>(), capacity)),
              normals(NewList(managed::ClassOf<Vector3>(), capacity)), tangents(NewList(managed::ClassOf<Vector4>(), capacity))
        {
        }
        // The vector is new on each call but holds the same list pointers in the same order, so
        // index i means the same stream in separate calls.
        std::vector<managed::ListObject*> All() const { return {positions, colors, uv0, uv1, uv2, uv3, normals, tangents}; }
    };
    // Makes vertices whose values depend on their index, so a copy from the wrong vertex or into
    // the wrong stream shows. Vertex 3 has position (3, 6, 0), red 30, uv0.x 0.75 and uv3.y 3. Red
    // wraps from count 27 on, as 26 * 10 no longer fits a byte.
    managed::ListObject* VertexList(int count)
    {
        managed::ListObject* list = NewList(managed::ClassOf<VeltoEngine::UIVertex>(), size_t(count));
        for (int i = 0; i < count; ++i)
        {
            // Attributes not set below keep their defaults, which is where the -1 in normal.z and
            // tangent.w of the split test comes from.
            VeltoEngine::UIVertex v = UIVertex_get_defaultVertex();
            v.position = Vector3{float(i), float(i * 2), 0};
            v.color = Color32{uint8_t(i * 10), 0, 0, 255};
            v.uv0 = Vector2{float(i) / 4, 0};
            v.uv3 = Vector2{0, float(i)};
            ItemsOf<VeltoEngine::UIVertex>(list)[i] = v;
        }
        // The items were written straight into the array, so without this the list would still
        // count as empty.
        list->m_Size = count;
        return list;
    }
}

// n default vertices under the label.
TEST_F(CanvasBindingsTest, TheVertexArrayConstructorMakesDefaultVertices)
{
    dynamic_array<::UIVertex> vertices = UI::MakeUIVertexArray(3, kMemFont);
    // Checked before the loop, which would pass without testing anything on an empty array.
    ASSERT_EQ(3u, vertices.size());
    EXPECT_EQ(kMemFont, vertices.label());
    for (const ::UIVertex& v : vertices)
    {
        EXPECT_EQ(Vector3f(0, 0, 0), v.position);
        EXPECT_EQ(Vector3f(0, 0, -1), v.normal);
        EXPECT_EQ(Vector4f(1, 0, 0, -1), v.tangent);
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), v.color);
        EXPECT_EQ(Vector2f(0, 0), v.uv0);
        EXPECT_EQ(Vector2f(0, 0), v.uv3);
    }
}

// Splitting: an empty list empties every stream and bumps each version once; four vertices go into
// lists with room for ten without new arrays; the indices run 0 to n - 1.
TEST_F(CanvasBindingsTest, SplittingWritesEveryStreamInPlace)
{
    Streams empty(3);
    // Pretends that each list holds two items, so that being emptied is a visible change.
    for (managed::ListObject* list : empty.All())
        list->m_Size = 2;
    CanvasRenderer_SplitUIVertexStreams(VertexList(0), empty.positions, empty.colors, empty.uv0, empty.uv1, empty.uv2, empty.uv3, empty.normals,
                                        empty.tangents);
    for (managed::ListObject* list : empty.All())
    {
        EXPECT_EQ(0, list->m_Size);
        // A new list starts at version 0, so 1 means one change for the whole call.
        EXPECT_EQ(1, list->m_Version);
    }

    Streams roomy(10);
    // The arrays are noted before the split: the same pointers afterwards prove that it wrote in
    // place.
    std::vector<managed::Array*> arrays;
    for (managed::ListObject* list : roomy.All())
        arrays.push_back(list->m_Items);
    // Starts without room, unlike the streams, so the split also has to grow a list here.
    managed::ListObject* indices = NewList(managed::GetCoreClass("System", "Int32"));
    managed::ListObject* four = VertexList(4);
    CanvasRenderer_SplitUIVertexStreams(four, roomy.positions, roomy.colors, roomy.uv0, roomy.uv1, roomy.uv2, roomy.uv3, roomy.normals, roomy.tangents,
                                        indices);
    for (size_t i = 0; i < arrays.size(); ++i)
    {
        EXPECT_EQ(arrays[i], roomy.All()[i]->m_Items);
        EXPECT_EQ(4, roomy.All()[i]->m_Size);
    }
    // Vertex 3 as VertexList made it: x = 3, y = 3 * 2, red = 3 * 10 and uv0.x = 3 / 4, all exact
    // in a float.
    EXPECT_EQ(3.0f, ItemsOf<Vector3>(roomy.positions)[3].x);
    EXPECT_EQ(6.0f, ItemsOf<Vector3>(roomy.positions)[3].y);
    EXPECT_EQ(30, ItemsOf<Color32>(roomy.colors)[3].r);
    EXPECT_EQ(0.75f, ItemsOf<Vector2>(roomy.uv0)[3].x);
    EXPECT_EQ(3.0f, ItemsOf<Vector2>(roomy.uv3)[3].y);
    EXPECT_EQ(-1.0f, ItemsOf<Vector3>(roomy.normals)[2].z);
    EXPECT_EQ(-1.0f, ItemsOf<Vector4>(roomy.tangents)[2].w);
    ASSERT_EQ(4, indices->m_Size);

    // A second split with more vertices, still within the room for ten: the four old indices must
    // give way to a full run from 0 to 5 and not be added to.
    CanvasRenderer_SplitUIVertexStreams(VertexList(6), roomy.positions, roomy.colors, roomy.uv0, roomy.uv1, roomy.uv2, roomy.uv3, roomy.normals,
                                        roomy.tangents, indices);
    ASSERT_EQ(6, indices->m_Size);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(i, ItemsOf<int32_t>(indices)[i]);
}

// Creating from streams: indices 0, 1, 2, 2, 3, 0 give six vertices with 2 = 3 and 0 = 5; an index
// beyond a stream or a missing list raises the argument exception and writes nothing.
TEST_F(CanvasBindingsTest, CreatingTakesOneVertexAnIndexAndRefusesIndicesOutsideTheStreams)
{
    Streams streams;
    CanvasRenderer_SplitUIVertexStreams(VertexList(4), streams.positions, streams.colors, streams.uv0, streams.uv1, streams.uv2, streams.uv3,
                                        streams.normals, streams.tangents);
    // Room for six is reserved, because std::copy writes straight into the array and cannot grow
    // it.
    managed::ListObject* indices = NewList(managed::GetCoreClass("System", "Int32"), 6);
    // The two triangles of a quad, which share corners 2 and 0. Output vertices 2 and 3 both come
    // from index 2, and 0 and 5 from index 0.
    const int32_t order[] = {0, 1, 2, 2, 3, 0};
    std::copy(std::begin(order), std::end(order), ItemsOf<int32_t>(indices));
    indices->m_Size = 6;
    managed::ListObject* out = NewList(managed::ClassOf<VeltoEngine::UIVertex>());
    CanvasRenderer_CreateUIVertexStream(out, streams.positions, streams.colors, streams.uv0, streams.uv1, streams.uv2, streams.uv3, streams.normals,
                                        streams.tangents, indices);
    ASSERT_EQ(6, out->m_Size);
    // Fetched after the call: out started without room, so its array was replaced while it grew.
    const VeltoEngine::UIVertex* v = ItemsOf<VeltoEngine::UIVertex>(out);
    // A byte comparison, so every attribute is covered and not only the ones filled by VertexList.
    EXPECT_EQ(0, std::memcmp(&v[2], &v[3], sizeof(VeltoEngine::UIVertex)));
    EXPECT_EQ(0, std::memcmp(&v[0], &v[5], sizeof(VeltoEngine::UIVertex)));
    // Output vertex 4 takes index 3, so it carries the values of source vertex 3.
    EXPECT_EQ(3.0f, v[4].position.x);
    EXPECT_EQ(30, v[4].color.r);
    EXPECT_EQ(3.0f, v[4].uv3.y);

    // Remembered so that the checks at the end can show that the refused calls left the output
    // untouched.
    const int32_t version = out->m_Version;
    streams.uv2->m_Size = 3;  // index 3 now lies beyond this stream
    // The first 24 characters are exactly the type name, so the message is ignored, while a
    // derived type such as ArgumentNullException would not pass.
    EXPECT_EQ("System.ArgumentException", ManagedRaisedText([&] {
                  CanvasRenderer_CreateUIVertexStream(out, streams.positions, streams.colors, streams.uv0, streams.uv1, streams.uv2, streams.uv3,
                                                      streams.normals, streams.tangents, indices);
              }).substr(0, 24));
    // Restored first, so that the stream length cannot be what the next call objects to.
    streams.uv2->m_Size = 4;
    ItemsOf<int32_t>(indices)[1] = -1;
    EXPECT_EQ("System.ArgumentException", ManagedRaisedText([&] {
                  CanvasRenderer_CreateUIVertexStream(out, streams.positions, streams.colors, streams.uv0, streams.uv1, streams.uv2, streams.uv3,
                                                      streams.normals, streams.tangents, indices);
              }).substr(0, 24));
    EXPECT_EQ("System.ArgumentException", ManagedRaisedText([&] {
                  CanvasRenderer_CreateUIVertexStream(out, streams.positions, nullptr, streams.uv0, streams.uv1, streams.uv2, streams.uv3, streams.normals,
                                                      streams.tangents, indices);
              }).substr(0, 24));
    // An unchanged version together with the unchanged size shows that the lists are checked
    // before the output is touched.
    EXPECT_EQ(version, out->m_Version);
    EXPECT_EQ(6, out->m_Size);
}

// An element rebuilt with the same vertex count allocates no managed memory.
TEST_F(CanvasBindingsTest, ARebuildOfTheSameCountAllocatesNothing)
{
    Streams streams;
    managed::ListObject* vertices = VertexList(8);
    managed::ListObject* indices = NewList(managed::GetCoreClass("System", "Int32"));
    managed::ListObject* rebuilt = NewList(managed::ClassOf<VeltoEngine::UIVertex>());
    // One full round: the split fills the streams and the indices, and the create call reads both
    // back into vertices. The index list is thus output first and input second.
    auto rebuild = [&] {
        CanvasRenderer_SplitUIVertexStreams(vertices, streams.positions, streams.colors, streams.uv0, streams.uv1, streams.uv2, streams.uv3,
                                            streams.normals, streams.tangents, indices);
        CanvasRenderer_CreateUIVertexStream(rebuilt, streams.positions, streams.colors, streams.uv0, streams.uv1, streams.uv2, streams.uv3,
                                            streams.normals, streams.tangents, indices);
    };
    // The first round grows the empty lists to eight vertices and does allocate, so it has to stay
    // outside the measurement.
    rebuild();
    EXPECT_EQ(0u, FewestBytesAllocated(managed::GCGetAllocatedBytes, [&] {
                  // Many rounds in one measurement, so that an allocation made only now and then
                  // would also show up.
                  for (int i = 0; i < 100; ++i)
                      rebuild();
              }));
}
