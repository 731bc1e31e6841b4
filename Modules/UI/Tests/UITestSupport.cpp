// What the canvas tests share.
#include "Modules/UI/Tests/UITestSupport.h"

#include "Runtime/Misc/ComponentRules/ComponentRules.h"

#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/UILayer.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Screen/ScreenManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyOps.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Both screen queries, UITestScreen and the camera services' getScreenSize, read these two
    // values at call time, so they agree and a change in mid-test shows at the next query.
    int s_ScreenWidth = 640;
    int s_ScreenHeight = 480;

    class UITestScreen : public ScreenManager
    {
    public:
        int GetWidth() const override { return s_ScreenWidth; }
        int GetHeight() const override { return s_ScreenHeight; }
    };

    // Registered as MeshFilter: records the canvas messages of its game object.
    class UIMessageRecorder : public Component
    {
    public:
        UIMessageRecorder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // The instance type and the static type must both name MeshFilter, the type the class is
        // provided for in BeforeEngineClasses and the message handlers are registered under in
        // AfterEngineClasses.
        const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
        static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
    };

    // The message is a template argument because the handler takes its name from there, not from
    // its parameters. Each message so gets its own instantiation. An object "Child" receiving the
    // group message logs "Child:" followed by that message's name.
    template<const MessageDescriptor* Message>
    void Record(Component* receiver, int, MessageData&)
    {
        GetUITestMessageLog().messages.push_back(std::string(receiver->GetGameObject().GetName()) + ":" + Message->name);
    }

    class UITestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            // A job queue that already exists is kept rather than created a second time.
            if (!IsJobQueueCreated())
                CreateJobSystem();
            CreateTransformChangeDispatch();
            CreateTransformHierarchyChangeDispatch();
            ProvideTransformClassImplementations();
            ProvideCameraClassImplementation();
            ProvideMeshClassImplementation();
            ProvideTextureClassImplementations();
            ProvideMaterialClassImplementation();
            ProvideUIClassImplementations();
            ProvideCanvasRendererClassImplementation();
            // This puts the recorder in MeshFilter's place, so in these tests creating a
            // MeshFilter yields a UIMessageRecorder.
            ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<UIMessageRecorder>());
        }
        void AfterEngineClasses() override
        {
            MessageHandlerTable& table = GetMessageHandlerTable();
            // The template argument and the descriptor passed beside it must name the same
            // message, or entries would be logged under the wrong name.
            table.RegisterHandler(TYPEOF(MeshFilter), kOnCanvasGroupChangedMessage, &Record<&kOnCanvasGroupChangedMessage>, nullptr);
            table.RegisterHandler(TYPEOF(MeshFilter), kOnCanvasHierarchyChangedMessage, &Record<&kOnCanvasHierarchyChangedMessage>, nullptr);
            table.RegisterHandler(TYPEOF(MeshFilter), kOnRectTransformDimensionsChangeMessage, &Record<&kOnRectTransformDimensionsChangeMessage>,
                                  nullptr);
        }
        void ResetAfterTest() override
        {
            // The log is a static that outlives a test. Replacing it keeps one test's messages out
            // of the next one's counts.
            GetUITestMessageLog() = UITestMessageLog();
            ObjectModelTestEnvironment::ResetAfterTest();
        }
    };
}

VELTO_TEST_ENVIRONMENT(UITestEnvironment);

void SetUITestScreenSize(int width, int height)
{
    s_ScreenWidth = width;
    s_ScreenHeight = height;
}

UITestMessageLog& GetUITestMessageLog()
{
    static UITestMessageLog log;
    return log;
}

int UITestMessageLog::Count(const std::string& entry) const
{
    // Entries are compared whole, so "A:X" does not count "AA:X" or "A:XY". Repeated messages each
    // count.
    int count = 0;
    for (const std::string& message : messages)
        count += message == entry ? 1 : 0;
    return count;
}

void UIFixture::SetUp()
{
    // Every test starts at this size, whatever size an earlier one chose.
    SetUITestScreenSize(640, 480);
    InitializeScreenManager(new UITestScreen());
    CameraServices services;
    // The lambda captures nothing and reads the file's variables, so it needs no fixture to stay
    // alive. The first argument is ignored: the answer is the same for any value of it.
    services.getScreenSize = [](int, int& width, int& height) {
        width = s_ScreenWidth;
        height = s_ScreenHeight;
    };
    InstallCameraServices(services);
    CreateRenderManager();
}

// Roots go in reverse order of creation. They are looked up by instance id rather than kept as
// pointers, so a root the test has already destroyed is not found and is skipped.
void UIFixture::TearDown()
{
    // Deactivated and marked first, so the canvases let go of each other and of their renderers
    // before any of them is deleted.
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        if (GameObject* go = static_cast<GameObject*>(FindRegisteredObject(*it)))
            DestroyGameObjectHierarchy(*go);
    m_Roots.clear();
    // The services go only after the objects, and in the reverse order of SetUp, so canvases and
    // cameras can still reach them while being destroyed.
    DestroyRenderManager();
    ResetCameraServices();
    ReleaseScreenManager();
}

GameObject* UIFixture::NewUIObject(const char* name, Transform* parent, bool rectTransform)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    // The transform is produced by type record because its class is chosen at run time. Everything
    // else in the fixture names its class at compile time.
    const TypeRecord* type = rectTransform ? TYPEOF(RectTransform) : TYPEOF(Transform);
    Object* transform = ProduceObjectFromType(type, type, 0, kMemBaseObject, kCreateObjectDefault);
    transform->Reset();
    go->AddComponentInternal(static_cast<Component*>(transform));
    // The object is activated only once it has its transform, and before it is parented.
    // Components added later therefore join an object that is already active.
    go->SetActive(true);
    // Only objects without a parent are recorded as roots. A child is destroyed with its parent's
    // hierarchy, so recording it too would name it twice.
    if (parent != nullptr)
        EXPECT_TRUE(SetParent(*static_cast<Transform*>(transform), parent, kLocalPositionStays));
    else
        m_Roots.push_back(go->GetInstanceID());
    return go;
}

UI::Canvas* UIFixture::AddCanvas(GameObject& go, int32_t renderMode)
{
    UI::Canvas* canvas = CreateObjectOfType<UI::Canvas>();
    canvas->Reset();
    // The render mode is set before the canvas is attached and awoken, so waking already sees the
    // requested mode instead of the default that Reset left.
    canvas->SetRenderMode(renderMode);
    go.AddComponentInternal(canvas);
    canvas->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return canvas;
}

UI::Canvas* UIFixture::NewCanvas(const char* name, int32_t renderMode, Transform* parent)
{
    // The object is built with NewUIObject's default, a RectTransform, and is already parented
    // when the canvas wakes. A nested canvas can therefore find its parent canvas at that point.
    return AddCanvas(*NewUIObject(name, parent), renderMode);
}

UI::CanvasGroup* UIFixture::AddGroup(GameObject& go, float alpha)
{
    UI::CanvasGroup* group = CreateObjectOfType<UI::CanvasGroup>();
    group->Reset();
    go.AddComponentInternal(group);
    group->AwakeAfterLoad(kDefaultAwakeFromLoad);
    // Unlike a canvas's render mode, alpha is set after waking, so the change goes through the
    // setter of a live group, as it would from a script.
    group->SetAlpha(alpha);
    return group;
}

Camera* UIFixture::NewCamera(const char* name, const Vector3f& position, Transform* parent)
{
    GameObject* go = NewUIObject(name, parent, false);
    // The position is set after NewUIObject has parented the object and before the camera exists,
    // so the camera wakes at its final place.
    static_cast<Transform*>(go->GetTransformComponent())->SetPosition(position);
    Camera* camera = CreateObjectOfType<Camera>();
    camera->Reset();
    go->AddComponentInternal(camera);
    camera->AwakeAfterLoad(kDefaultAwakeFromLoad);
    return camera;
}

void UIFixture::AddMessageRecorder(GameObject& go) { go.AddComponentInternal(CreateObjectOfType<UIMessageRecorder>()); }

UILogCapture::UILogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    // The callback holds a raw pointer to this object, so the destructor must unregister the same
    // function and pointer pair. This is also why the class cannot be copied.
    GetGlobalCallbacks().onLogEntry.Register(&UILogCapture::OnLogEntry, this);
}

UILogCapture::~UILogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&UILogCapture::OnLogEntry, this); }

int UILogCapture::Count(const std::string& text) const
{
    int count = 0;
    // The search resumes behind each match, so overlapping matches are not counted: "aa" occurs
    // twice in "aaaa".
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

void UILogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    // The callback list passes its user pointer as const. The object registered was a non-const
    // this, so casting the const away is valid.
    UILogCapture* capture = const_cast<UILogCapture*>(static_cast<const UILogCapture*>(self));
    capture->m_Text += entry.message;
    // The line break keeps the end of one message and the start of the next from forming a match
    // together.
    capture->m_Text += "\n";
}
