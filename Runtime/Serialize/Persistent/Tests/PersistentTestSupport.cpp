/*
 * Gathers log text and event strings in two file-wide stores, each under its own mutex, so that
 * objects and the print hook can append from other threads while a test runs. Environment start-up
 * enters the watched and recording classes in the engine's class table, and objects made from them
 * then report wake-ups through NoteEvent. The fixture creates the services in order. TearDown
 * deletes the objects while those services still exist, destroys the services in reverse, and
 * resets the static hooks so that nothing carries over into the next test.
 */
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

// ---------------------------------------------------------------------------------------------------
// Log and events

namespace
{
    std::mutex s_LogMutex;
    std::string s_Logged;
    std::mutex s_EventMutex;
    std::vector<std::string> s_Events;
    std::atomic<bool> s_RecordEvents{ true };

    // Formats before taking the lock, so the lock covers only the append. A message longer than
    // 8191 characters is cut there, and Contains and Count then see only its beginning.
    bool RecordPrint(int, const char* format, va_list args)
    {
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Logged += buffer;
        return false;
    }
}

// The text and the hook are shared by the whole process, so keep one LogLines alive at a time: a
// second one would clear the first one's text, and its destructor would remove the hook for both.
LogLines::LogLines()
{
    Clear();
    SetLogPrintHook(RecordPrint);
}

LogLines::~LogLines() { SetLogPrintHook(nullptr); }

std::string LogLines::Text() const
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    return s_Logged;
}

void LogLines::Clear()
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Logged.clear();
}

size_t LogLines::Count(const std::string& text) const
{
    // Searches one snapshot, so lines logged meanwhile do not disturb the count. Matches do not
    // overlap: "aa" is found twice in "aaaa". The text must not be empty, because the search
    // advances by its length.
    const std::string all = Text();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}

void SetEventRecording(bool enabled) { s_RecordEvents.store(enabled); }
bool IsEventRecording() { return s_RecordEvents.load(std::memory_order_relaxed); }

void NoteEvent(const std::string& event)
{
    // Relaxed order is enough because the flag only decides whether to append; the event list
    // itself is guarded by the mutex.
    if (!s_RecordEvents.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(s_EventMutex);
    s_Events.push_back(event);
}

std::vector<std::string> TakeEvents()
{
    std::lock_guard<std::mutex> lock(s_EventMutex);
    std::vector<std::string> taken;
    // The swap empties the store under the lock, so each call returns only what was noted since
    // the one before.
    taken.swap(s_Events);
    return taken;
}

// ---------------------------------------------------------------------------------------------------
// Classes

bool SavedAsset::s_DereferenceWhileReading = false;
void (*SavedAsset::s_WhileReading)() = nullptr;
void (*WatchedGameObject::s_OnAwake)(GameObject*) = nullptr;

void WatchedGameObject::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GameObject::AwakeAfterLoad(mode);
    // Checked here as well as in NoteEvent, so that no string is built while recording is off.
    if (IsEventRecording())
        NoteEvent(std::string("GameObject:") + GetName() + ":Awake" + std::to_string(int(mode)));
    if (s_OnAwake != nullptr)
        s_OnAwake(this);
}

void WatchedGameObject::AfterReload()
{
    GameObject::AfterReload();
    if (IsEventRecording())
        NoteEvent(std::string("GameObject:") + GetName() + ":Reload");
}

void WatchedTransform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeAfterLoad(mode);
    if (IsEventRecording())
        NoteEvent(std::string("Transform:") + GetName() + ":Awake" + std::to_string(int(mode)));
}

void WatchedTransform::AfterReload()
{
    Transform::AfterReload();
    if (IsEventRecording())
        NoteEvent(std::string("Transform:") + GetName() + ":Reload");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SavedAsset)

void SavedAsset::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // Kept on the object itself, so the modes are known even while event recording is off.
    awakeModes.push_back(int(mode));
    if (IsEventRecording())
        NoteEvent(std::string("TextAsset:") + name.c_str() + ":Awake" + std::to_string(int(mode)));
}

void SavedAsset::AfterReload()
{
    ++reloads;
    if (IsEventRecording())
        NoteEvent(std::string("TextAsset:") + name.c_str() + ":Reload");
}

// ---------------------------------------------------------------------------------------------------
// Start-up

void PersistentTestEnvironment::BeforeEngineClasses()
{
    RegisterAllConversions();
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    // The transform library's classes first; the watched game object and transform keep the
    // registrations' callbacks.
    ProvideTransformClassImplementations();
    if (m_WatchGameObjects)
    {
        ProvideEngineClassImplementation(ClassID::GameObject, ConcreteClassImplementation<WatchedGameObject>(&GameObject::InitializeClass, &GameObject::CleanupClass));
        // Starts from the registration provided above and replaces only the factory and the size,
        // which must name the same class. Without the earlier call the lookup fails and the run
        // aborts.
        EngineClassImplementation transform;
        if (!GetProvidedEngineClassImplementation(ClassID::Transform, transform))
            abort();
        transform.factory = &ProduceEngineObject<WatchedTransform>;
        transform.size = int32_t(sizeof(WatchedTransform));
        ProvideEngineClassImplementation(ClassID::Transform, transform);
    }
    ProvideEngineClassImplementation(ClassID::TextAsset, ConcreteClassImplementation<SavedAsset>());
    ProvideEngineClassImplementation(ClassID::Texture2D, ConcreteClassImplementation<TextureRecorder>());
    ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<MaterialRecorder>());
    ProvideEngineClassImplementation(ClassID::Shader, ConcreteClassImplementation<ShaderRecorder>());
    ProvideEngineClassImplementation(ClassID::MonoBehaviour, ConcreteClassImplementation<BehaviourRecorder>());
    ProvideEngineClassImplementation(ClassID::MonoScript, ConcreteClassImplementation<ScriptRecorder>());
}

void DeleteAllObjects()
{
    // Collected into a list first, so that deleting does not change the table while it is being
    // walked.
    std::vector<Object*> objects;
    Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
    for (Object* object : objects)
        DeleteEngineObject(object);
}

// ---------------------------------------------------------------------------------------------------
// Fixture

void PersistentTest::SetUp()
{
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/velto-persistent-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    m_Folder = made;
    CreateFileSystem();
    CreateAsyncReadManager();
    CreatePersistentManager();
    InstallPersistentLayer();
    TakeEvents();
}

static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void PersistentTest::TearDown()
{
    DeleteAllObjects();
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    // FTW_DEPTH visits a folder's contents before the folder, which remove needs because it
    // refuses a folder that is not empty. FTW_PHYS keeps the walk from following symbolic links
    // out of the folder.
    if (!m_Folder.empty())
        nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    SavedAsset::s_DereferenceWhileReading = false;
    SavedAsset::s_WhileReading = nullptr;
    WatchedGameObject::s_OnAwake = nullptr;
    TakeEvents();
}

PersistentManager& PersistentTest::PM() { return *GetPersistentManager(); }

// A failed write is recorded as a test failure, but the path is still returned and the test goes
// on.
std::string PersistentTest::Write(serializedwriter::SerializedFileWriter& writer, const std::string& name,
                                  serializedwriter::BuildInfo* info)
{
    const std::string path = Path(name);
    EXPECT_TRUE(writer.WriteFile(path, info));
    return path;
}

GameObject* MakeGameObject(const char* name, float x, float y, float z)
{
    GameObject* gameObject = CreateObjectOfType<GameObject>();
    gameObject->SetName(name);
    Transform* transform = CreateObjectOfType<Transform>();
    transform->SetSerializedLocalValues(Vector3f(x, y, z), Quaternionf::identity, Vector3f::one);
    gameObject->AddComponentAndLink(transform);
    return gameObject;
}

// Looks only at the first component, which is where MakeGameObject puts the transform. Returns
// null for a null object, one without components, or one whose first component is of another
// class.
Transform* TransformOf(GameObject* gameObject)
{
    if (gameObject == nullptr || gameObject->GetComponentCount() == 0)
        return nullptr;
    return dynamic_engine_cast<Transform>(gameObject->GetComponentPtrAtIndex(0));
}

void Parent(Transform* child, Transform* parent)
{
    // Both directions of the link are set by hand. Children are appended, so the order of the
    // calls is the order of the siblings.
    child->SetParentInternal(parent);
    parent->GetChildrenInternal().push_back(child);
}
