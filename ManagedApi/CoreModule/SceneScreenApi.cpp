/*
 * Backs the managed scene, screen, display and cursor classes. Scene, screen and cursor queries go
 * straight to the engine through internal calls, while scene events and the display list are held
 * in static variables here that are also registered as managed static fields. The Internal_
 * functions, RecreateDisplayList and FireDisplaysUpdated carry changes the other way, into
 * handlers and cached objects. The declaring function at the end has to run first: it creates the
 * closed delegate classes, clears the handlers and sets up the initial display. It expects Scene,
 * SceneManager and AsyncOperation to be declared already.
 */
#include "ManagedApi/CoreModule/SceneScreenApi.h"

#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::Delegate;
    using managed::InternalCallSlot;

    namespace
    {
        // The closed delegate types of the three scene events; null until
        // DeclareSceneScreenClasses fills them.
        managed::Class* g_SceneLoadedClass = nullptr;
        managed::Class* g_SceneUnloadedClass = nullptr;
        managed::Class* g_ActiveSceneChangedClass = nullptr;

        // One combined delegate per event, null while nobody listens. Managed code sees the same
        // variables as SceneManager's private static fields, so their type and size must stay
        // those of an object reference.
        Delegate* s_SceneLoaded = nullptr;
        Delegate* s_SceneUnloaded = nullptr;
        Delegate* s_ActiveSceneChanged = nullptr;

        // Replaced as a whole when the engine reports a new list. After a successful rebuild
        // s_MainDisplay is the object in element 0 of s_Displays.
        managed::Array* s_Displays = nullptr;
        Display* s_MainDisplay = nullptr;
        Delegate* s_OnDisplaysUpdated = nullptr;

        // The acquire load pairs with the release store in WriteHandlers: a thread that sees a new
        // delegate also sees the contents written before it was published.
        Delegate* ReadHandlers(Delegate* const& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
        void WriteHandlers(Delegate*& field, Delegate* value) { __atomic_store_n(&field, value, __ATOMIC_RELEASE); }

        Display* NewDisplay(void* native)
        {
            // The object is allocated and its handle set directly; neither of the registered
            // constructors is run.
            auto* display = static_cast<Display*>(managed::ObjectNew(managed::ClassOf<Display>()));
            display->m_NativeDisplay = native;
            return display;
        }

        void DisplayConstruct(Display* self) { self->m_NativeDisplay = nullptr; }
        void DisplayConstructNative(Display* self, void* native) { self->m_NativeDisplay = native; }

        // Hands back its argument, so the check can sit inside the expression that reads the
        // native handle.
        Display* RequireDisplay(Display* self)
        {
            if (self == nullptr)
                managed::RaiseNullReference("The display is null.");
            return self;
        }

        // One engine call yields both sizes; the width and height getters each ask for the pair
        // and return one half.
        void GetRenderingExt(Display* self, int32_t* width, int32_t* height)
        {
            static InternalCallSlot slot{"VeltoEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)"};
            // RequireDisplay is evaluated while the arguments are built, so a null display raises
            // before the engine is entered.
            CallInternal<void(void*, int32_t*, int32_t*)>(slot, RequireDisplay(self)->m_NativeDisplay, width, height);
        }
        void GetSystemExt(Display* self, int32_t* width, int32_t* height)
        {
            static InternalCallSlot slot{"VeltoEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)"};
            CallInternal<void(void*, int32_t*, int32_t*)>(slot, RequireDisplay(self)->m_NativeDisplay, width, height);
        }

        void ResourceRequestConstruct(managed::Object*) {}

        // Gives managed code a list of one display, with a null native handle, until the engine
        // sends its own list. Display must be declared by then, because both the array and the
        // object are made from its class.
        void DisplaysInitialise()
        {
            s_Displays = managed::ArrayNew(managed::ClassOf<Display>(), 1);
            s_MainDisplay = NewDisplay(nullptr);
            managed::ArraySetRef(s_Displays, 0, s_MainDisplay);
            // Cleared as well, so a runtime started again does not keep delegates of the previous
            // one.
            s_OnDisplaysUpdated = nullptr;
        }
    }

    int32_t Scene_get_handle(Scene* self) { return self->m_Handle; }
    int32_t Scene_get_buildIndex(Scene* self)
    {
        static InternalCallSlot slot{"VeltoEngine.SceneManagement.Scene::GetBuildIndexInternal(System.Int32)"};
        // A scene is just a handle on this side, so the engine gets the integer and looks the
        // scene up itself.
        return CallInternal<int32_t(int32_t)>(slot, self->m_Handle);
    }
    // Equals compares the same handle, so equal scenes hash alike.
    int32_t Scene_GetHashCode(Scene* self) { return self->m_Handle; }
    bool Scene_Equals(Scene* self, managed::Object* other)
    {
        // Tests for exactly the Scene class before unboxing; a boxed plain integer with the same
        // number is therefore not equal.
        if (other == nullptr || managed::ObjectGetClass(other) != managed::ClassOf<Scene>())
            return false;
        // other is a boxed value, so the Scene lies inside the object and has to be unboxed; self
        // already points at the bare structure.
        return static_cast<Scene*>(managed::ObjectUnbox(other))->m_Handle == self->m_Handle;
    }

    int32_t SceneManager_get_sceneCountInBuildSettings()
    {
        static InternalCallSlot slot{"VeltoEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings()"};
        return CallInternal<int32_t()>(slot);
    }

    Scene SceneManager_GetSceneAt(int32_t index)
    {
        static InternalCallSlot slot{"VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetSceneAt(System.Int32,VeltoEngine.SceneManagement.Scene&)"};
        // The handle starts at 0, which is what the caller receives if the engine writes nothing.
        Scene scene{0};
        // The engine fills a Scene through a reference; passing the address of m_Handle works as
        // long as the handle is the structure's first and sole content.
        CallInternal<void(int32_t, int32_t*)>(slot, index, &scene.m_Handle);
        return scene;
    }

    // The single way into the engine for every scene load here. The public forms differ in the
    // mode, in mustCompleteNextFrame and in whether they hand back the operation.
    AsyncOperation* SceneManager_LoadSceneAsyncNameIndexInternal(managed::String* sceneName, int32_t buildIndex, bool additive, bool mustCompleteNextFrame)
    {
        static InternalCallSlot slot{
            "VeltoEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal(System.String,System.Int32,System.Boolean,System.Boolean)"};
        // The name goes as the address of the local pointer, not as the pointer itself, so the
        // extra level of indirection in the call type is needed.
        return static_cast<AsyncOperation*>(
            CallInternal<managed::Object*(managed::String* const*, int32_t, bool, bool)>(slot, &sceneName, buildIndex, additive, mustCompleteNextFrame));
    }

    // Loads by name, so the build index is -1. The synchronous forms are the asynchronous call
    // with mustCompleteNextFrame set and the operation dropped.
    void SceneManager_LoadScene(managed::String* sceneName) { (void)SceneManager_LoadSceneAsyncNameIndexInternal(sceneName, -1, false, true); }
    // Additive is the one mode tested for; any other number is handled as a single load.
    void SceneManager_LoadSceneMode(managed::String* sceneName, int32_t mode)
    {
        (void)SceneManager_LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode_Additive, true);
    }
    // Passes false for mustCompleteNextFrame and returns the operation, so the caller can follow
    // the load.
    AsyncOperation* SceneManager_LoadSceneAsyncMode(managed::String* sceneName, int32_t mode)
    {
        return SceneManager_LoadSceneAsyncNameIndexInternal(sceneName, -1, mode == LoadSceneMode_Additive, false);
    }

    managed::Class* SceneManager_SceneLoadedClass() { return g_SceneLoadedClass; }
    managed::Class* SceneManager_SceneUnloadedClass() { return g_SceneUnloadedClass; }
    managed::Class* SceneManager_ActiveSceneChangedClass() { return g_ActiveSceneChangedClass; }
    // Combining yields a new delegate and leaves the old one as it was, so a dispatch already
    // under way keeps the list it started with.
    void SceneManager_add_sceneLoaded(Delegate* handler) { WriteHandlers(s_SceneLoaded, managed::DelegateCombine(ReadHandlers(s_SceneLoaded), handler)); }
    // Removing the last handler leaves null, the state in which the dispatchers skip the call.
    void SceneManager_remove_sceneLoaded(Delegate* handler) { WriteHandlers(s_SceneLoaded, managed::DelegateRemove(ReadHandlers(s_SceneLoaded), handler)); }
    void SceneManager_add_sceneUnloaded(Delegate* handler) { WriteHandlers(s_SceneUnloaded, managed::DelegateCombine(ReadHandlers(s_SceneUnloaded), handler)); }
    void SceneManager_remove_sceneUnloaded(Delegate* handler) { WriteHandlers(s_SceneUnloaded, managed::DelegateRemove(ReadHandlers(s_SceneUnloaded), handler)); }
    void SceneManager_add_activeSceneChanged(Delegate* handler)
    {
        WriteHandlers(s_ActiveSceneChanged, managed::DelegateCombine(ReadHandlers(s_ActiveSceneChanged), handler));
    }
    void SceneManager_remove_activeSceneChanged(Delegate* handler)
    {
        WriteHandlers(s_ActiveSceneChanged, managed::DelegateRemove(ReadHandlers(s_ActiveSceneChanged), handler));
    }

    // The handlers are read once into a local, so the null test and the invocation concern the
    // same delegate even if a handler changes the event meanwhile.
    void SceneManager_Internal_SceneLoaded(Scene scene, int32_t mode)
    {
        if (Delegate* handlers = ReadHandlers(s_SceneLoaded))
        {
            // Value arguments are passed by address. The order must follow the closed delegate
            // type, the scene and then the mode.
            void* args[] = {&scene, &mode};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
    }
    void SceneManager_Internal_SceneUnloaded(Scene scene)
    {
        if (Delegate* handlers = ReadHandlers(s_SceneUnloaded))
        {
            void* args[] = {&scene};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
    }
    void SceneManager_Internal_ActiveSceneChanged(Scene previous, Scene next)
    {
        if (Delegate* handlers = ReadHandlers(s_ActiveSceneChanged))
        {
            // Both arguments are scenes, so no type check would notice a swap: the one being left
            // comes first, the new one second.
            void* args[] = {&previous, &next};
            (void)managed::DelegateInvoke(handlers, args, nullptr);
        }
    }

    int32_t Screen_get_width()
    {
        static InternalCallSlot slot{"VeltoEngine.Screen::get_width()"};
        return CallInternal<int32_t()>(slot);
    }
    int32_t Screen_get_height()
    {
        static InternalCallSlot slot{"VeltoEngine.Screen::get_height()"};
        return CallInternal<int32_t()>(slot);
    }
    float Screen_get_dpi()
    {
        static InternalCallSlot slot{"VeltoEngine.Screen::get_dpi()"};
        return CallInternal<float()>(slot);
    }
    int32_t Screen_get_orientation()
    {
        // The engine's function is named GetScreenOrientation, unlike the property; the slot must
        // keep the engine's spelling.
        static InternalCallSlot slot{"VeltoEngine.Screen::GetScreenOrientation()"};
        return CallInternal<int32_t()>(slot);
    }
    bool Screen_get_fullScreen()
    {
        static InternalCallSlot slot{"VeltoEngine.Screen::get_fullScreen()"};
        return CallInternal<bool()>(slot);
    }
    void Screen_set_fullScreen(bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.Screen::set_fullScreen(System.Boolean)"};
        CallInternal<void(bool)>(slot, value);
    }

    // Hands out the live array, not a copy. A caller that keeps it across a rebuild still holds
    // the former list.
    managed::Array* Display_get_displays() { return s_Displays; }
    Display* Display_get_main() { return s_MainDisplay; }
    int32_t Display_get_renderingWidth(Display* self)
    {
        // Both start at 0, so a size the engine leaves unwritten reads as 0.
        int32_t width = 0, height = 0;
        GetRenderingExt(self, &width, &height);
        return width;
    }
    int32_t Display_get_renderingHeight(Display* self)
    {
        int32_t width = 0, height = 0;
        GetRenderingExt(self, &width, &height);
        return height;
    }
    int32_t Display_get_systemWidth(Display* self)
    {
        int32_t width = 0, height = 0;
        GetSystemExt(self, &width, &height);
        return width;
    }
    int32_t Display_get_systemHeight(Display* self)
    {
        int32_t width = 0, height = 0;
        GetSystemExt(self, &width, &height);
        return height;
    }
    // Turns a position into one relative to a display: x and y come back through the references,
    // and the call's result, the display number, is placed in z. The incoming z is ignored.
    Vector3 Display_RelativeMouseAt(Vector3 position)
    {
        static InternalCallSlot slot{"VeltoEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)"};
        int32_t x = 0, y = 0;
        // The casts cut towards zero: a position of (100.9, 50.2) is sent as 100 and 50.
        const int32_t display = CallInternal<int32_t(int32_t, int32_t, int32_t*, int32_t*)>(slot, int32_t(position.x), int32_t(position.y), &x, &y);
        return Vector3{float(x), float(y), float(display)};
    }

    // Takes the engine's native display handles and wraps each in a new managed object. The new
    // array is filled completely before it replaces s_Displays, so readers do not meet a
    // half-built list. Display objects from the former list are not updated and keep their old
    // handles.
    void Display_RecreateDisplayList(managed::Array* nativeDisplays)
    {
        if (nativeDisplays == nullptr)
            managed::RaiseNullReference("The display list is null.");
        const size_t count = nativeDisplays->Length();
        managed::Array* displays = managed::ArrayNew(managed::ClassOf<Display>(), count);
        for (size_t i = 0; i < count; ++i)
            managed::ArraySetRef(displays, i, NewDisplay(nativeDisplays->Elements<void*>()[i]));
        s_Displays = displays;
        // The list has been replaced by this point: for an empty one s_Displays is an empty array,
        // the exception is raised, and s_MainDisplay keeps the former display.
        if (count == 0)
            managed::RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        s_MainDisplay = displays->Elements<Display*>()[0];
    }

    // The delegate takes no parameters, hence the null argument list.
    void Display_FireDisplaysUpdated()
    {
        if (Delegate* handlers = ReadHandlers(s_OnDisplaysUpdated))
            (void)managed::DelegateInvoke(handlers, nullptr, nullptr);
    }

    int32_t Cursor_get_lockState()
    {
        static InternalCallSlot slot{"VeltoEngine.Cursor::get_lockState()"};
        return CallInternal<int32_t()>(slot);
    }
    void Cursor_set_lockState(int32_t mode)
    {
        static InternalCallSlot slot{"VeltoEngine.Cursor::set_lockState(VeltoEngine.CursorLockMode)"};
        // The slot's text names the enum CursorLockMode, while the call passes it as its 32-bit
        // integer.
        CallInternal<void(int32_t)>(slot, mode);
    }
}

// The order matters: the enum and the closed event types come before the fields and parameters
// typed by them, and Display comes before its delegate class and its first objects.
void DeclareSceneScreenClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* type = GetCoreClass("System", "Type");
    Class* string = GetCoreClass("System", "String");

    Class* sceneClass = ClassOf<Scene>();
    s_SceneLoaded = s_SceneUnloaded = s_ActiveSceneChanged = nullptr;  // a runtime started again starts without handlers
    auto mode = DeclareEnum<LoadSceneMode>(image, "VeltoEngine.SceneManagement", "LoadSceneMode");
    mode.Constant("Single", LoadSceneMode_Single, mode.Get());
    mode.Constant("Additive", LoadSceneMode_Additive, mode.Get());
    Class* modeClass = mode.Get();
    {
        // The type arguments are Scene and LoadSceneMode, in the order in which
        // Internal_SceneLoaded lays out its arguments.
        Class* loaded[] = {sceneClass, modeClass};
        g_SceneLoadedClass = ClassInflate(Events::VeltoActionDefinition(2), loaded, 2);
        // With a single type argument the address of sceneClass serves as an array of one.
        g_SceneUnloadedClass = ClassInflate(Events::VeltoAction1Definition(), &sceneClass, 1);
        Class* changed[] = {sceneClass, sceneClass};
        g_ActiveSceneChangedClass = ClassInflate(Events::VeltoActionDefinition(2), changed, 2);
    }

    // Scene exists already, so the builder wraps its class and just adds methods; SceneManager is
    // handled the same way below.
    ClassBuilder<void> scene(sceneClass);
    scene.InstanceMethod<&Scene_get_handle>("get_handle");
    scene.InstanceMethod<&Scene_get_buildIndex>("get_buildIndex");
    scene.InstanceMethod<&Scene_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    scene.InstanceMethod<&Scene_Equals>("Equals", kMethodPublic | kMethodVirtual);

    ClassBuilder<void> manager(ClassFromName(image, "VeltoEngine.SceneManagement", "SceneManager"));
    // Registered with the address of the C++ variable, so the managed field and the event
    // functions above share one storage.
    manager.StaticFieldOf("sceneLoaded", &s_SceneLoaded, TypeRef{g_SceneLoadedClass}, kFieldPrivate);
    manager.StaticFieldOf("sceneUnloaded", &s_SceneUnloaded, TypeRef{g_SceneUnloadedClass}, kFieldPrivate);
    manager.StaticFieldOf("activeSceneChanged", &s_ActiveSceneChanged, TypeRef{g_ActiveSceneChangedClass}, kFieldPrivate);
    manager.Method<&SceneManager_get_sceneCountInBuildSettings>("get_sceneCountInBuildSettings");
    manager.Method<&SceneManager_GetSceneAt>("GetSceneAt");
    manager.Method<&SceneManager_LoadScene>("LoadScene");
    // A second LoadScene, told apart by its mode. In C++ the mode is a plain int32_t, so Param
    // gives it the enum type.
    manager.Method<&SceneManager_LoadSceneMode>("LoadScene").Param(1, modeClass);
    manager.Method<&SceneManager_LoadSceneAsyncMode>("LoadSceneAsync").Param(1, modeClass);
    manager.Method<&SceneManager_LoadSceneAsyncNameIndexInternal>("LoadSceneAsyncNameIndexInternal", kMethodPrivate);
    manager.Method<&SceneManager_add_sceneLoaded>("add_sceneLoaded").Param(0, g_SceneLoadedClass);
    manager.Method<&SceneManager_remove_sceneLoaded>("remove_sceneLoaded").Param(0, g_SceneLoadedClass);
    manager.Method<&SceneManager_add_sceneUnloaded>("add_sceneUnloaded").Param(0, g_SceneUnloadedClass);
    manager.Method<&SceneManager_remove_sceneUnloaded>("remove_sceneUnloaded").Param(0, g_SceneUnloadedClass);
    manager.Method<&SceneManager_add_activeSceneChanged>("add_activeSceneChanged").Param(0, g_ActiveSceneChangedClass);
    manager.Method<&SceneManager_remove_activeSceneChanged>("remove_activeSceneChanged").Param(0, g_ActiveSceneChangedClass);
    // Private, since it is there for the engine to report a load, not for managed callers.
    manager.Method<&SceneManager_Internal_SceneLoaded>("Internal_SceneLoaded", kMethodPrivate).Param(1, modeClass);
    manager.Method<&SceneManager_Internal_SceneUnloaded>("Internal_SceneUnloaded", kMethodPrivate);
    manager.Method<&SceneManager_Internal_ActiveSceneChanged>("Internal_ActiveSceneChanged", kMethodPrivate);

    auto request = DeclareDerivedClass(image, "VeltoEngine", "ResourceRequest", ClassOf<AsyncOperation>(), kClassPublic);
    // No C++ structure is used for this class here, so its two fields are given by name and type
    // instead of by member pointer.
    request.FieldAt("m_Path", TypeRef{string}, -1, kFieldPrivate);
    request.FieldAt("m_Type", TypeRef{type}, -1, kFieldPrivate);
    request.InstanceMethod<&ResourceRequestConstruct>(".ctor");

    auto screen = DeclareDerivedClass(image, "VeltoEngine", "Screen", systemObject, kClassPublic | kClassSealed);
    screen.Method<&Screen_get_width>("get_width");
    screen.Method<&Screen_get_height>("get_height");
    screen.Method<&Screen_get_dpi>("get_dpi");
    screen.Method<&Screen_get_orientation>("get_orientation");
    screen.Method<&Screen_get_fullScreen>("get_fullScreen");
    screen.Method<&Screen_set_fullScreen>("set_fullScreen");

    auto display = DeclareClass<Display>(image, "VeltoEngine", "Display", systemObject, kClassPublic);
    // A delegate type without parameters and with no result. It is needed before the
    // onDisplaysUpdated field, which is typed by it.
    Class* updated = DeclareDelegateClass(image, "VeltoEngine", "DisplaysUpdatedDelegate", 0, {}, TypeRef{GetCoreClass("System", "Void")}, display.Get());
    display.Field("m_NativeDisplay", &Display::m_NativeDisplay, kFieldPrivate);
    display.StaticFieldOf("displays", &s_Displays, ArrayOf(display.Get()));
    display.StaticFieldOf("_mainDisplay", &s_MainDisplay, TypeRef{display.Get()}, kFieldPrivate);
    display.StaticFieldOf("onDisplaysUpdated", &s_OnDisplaysUpdated, TypeRef{updated}, kFieldPrivate);
    display.InstanceMethod<&DisplayConstruct>(".ctor");
    // The overload with a native handle; the one above leaves the handle null.
    display.InstanceMethod<&DisplayConstructNative>(".ctor");
    display.Method<&Display_get_main>("get_main");
    display.InstanceMethod<&Display_get_renderingWidth>("get_renderingWidth");
    display.InstanceMethod<&Display_get_renderingHeight>("get_renderingHeight");
    display.InstanceMethod<&Display_get_systemWidth>("get_systemWidth");
    display.InstanceMethod<&Display_get_systemHeight>("get_systemHeight");
    display.Method<&Display_RelativeMouseAt>("RelativeMouseAt");
    // The parameter is an IntPtr array, which is why RecreateDisplayList reads its elements as
    // void*.
    display.Method<&Display_RecreateDisplayList>("RecreateDisplayList", kMethodPrivate).Param(0, ArrayOf(GetCoreClass("System", "IntPtr")));
    display.Method<&Display_FireDisplaysUpdated>("FireDisplaysUpdated", kMethodPrivate);
    // Runs after the handle field is declared, because the first Display is allocated here. On a
    // restart it also replaces the displays of the earlier run.
    DisplaysInitialise();

    auto cursor = DeclareDerivedClass(image, "VeltoEngine", "Cursor", systemObject, kClassPublic | kClassSealed);
    cursor.Method<&Cursor_get_lockState>("get_lockState");
    cursor.Method<&Cursor_set_lockState>("set_lockState");
}
