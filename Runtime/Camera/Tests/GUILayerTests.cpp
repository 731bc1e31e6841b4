// The legacy GUI layer: the element manager's queued changes, the draw order by local z and the
// culling mask, and the hit test's edges, viewport, layer 2 and ties. The elements are doubles of
// the screen text class with a fixed screen rectangle (the text module is above this library).
#include <set>
#include <string>
#include <vector>

#include "Runtime/Camera/GUILayer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    std::vector<std::string>& DrawLog()
    {
        static std::vector<std::string> log;
        return log;
    }

    class GUIElementDouble : public GUIElement
    {
    public:
        GUIElementDouble(MemLabelId label, ObjectCreationMode mode) : GUIElement(label, mode) {}
        const TypeRecord* GetType() const override { return TYPEOF(GUIText); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(GUIText); }
        void TransferStreamedWrite(StreamWriteTransfer&) override {}
        void TransferStreamedRead(StreamReadTransfer&) override {}
        void TransferRemapPPtrs(PPtrRemapTransfer&) override {}
        void TransferTypeTree(TypeTreeGenerateTransfer&) override {}
        void TransferSafeRead(TypeTreeReadTransfer&) override {}

        void RenderGUIElement(const Rectf&, ShaderPassContext&) override { DrawLog().push_back(GetGameObjectPtr()->GetName()); }
        Rectf GetScreenRect(const Rectf&) override { return rect; }

        Rectf rect;
    };

    class GUILayerTest : public CameraFixture
    {
    protected:
        void SetUp() override
        {
            CameraFixture::SetUp();
            DrawLog().clear();
            GetCameraServiceLog().screenWidth = 200;
            GetCameraServiceLog().screenHeight = 100;
            // Empties the set left by earlier tests' elements.
            GUILayer::CleanupClass();
            GUILayer::InitializeClass();
        }

        // An active element at local z with the rectangle, on the layer.
        GUIElementDouble* NewElement(const char* name, float z, const Rectf& rect, int layer = 0)
        {
            GameObject* go = CreateObjectOfType<GameObject>();
            go->SetName(name);
            Object* transform = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
            transform->Reset();
            go->AddComponentInternal(static_cast<Component*>(transform));
            static_cast<Transform*>(transform)->SetLocalPosition(Vector3f(0.5f, 0.5f, z));
            go->SetLayer(uint32_t(layer));
            go->SetActive(true);
            auto* element = CreateObjectOfType<GUIElementDouble>();
            element->rect = rect;
            go->AddComponentInternal(element);
            element->SetEnabled(true);
            return element;
        }

        GUILayer* AddLayer(Camera& camera)
        {
            auto* layer = CreateObjectOfType<GUILayer>();
            camera.GetGameObjectPtr()->AddComponentInternal(layer);
            layer->SetEnabled(true);
            return layer;
        }

        ShaderPassContext context;
    };
}

void ProvideGUIElementTestDouble()
{
    ProvideEngineClassImplementation(ClassID::GUIText, ConcreteClassImplementation<GUIElementDouble>());
}

TEST_F(GUILayerTest, AnElementDisabledAndEnabledInOneFrameEndsInTheSetOnce)
{
    GUIElementDouble* element = NewElement("A", 0, Rectf(0, 0, 10, 10));
    element->SetEnabled(false);
    element->SetEnabled(true);
    const std::vector<GUIElementManager::PendingChange>& pending = GetGUIElementManager()->GetPending();
    ASSERT_EQ(3u, pending.size());
    EXPECT_EQ(1, pending[0].add);
    EXPECT_EQ(0, pending[1].add);
    EXPECT_EQ(1, pending[2].add);

    GUILayer::Render(~0u, context, Rectf(0, 0, 200, 100));
    EXPECT_TRUE(GetGUIElementManager()->GetPending().empty());
    EXPECT_EQ(std::set<int32_t>{element->GetInstanceID()}, GetGUIElementManager()->GetElements());
    EXPECT_EQ(std::vector<std::string>{"A"}, DrawLog());
}

TEST_F(GUILayerTest, ElementsDrawBackToFrontByLocalZAndOnlyOnTheCulledLayers)
{
    NewElement("Front", 5, Rectf());
    NewElement("Back", -3, Rectf());
    NewElement("Middle", 1, Rectf());
    NewElement("Hidden", 0, Rectf(), 4);
    GUILayer::Render(~0u & ~(1u << 4), context, Rectf(0, 0, 200, 100));
    EXPECT_EQ((std::vector<std::string>{"Back", "Middle", "Front"}), DrawLog());

    // Equal z: both are drawn.
    DrawLog().clear();
    NewElement("Twin", 1, Rectf());
    GUILayer::Render(1u, context, Rectf(0, 0, 200, 100));
    EXPECT_EQ(4u, DrawLog().size());
}

TEST_F(GUILayerTest, HitTestTakesTheFrontElementWithLeftAndBottomEdgesInside)
{
    Camera* camera = NewCamera("Camera");
    GUILayer* layer = AddLayer(*camera);
    // The camera's viewport is the 200 x 100 screen: screen points are pixels.
    GUIElementDouble* back = NewElement("Back", 1, Rectf(10, 10, 50, 20));
    GUIElementDouble* front = NewElement("Front", 2, Rectf(40, 10, 50, 20));

    struct Case
    {
        float x, y;
        GUIElement* expected;
    };
    const Case cases[] = {
        {10, 10, back},     // left and bottom edges hit
        {39.5f, 29.5f, back},
        {60, 15, front},    // both cover it: the greater z
        {90, 15, nullptr},  // the right edge misses
        {20, 30, nullptr},  // the top edge misses
        {5, 5, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, layer->HitTest(Vector3f(c.x, c.y, 0))) << c.x << ", " << c.y;
}

TEST_F(GUILayerTest, HitTestTiesOutsideTheViewportAndLayerTwo)
{
    Camera* camera = NewCamera("Camera");
    GUILayer* layer = AddLayer(*camera);
    GUIElementDouble* a = NewElement("A", 1, Rectf(0, 0, 200, 100));
    GUIElementDouble* b = NewElement("B", 1, Rectf(0, 0, 200, 100));
    GUIElementDouble* lower = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    EXPECT_EQ(lower, layer->HitTest(Vector3f(100, 50, 0)));  // equal z: the lower id

    // Outside the camera's viewport nothing is hit, though the elements cover the point.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_EQ(nullptr, layer->HitTest(Vector3f(150, 50, 0)));
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));

    // Layer 2 is drawn when the camera renders it but never hit.
    GUIElementDouble* ignored = NewElement("Ignored", 9, Rectf(0, 0, 200, 100), 2);
    EXPECT_EQ(lower, layer->HitTest(Vector3f(100, 50, 0)));
    GUILayer::Render(camera->GetCullingMask(), context, Rectf(0, 0, 200, 100));
    EXPECT_EQ("Ignored", DrawLog().back());
    (void)ignored;
}
