/*
 * Replaces the engine calls that a log viewer depends on with functions that read and write one
 * global test world, so a test decides the clock, screen, mouse, touches, scene and preferences by
 * setting fields. SetUp resets that world, swaps the functions in, then installs its own destroy
 * and add-component services and a log callback; TearDown takes these out again and puts the
 * previous calls back. Messages logged through the replaced log calls go to the threaded log
 * event, and those from the main thread are also recorded in the world, where Logged looks them
 * up. Tests change the world through StoreWorld before the viewer step that reads it, and often
 * before NewViewer, since settings are read as a viewer starts.
 */
#include "GameScripts/LogViewer/Tests/LogViewerStoreTestSupport.h"

#include <iterator>

#include "ManagedApi/CoreModule/ApplicationApi.h"
#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
    // The replaced calls are plain functions without a context argument, so they can reach the
    // test's values only through this global.
    StoreTestWorld g_StoreWorld;

    // Takes the address of a string reference, the form in which the replaced calls receive
    // strings. A null address and a null string both give "", so as a preference key, null and ""
    // name the same entry.
    std::string StoreTestText(managed::String* const* text)
    {
        if (text == nullptr || *text == nullptr)
            return "";
        // The UTF-8 buffer belongs to the caller: it is copied into a std::string first and then
        // released with FreeText.
        char* utf8 = managed::StringToUtf8(*text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    float StoreRealtime() { return g_StoreWorld.time; }
    int32_t StoreScreenWidth() { return g_StoreWorld.screenWidth; }
    int32_t StoreScreenHeight() { return g_StoreWorld.screenHeight; }
    int32_t StorePlatform() { return g_StoreWorld.platform; }
    int32_t StoreTouchCount() { return int32_t(g_StoreWorld.touches.size()); }
    // The bounds-checked at() throws for an index outside the list; a negative index turns into a
    // huge size_t and throws as well.
    void StoreGetTouch(int32_t index, VeltoEngine::Touch* touch) { *touch = g_StoreWorld.touches.at(size_t(index)); }
    // Button 0 alone follows the world, any other button reads as up. Held, down and up are
    // independent flags and no call here resets them, so a press of one frame must be cleared by
    // the test before the next.
    bool StoreMouseButton(int32_t button) { return button == 0 && g_StoreWorld.mouseHeld; }
    bool StoreMouseButtonDown(int32_t button) { return button == 0 && g_StoreWorld.mouseDown; }
    bool StoreMouseButtonUp(int32_t button) { return button == 0 && g_StoreWorld.mouseUp; }
    void StoreMousePosition(VeltoEngine::Vector3* position) { *position = VeltoEngine::Vector3{g_StoreWorld.mouse.x, g_StoreWorld.mouse.y, 0.0f}; }

    // Integers, floats and texts live in separate maps, so one key may have a value in each, and a
    // value stored as a float is not found here.
    int32_t StoreGetInt(managed::String* const* key, int32_t fallback)
    {
        auto found = g_StoreWorld.ints.find(StoreTestText(key));
        return found != g_StoreWorld.ints.end() ? found->second : fallback;
    }
    float StoreGetFloat(managed::String* const* key, float fallback)
    {
        auto found = g_StoreWorld.floats.find(StoreTestText(key));
        return found != g_StoreWorld.floats.end() ? found->second : fallback;
    }
    // A stored text comes back as a new managed string on each call, while a missing key returns
    // the caller's own fallback instance.
    managed::String* StoreGetString(managed::String* const* key, managed::String* const* fallback)
    {
        auto found = g_StoreWorld.texts.find(StoreTestText(key));
        return found != g_StoreWorld.texts.end() ? managed::StringNew(found->second.c_str()) : *fallback;
    }
    bool StoreSetInt(managed::String* const* key, int32_t value)
    {
        g_StoreWorld.ints[StoreTestText(key)] = value;
        return true;
    }
    bool StoreSetFloat(managed::String* const* key, float value)
    {
        g_StoreWorld.floats[StoreTestText(key)] = value;
        return true;
    }
    bool StoreSetString(managed::String* const* key, managed::String* const* value)
    {
        // A null value is stored as "". The key then counts as present, so a later read gives an
        // empty string and not the fallback.
        g_StoreWorld.texts[StoreTestText(key)] = StoreTestText(value);
        return true;
    }
    // Set values are readable at once; saving only counts, so that a test can check how often it
    // happened.
    void StoreSave() { ++g_StoreWorld.saves; }

    // The handle is a fixed number that the scene functions below ignore: they describe the
    // world's active scene whatever handle they are given.
    void StoreActiveScene(int32_t* handle) { *handle = 1; }
    int32_t StoreSceneBuildIndex(int32_t) { return g_StoreWorld.sceneBuildIndex; }
    managed::String* StoreSceneName(int32_t) { return managed::StringNew(g_StoreWorld.sceneName.c_str()); }
    int32_t StoreSceneCount() { return g_StoreWorld.buildSceneCount; }

    managed::String* StoreDeviceText() { return managed::StringNew("test device"); }
    int32_t StoreDeviceNumber() { return 1024; }
    managed::String* StoreNoPath() { return managed::StringNew(""); }
    void StoreLogCallbackDefined(bool) {}
    // The test world loads no scenes: keeping an object across loads changes nothing (and the scene
    // manager's list would outlive the objects the harness deletes after each test).
    void StoreDontDestroyOnLoad(managed::Object*) {}

    // The engine's own log entries (a receiver's exception that the script component logs, for
    // one) reach the threaded event as the system layer forwards them.
    void StoreForwardEngineLog(const LogEntry& entry, LogType type, bool isMainThread)
    {
        // Managed strings are created below, which needs a thread attached to the managed runtime;
        // entries from other threads are dropped.
        if (!managed::IsThreadAttached())
            return;
        const char* stack = entry.strippedStacktrace != nullptr ? entry.strippedStacktrace : "";
        VeltoEngine::Application_CallLogCallback(managed::StringNew(entry.message), managed::StringNew(stack), int32_t(type), isMainThread);
    }

    // The engine's log: recorded, then raised on the threaded event as the system layer does.
    void StoreLog(int32_t type, managed::String* const* message, managed::Object*)
    {
        const std::string text = StoreTestText(message);
        // The record has no lock, so only the main thread appends to it. Messages from other
        // threads still raise the event but cannot be found with Logged.
        if (managed::IsMainThread())
            g_StoreWorld.logged.push_back(std::to_string(type) + " " + text);
        VeltoEngine::Application_CallLogCallback(managed::StringNew(text.c_str()), managed::StringNew(""), type, managed::IsMainThread());
    }
    // Recorded as type 4 with the exception's message, for example "4 text"; the event carries an
    // empty stack.
    void StoreLogException(managed::Object* exception, managed::Object* context)
    {
        managed::String* message = managed::ExceptionGetMessage(exception);
        StoreLog(4, &message, context);
    }

    // Paired by position with the function table below: entry i here is served by entry i there.
    // Add, remove or move entries in both tables together.
    const char* const kStoreCalls[] = {
        "VeltoEngine.Time::get_realtimeSinceStartup",
        "VeltoEngine.Screen::get_width",
        "VeltoEngine.Screen::get_height",
        "VeltoEngine.Application::get_platform",
        "VeltoEngine.Input::get_touchCount",
        "VeltoEngine.Input::INTERNAL_CALL_GetTouch",
        "VeltoEngine.Input::GetMouseButton",
        "VeltoEngine.Input::GetMouseButtonDown",
        "VeltoEngine.Input::GetMouseButtonUp",
        "VeltoEngine.Input::INTERNAL_get_mousePosition",
        "VeltoEngine.PlayerPrefs::GetInt",
        "VeltoEngine.PlayerPrefs::GetFloat",
        "VeltoEngine.PlayerPrefs::GetString",
        "VeltoEngine.PlayerPrefs::TrySetInt",
        "VeltoEngine.PlayerPrefs::TrySetFloat",
        "VeltoEngine.PlayerPrefs::TrySetSetString",
        "VeltoEngine.PlayerPrefs::Save",
        "VeltoEngine.SceneManagement.SceneManager::INTERNAL_CALL_GetActiveScene",
        "VeltoEngine.SceneManagement.Scene::GetBuildIndexInternal",
        "VeltoEngine.SceneManagement.Scene::GetNameInternal",
        "VeltoEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
        "VeltoEngine.SystemInfo::GetDeviceModel",
        "VeltoEngine.SystemInfo::GetDeviceName",
        "VeltoEngine.SystemInfo::GetDeviceType",
        "VeltoEngine.SystemInfo::GetGraphicsMemorySize",
        "VeltoEngine.SystemInfo::GetMaxTextureSize",
        "VeltoEngine.SystemInfo::GetPhysicalMemoryMB",
        "VeltoEngine.SystemInfo::GetGraphicsDeviceName",
        "VeltoEngine.SystemInfo::GetOperatingSystem",
        "VeltoEngine.Application::get_veltoVersion",
        "VeltoEngine.Application::get_streamingAssetsPath",
        "VeltoEngine.Application::get_dataPath",
        "VeltoEngine.DebugLogHandler::Internal_Log",
        "VeltoEngine.DebugLogHandler::Internal_LogException",
        "VeltoEngine.Application::SetLogCallbackDefined",
        "VeltoEngine.Object::DontDestroyOnLoad",
    };
    // The casts to const void* drop the signatures, so the compiler cannot tell whether a function
    // fits its call; parameters and return type have to be matched by hand. Calls of the same
    // shape share a function, as the device texts do.
    const void* const kStoreStandIns[] = {
        reinterpret_cast<const void*>(&StoreRealtime),        reinterpret_cast<const void*>(&StoreScreenWidth),
        reinterpret_cast<const void*>(&StoreScreenHeight),    reinterpret_cast<const void*>(&StorePlatform),
        reinterpret_cast<const void*>(&StoreTouchCount),      reinterpret_cast<const void*>(&StoreGetTouch),
        reinterpret_cast<const void*>(&StoreMouseButton),     reinterpret_cast<const void*>(&StoreMouseButtonDown),
        reinterpret_cast<const void*>(&StoreMouseButtonUp),   reinterpret_cast<const void*>(&StoreMousePosition),
        reinterpret_cast<const void*>(&StoreGetInt),          reinterpret_cast<const void*>(&StoreGetFloat),
        reinterpret_cast<const void*>(&StoreGetString),       reinterpret_cast<const void*>(&StoreSetInt),
        reinterpret_cast<const void*>(&StoreSetFloat),        reinterpret_cast<const void*>(&StoreSetString),
        reinterpret_cast<const void*>(&StoreSave),            reinterpret_cast<const void*>(&StoreActiveScene),
        reinterpret_cast<const void*>(&StoreSceneBuildIndex), reinterpret_cast<const void*>(&StoreSceneName),
        reinterpret_cast<const void*>(&StoreSceneCount),      reinterpret_cast<const void*>(&StoreDeviceText),
        reinterpret_cast<const void*>(&StoreDeviceText),      reinterpret_cast<const void*>(&StoreDeviceNumber),
        reinterpret_cast<const void*>(&StoreDeviceNumber),    reinterpret_cast<const void*>(&StoreDeviceNumber),
        reinterpret_cast<const void*>(&StoreDeviceNumber),    reinterpret_cast<const void*>(&StoreDeviceText),
        reinterpret_cast<const void*>(&StoreDeviceText),      reinterpret_cast<const void*>(&StoreDeviceText),
        reinterpret_cast<const void*>(&StoreNoPath),          reinterpret_cast<const void*>(&StoreNoPath),
        reinterpret_cast<const void*>(&StoreLog),             reinterpret_cast<const void*>(&StoreLogException),
        reinterpret_cast<const void*>(&StoreLogCallbackDefined), reinterpret_cast<const void*>(&StoreDontDestroyOnLoad),
    };
    // Catches an entry missing from one table, but not two entries in the wrong order.
    static_assert(std::size(kStoreCalls) == std::size(kStoreStandIns));

    // DestroyImmediate as the engine's rules do it (the test world has none): the components hear
    // that they go (OnDestroy), then the object and its components are deleted.
    bool StoreDestroyImmediate(Object& object, bool)
    {
        if (auto* gameObject = dynamic_cast<GameObject*>(&object))
        {
            gameObject->MarkBeingDestroyed();
            // Takes components from the end and removes each from the list before deleting it, so
            // the list never holds a deleted component. The count is read anew each round: with
            // three components, indices 2, 1 and 0 go in turn.
            while (gameObject->GetComponentCount() > 0)
            {
                Component* component = gameObject->GetComponentPtrAtIndex(gameObject->GetComponentCount() - 1);
                gameObject->GetComponentContainerInternal().pop_back();
                // An empty slot has already been popped above, so it is skipped without stalling
                // the loop.
                if (component != nullptr)
                    DeleteEngineObject(component);
            }
            DeleteEngineObject(gameObject);
            return true;
        }
        if (auto* component = dynamic_cast<Component*>(&object))
        {
            // The component is told while it is still attached to its object; only then does it
            // leave the owner's list, and it is deleted last.
            component->WillDestroyComponent();
            if (GameObject* owner = component->GetGameObjectPtr())
                owner->RemoveComponentAtIndex(size_t(owner->GetComponentIndex(component)));
        }
        DeleteEngineObject(&object);
        return true;
    }

    // AddComponent of a script class as the engine's rules do it: a woken script component.
    Component* StoreAddComponent(GameObject& gameObject, const TypeRecord*, ScriptingClassPtr klass, core::string&)
    {
        // Without a class nothing is created, so the game object stays as it was.
        if (klass == nullptr)
            return nullptr;
        ::MonoBehaviour* behaviour = CreateObjectOfType<::MonoBehaviour>();
        // Attached and given its class before the wake-up, so that script code run by the wake-up
        // finds both in place.
        gameObject.AddComponentInternal(behaviour);
        behaviour->SetScriptClass(klass);
        behaviour->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return behaviour;
    }
}

// The reference stays valid for the whole run, because resetting assigns new values to the same
// object.
StoreTestWorld& StoreWorld() { return g_StoreWorld; }

// GoogleTest builds a new fixture for each test, so this runs once per test, ahead of SetUp.
LogViewerStoreTest::LogViewerStoreTest() { RegisterLogViewerScripts(); }

void LogViewerStoreTest::SetUp()
{
    IMGUIManagedTest::SetUp();
    (void)UseIMGUITestFont();
    g_StoreWorld = StoreTestWorld{};
    m_Saved.assign(std::size(kStoreCalls), nullptr);
    for (size_t i = 0; i < std::size(kStoreCalls); ++i)
    {
        // The lookup has to come before the replacement, or the saved pointer would be the test's
        // own function. Null means that nothing was registered under the name.
        m_Saved[i] = managed::LookupInternalCall(kStoreCalls[i]);
        managed::AddInternalCall(kStoreCalls[i], kStoreStandIns[i]);
    }
    // The mark that a viewer exists is shared by all viewers. Left set by an earlier test, it
    // would make the first viewer here take itself for a second one and destroy its object.
    LogViewer_ResetCreatedForTests();
    m_SavedServices = GetMonoServices();
    // Starts from a copy of the current services, so everything except the two replaced entries
    // keeps working as before.
    MonoServices services = m_SavedServices;
    services.destroyObjectChecked = &StoreDestroyImmediate;
    services.addComponentWithRequirements = &StoreAddComponent;
    InstallMonoServices(services);
    InstallMiscLayer();  // the log hands its entries to the callback list
    (void)GetGlobalCallbacks().onLogEntry.Register(&StoreForwardEngineLog);
}

void LogViewerStoreTest::TearDown()
{
    // Removed first, so entries logged during the rest of the teardown are no longer forwarded.
    GetGlobalCallbacks().onLogEntry.Unregister(&StoreForwardEngineLog);
    InstallMonoServices(m_SavedServices);
    IMGUIManagedTest::TearDown();  // the viewers go with their objects (and take their handlers away)
    LogViewer_ResetCreatedForTests();
    // Put back only after the base teardown, so calls made while the objects go still reach the
    // test world. Names that had no earlier function are left alone, as there is nothing to
    // restore.
    for (size_t i = 0; i < std::size(kStoreCalls); ++i)
        if (m_Saved[i] != nullptr)
            managed::AddInternalCall(kStoreCalls[i], m_Saved[i]);
    g_StoreWorld = StoreTestWorld{};
}

LogViewer* LogViewerStoreTest::NewViewer(bool withReceiver, const char* objectName)
{
    GameObject* object = NewGameObject(objectName);
    // The id is taken while the object surely exists. Waking the viewer may delete the object, and
    // then the pointer may no longer be used, whereas an id can still be looked up.
    const int32_t id = object->GetInstanceID();
    if (withReceiver)
        (void)AddScript(object, LogViewerMessageReceiverClass());
    ::MonoBehaviour* behaviour = AddScript(object, LogViewerClass());
    // Must come before behaviour is used, because the script component is deleted together with
    // its object.
    if (PPtrResolveInstanceID(id, nullptr) == nullptr)
        return nullptr;
    return static_cast<LogViewer*>(behaviour->GetInstance());
}

GameObject* LogViewerStoreTest::ObjectOf(LogViewer* viewer)
{
    // Goes from the managed component to its managed game object and from there to the native
    // object it wraps; null when the component has no game object.
    VeltoEngine::GameObject* object = VeltoEngine::Component_get_gameObject(viewer);
    return object != nullptr ? static_cast<GameObject*>(object->m_CachedPtr) : nullptr;
}

int LogViewerStoreTest::ComponentsOf(LogViewer* viewer, managed::Class* klass)
{
    managed::Array* found = VeltoEngine::GameObject_GetComponentsInternal(VeltoEngine::Component_get_gameObject(viewer),
                                                                          managed::ClassGetSystemType(klass), true, false, true, false, nullptr);
    // A null result counts as no components.
    return found != nullptr ? int(found->Length()) : 0;
}

void LogViewerStoreTest::RaiseLogEvent(const std::string& message, const std::string& stack, int32_t type, bool mainThread)
{
    // The thread flag is passed on as given, not checked against the calling thread. The message
    // is not added to the world's record, and a viewer lists it only after its next
    // LogViewer_Update.
    VeltoEngine::Application_CallLogCallback(managed::StringNew(message.c_str()), managed::StringNew(stack.c_str()), type, mainThread);
}

// The index must lie below CountOf(list), so tests assert the count first.
ViewerLog* LogViewerStoreTest::EntryAt(managed::ListObject* list, int32_t index) { return managed::ListOf<ViewerLog*>(list)[index]; }

// The parameter is a local copy of the reference, which gives StoreTestText the address it needs;
// a null text reads as "".
std::string LogViewerStoreTest::TextOf(managed::String* text) { return StoreTestText(&text); }

// Searches the recorded "<type> <text>" lines for a substring, so the type can be part of the
// search: "2 disk" finds a message "disk full" of type 2.
bool LogViewerStoreTest::Logged(const std::string& part) const
{
    for (const std::string& line : g_StoreWorld.logged)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}
