/*
 * Prepares the player for each graphic test and cleans up after it. A managed image of small test
 * classes is registered once per process; around each test, SetUp swaps three engine internal
 * calls for local functions and TearDown puts the saved ones back. Those functions write to Logged
 * and read DepthOverrides, the state the tests inspect and set. Objects are built natively and
 * handed out as managed wrappers, with the roots kept in m_Made for destruction. Player has to be
 * filled in before a test starts.
 */
#include "AppShell/Tests/UIGraphicTestSupport.h"

#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/UI/VertexHelper.h"
#include "Modules/UI/CanvasManager.h"
#include "Runtime/Objects/GameObject.h"

namespace uigraphic_tests
{
    namespace
    {
        managed::Class* g_PlainGraphic = nullptr;
        managed::Class* g_PlainMaskable = nullptr;
        managed::Class* g_StageElement = nullptr;
        managed::Class* g_LiftModifier = nullptr;
        managed::Class* g_Helpers = nullptr;
        // Counters are addressed by index from managed targets. Entries are not removed, so
        // indices stay valid, but the ints belong to the callers and must outlive any call of
        // their action.
        std::vector<int*> g_Counters;

        // The engine's own functions, saved by SetUp before it replaces them; Depth also calls the
        // saved one for renderers without an override.
        const void* g_EngineLog = nullptr;
        const void* g_EngineLogException = nullptr;
        const void* g_EngineDepth = nullptr;

        // Copies the converted text before freeing it; a null conversion becomes an empty string.
        std::string Text(managed::String* text)
        {
            char* utf8 = managed::StringToUtf8(text);
            std::string result = utf8 != nullptr ? utf8 : "";
            managed::FreeText(utf8);
            return result;
        }
        // The text arrives as a pointer to the string reference, hence the extra dereference. Type
        // 0 with the text "x" is stored as "0 x".
        void RecordLog(int32_t type, managed::String* const* text, managed::Object*)
        {
            if (type != 3)  // the sample's script logs plain lines every frame
                Logged().push_back(std::to_string(type) + " " + Text(*text));
        }
        // Keeps the class and not the message, so a System.Exception is stored as "exception
        // System.Exception" whatever its text.
        void RecordException(managed::Object* exception, managed::Object*)
        {
            managed::Class* klass = managed::ObjectGetClass(exception);
            Logged().push_back(std::string("exception ") + managed::ClassGetNamespace(klass) + "." + managed::ClassGetName(klass));
        }
        int32_t Depth(managed::Object* renderer)
        {
            auto found = DepthOverrides().find(renderer);
            if (found != DepthOverrides().end())
                return found->second;
            // Internal calls are held as untyped pointers, so the signature is restored here and
            // must match the engine's function.
            return reinterpret_cast<int32_t (*)(managed::Object*)>(const_cast<void*>(g_EngineDepth))(renderer);
        }

        class Helpers : public managed::Object
        {
        };
        // The counting actions' targets: the counter's index in the list.
        class Counter : public managed::Object
        {
        public:
            // An index into g_Counters for targets made by CountingAction, but into g_BoolLists
            // for those made by BoolRecorder. Each target must be bound to its own method.
            int32_t m_Index;
        };
        managed::Class* g_Counter = nullptr;
        void Count(Counter* self) { ++*g_Counters[size_t(self->m_Index)]; }
        std::vector<std::vector<bool>*> g_BoolLists;
        void ReceiveBool(Counter* self, bool value) { g_BoolLists[size_t(self->m_Index)]->push_back(value); }

        // An element made with a null callback passes through the stages without effect.
        void StageRebuild(StageElement* self, ui::CanvasUpdate stage)
        {
            if (self->m_OnStage != nullptr)
                self->m_OnStage(stage);
        }
        // The element stands for no game object: it has no transform and reports itself as not
        // destroyed.
        ve::Transform* StageTransform(StageElement*) { return nullptr; }
        void StageNothing(StageElement*) {}
        bool StageIsDestroyed(StageElement*) { return false; }

        // ReadVertex fills a local copy, so the lifted vertex has to be written back: a quad at z
        // 0 ends with its four vertices at z 1.
        void LiftVertexHelper(managed::Object*, ui::VertexHelper* vh)
        {
            for (int32_t i = 0; i < ui::VertexHelper_get_vertexCount(vh); ++i)
            {
                ve::UIVertex vertex{};
                ui::VertexHelper_ReadVertex(vh, vertex, i);
                vertex.position.z += 1.0f;
                ui::VertexHelper_WriteVertex(vh, vertex, i);
            }
        }
        // The mesh overload goes through a vertex helper so that both share one lifting loop. The
        // helper has to be written to the mesh before it is disposed.
        void LiftMesh(managed::Object* self, ve::Mesh* mesh)
        {
            ui::VertexHelper* vh = ui::VertexHelper_New(mesh);
            LiftVertexHelper(self, vh);
            ui::VertexHelper_WriteToMesh(vh, mesh);
            ui::VertexHelper_Dispose(vh);
        }

        // Fills the class globals that the accessors and factories below depend on; until it has
        // run they are null.
        void DeclareTestClasses(managed::Image* image)
        {
            using namespace managed;
            // The engine runs a script class's own constructor only: each declares one.
            auto plain = DeclareDerivedClass(image, "UIGraphicTests", "PlainGraphic", ui::GraphicClass());
            plain.InstanceMethod<&ui::Graphic_ctor>(".ctor");
            g_PlainGraphic = plain.Get();
            auto maskable = DeclareDerivedClass(image, "UIGraphicTests", "PlainMaskable", ui::MaskableGraphicClass());
            maskable.InstanceMethod<&ui::MaskableGraphic_ctor>(".ctor");
            g_PlainMaskable = maskable.Get();
            auto element = DeclareClass<StageElement>(image, "UIGraphicTests", "StageElement");
            g_StageElement = element.Get();
            element.Implements(ui::ICanvasElementClass());
            element.Field("m_Id", &StageElement::m_Id);
            ui::DeclareVirtual<&StageRebuild>(element, "Rebuild");
            ui::DeclareVirtual<&StageTransform>(element, "get_transform");
            ui::DeclareVirtual<&StageNothing>(element, "LayoutComplete");
            ui::DeclareVirtual<&StageNothing>(element, "GraphicUpdateComplete");
            ui::DeclareVirtual<&StageIsDestroyed>(element, "IsDestroyed");
            auto lift = DeclareDerivedClass(image, "UIGraphicTests", "LiftModifier", ClassOf<ve::MonoBehaviour>());
            g_LiftModifier = lift.Get();
            lift.Implements(ui::IMeshModifierClass());
            // The two ModifyMesh overloads differ only in their parameter type, so each is
            // declared with an explicit signature and a thunk to its own function.
            lift.RawMethod("ModifyMesh", kMethodPublic | kMethodVirtual, &detail::InstanceThunk<&LiftMesh>::Call, {TypeRef{ClassOf<ve::Mesh>()}},
                           TypeRef{GetCoreClass("System", "Void")});
            lift.RawMethod("ModifyMesh", kMethodPublic | kMethodVirtual, &detail::InstanceThunk<&LiftVertexHelper>::Call,
                           {TypeRef{ui::VertexHelperClass()}}, TypeRef{GetCoreClass("System", "Void")});
            auto counter = DeclareClass<Counter>(image, "UIGraphicTests", "Counter");
            g_Counter = counter.Get();
            counter.InstanceMethod<&Count>("Count");
            counter.InstanceMethod<&ReceiveBool>("ReceiveBool");
            g_Helpers = DeclareClass<Helpers>(image, "UIGraphicTests", "Helpers").Get();
        }
    }

    managed::Class* PlainGraphicClass() { return g_PlainGraphic; }
    managed::Class* PlainMaskableClass() { return g_PlainMaskable; }
    managed::Class* LiftModifierClass() { return g_LiftModifier; }

    // The index is taken before the pointer is added, so the first action gets 0 and the list then
    // holds 1 entry. The delegate needs a managed object as its target, which is why the int is
    // reached through a Counter.
    managed::Delegate* CountingAction(int* counter)
    {
        auto* target = static_cast<Counter*>(managed::ObjectNew(g_Counter));
        target->m_Index = int32_t(g_Counters.size());
        g_Counters.push_back(counter);
        return managed::DelegateNew(ve::Events::VeltoActionClass(), target, managed::ClassGetMethodFromName(g_Counter, "Count", 0));
    }

    managed::Delegate* BoolRecorder(std::vector<bool>* received)
    {
        auto* target = static_cast<Counter*>(managed::ObjectNew(g_Counter));
        target->m_Index = int32_t(g_BoolLists.size());
        g_BoolLists.push_back(received);
        managed::Class* boolean = managed::ClassOf<bool>();
        // The one-argument action is generic, so it is inflated with bool first; the 1 in the
        // method lookup is the parameter count of ReceiveBool.
        return managed::DelegateNew(managed::ClassInflate(ve::Events::VeltoAction1Definition(), &boolean, 1), target,
                                    managed::ClassGetMethodFromName(g_Counter, "ReceiveBool", 1));
    }

    StageElement* NewStageElement(void (*onStage)(ui::CanvasUpdate))
    {
        auto* element = static_cast<StageElement*>(managed::ObjectNew(g_StageElement));
        // The callback is not a declared managed field, so it is set natively here.
        element->m_OnStage = onStage;
        return element;
    }

    // A function-local static is built on first use, so callers in other files do not depend on
    // the order of static initialisation. The same holds for the two functions below.
    std::vector<std::string>& Logged()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    std::map<managed::Object*, int32_t>& DepthOverrides()
    {
        static std::map<managed::Object*, int32_t> depths;
        return depths;
    }

    // Returns a reference to the pointer so that a test environment can assign the player; it is
    // null until then.
    WiredPlayer*& Player()
    {
        static WiredPlayer* player = nullptr;
        return player;
    }

    // Runs for every suite that uses the fixture, so the first class doubles as the "already
    // registered" flag. The toolkit image comes first because the test classes derive from its
    // classes.
    void UIGraphicTest::SetUpTestSuite()
    {
        if (g_PlainGraphic != nullptr)
            return;
        RegisterUIToolkitImage();
        managed::RegisterImageContents("UIGraphicTests.dll", &DeclareTestClasses);
    }

    void UIGraphicTest::SetUp()
    {
        ASSERT_NE(nullptr, Player());
        ASSERT_NE(nullptr, g_PlainGraphic);
        // The lookups must come before the replacements below, or the saved pointers would be the
        // doubles and Depth would call itself.
        g_EngineLog = managed::LookupInternalCall("VeltoEngine.DebugLogHandler::Internal_Log");
        g_EngineLogException = managed::LookupInternalCall("VeltoEngine.DebugLogHandler::Internal_LogException");
        g_EngineDepth = managed::LookupInternalCall("VeltoEngine.CanvasRenderer::get_absoluteDepth");
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&RecordLog));
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_LogException", reinterpret_cast<const void*>(&RecordException));
        managed::AddInternalCall("VeltoEngine.CanvasRenderer::get_absoluteDepth", reinterpret_cast<const void*>(&Depth));
        Logged().clear();
        DepthOverrides().clear();
        // Runs after the lists are cleared, so anything this update logs counts towards the new
        // test.
        Frame();  // what earlier tests left queued
    }

    void UIGraphicTest::TearDown()
    {
        // Destroys in reverse order of creation. The implicit conversion is false for objects the
        // test has already destroyed, which are skipped.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            if (ve::Object_op_Implicit(*it))
                ve::Object_DestroyImmediate(*it);
        m_Made.clear();
        // Lets the registry deal with the destroyed objects while the doubles are still in place.
        // The overrides are cleared afterwards because their keys are raw pointers, which a later
        // renderer could reuse.
        Frame();
        DepthOverrides().clear();
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", g_EngineLog);
        managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_LogException", g_EngineLogException);
        managed::AddInternalCall("VeltoEngine.CanvasRenderer::get_absoluteDepth", g_EngineDepth);
    }

    ve::GameObject* UIGraphicTest::MakeUI(const char* name, ve::GameObject* parent, ve::Vector2 size, bool withRenderer)
    {
        const TypeRecord* types[] = {TYPEOF(RectTransform), UI::CanvasRenderer::GetClassTypeRecord()};
        ::GameObject* native = CreateGameObjectWithComponents(name, types, withRenderer ? 2 : 1);
        if (parent != nullptr)
            EXPECT_TRUE(SetParent(*native->QueryComponent<Transform>(), static_cast<::GameObject*>(parent->m_CachedPtr)->QueryComponent<Transform>(),
                                  kLocalPositionStays));
        auto* go = static_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(native));
        // Only roots are recorded, since a child is destroyed together with its parent.
        if (parent == nullptr)
            m_Made.push_back(go);
        ve::RectTransform* rect = RectOf(go);
        ve::RectTransform_set_sizeDelta(rect, size);
        return go;
    }

    ve::GameObject* UIGraphicTest::MakeCanvas(int32_t renderMode, const char* name)
    {
        const TypeRecord* types[] = {TYPEOF(RectTransform), UI::Canvas::GetClassTypeRecord()};
        ::GameObject* native = CreateGameObjectWithComponents(name, types, 2);
        native->QueryComponent<UI::Canvas>()->SetRenderMode(renderMode);
        auto* go = static_cast<ve::GameObject*>(GetOrCreateScriptingWrapper(native));
        m_Made.push_back(go);
        // Fits the canvas once its render mode is set, so a test can read its position straight
        // away, for instance to aim a pointer at its centre.
        FitCanvases();
        return go;
    }

    void UIGraphicTest::FitCanvases() { UI::GetCanvasManager()->UpdateCanvasRectTransforms(); }
}
