/*
 * Supplies the start-up, object doubles, recorders and fixture that the persistence tests run on.
 * Start-up registers the doubles under engine class ids once per process; each SetUp then makes a
 * temporary folder, a file system, an async reader and a persistent manager, and TearDown removes
 * the services in reverse order. The doubles' transfer functions copy between saved fields and
 * live containers, and their awake and reload callbacks append lines to one mutex-guarded event
 * list that TakeEvents drains. Log text travels through a print hook into a second guarded buffer.
 */
#include "Runtime/Serialize/Tests/PersistentTestSupport.h"
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/EngineClasses.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SafeBinaryRead.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// ---------------------------------------------------------------------------------------------------
// Log and events

namespace
{
    std::mutex s_LogMutex;
    std::string s_Logged;
    std::mutex s_EventMutex;
    std::vector<std::string> s_Events;

    bool RecordPrint(int, const char* format, va_list args)
    {
        // One message is cut at 8191 characters, and vsnprintf still terminates it. Formatting
        // happens before the lock is taken, so the lock covers only the append.
        char buffer[8192];
        vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(s_LogMutex);
        s_Logged += buffer;
        return false;
    }
}

// Clearing first keeps text from an earlier instance out of the counts. Buffer and hook are shared
// by all instances, so only one should live at a time: a second would wipe the first's text, and
// destroying either unhooks both.
LogLines::LogLines()
{
    Clear();
    SetLogPrintHook(RecordPrint);
}

LogLines::~LogLines() { SetLogPrintHook(nullptr); }

std::string LogLines::Text() const
{
    // The lock is held while the result is copied, so callers can search their copy while other
    // threads keep logging.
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
    const std::string all = Text();
    size_t count = 0;
    // The search resumes behind each match, so "aa" is found twice in "aaaa". The text must not be
    // empty, or the position would never advance.
    for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size()))
        ++count;
    return count;
}

void NoteEvent(const std::string& event)
{
    std::lock_guard<std::mutex> lock(s_EventMutex);
    s_Events.push_back(event);
}

std::vector<std::string> TakeEvents()
{
    std::lock_guard<std::mutex> lock(s_EventMutex);
    std::vector<std::string> taken;
    // Swapping under the lock hands over the list and empties the shared one in a single step. An
    // event noted meanwhile by another thread lands in this result or in the next one, never in
    // both.
    taken.swap(s_Events);
    return taken;
}

// ---------------------------------------------------------------------------------------------------
// Classes

namespace
{
    // One element of the saved m_Component array: a struct holding a single pointer field, which
    // adds a nesting level around the pointer.
    struct SavedComponentPair
    {
        Component* component = nullptr;
        static const char* GetTypeString() { return "ComponentPair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer) { TransferObjectPointer(transfer, component, "component"); }
    };

    // Unlike the component pair, this element takes the pointer's own type string and transfers
    // straight through the pointer field, so the array holds bare pointers with no struct around
    // them.
    struct ChildLink
    {
        SavedTransform* transform = nullptr;
        static const char* GetTypeString() { return GetPPtrTypeString(TYPEOF(Transform)); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            ObjectPointerField<SavedTransform> field{ transform };
            field.Transfer(transfer);
        }
    };

    std::string Describe(const Object* object, const char* event)
    {
        return std::string(object->GetType()->className) + ":" + object->GetName() + ":" + event;
    }
}

bool SavedAsset::s_DereferenceWhileReading = false;
void (*SavedGameObject::s_OnAwake)(SavedGameObject*) = nullptr;

template<class TransferFunction>
void SavedGameObject::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(5);
    // Every field passes through a local: other passes fill it from the getters, while reading
    // overwrites it and stores it through the setters at the end. The order of the transfer calls
    // is the order in the stream.
    std::vector<SavedComponentPair> pairs;
    if (!transfer.IsReading())
        for (size_t i = 0; i < GetComponentCount(); ++i)
            pairs.push_back(SavedComponentPair{ GetComponentPtrAtIndex(i) });
    transfer.Transfer(pairs, "m_Component", kMetaFlagStrongPPtr | kMetaFlagHidden);
    transfer.Align();
    uint32_t layer = GetLayer();
    transfer.Transfer(layer, "m_Layer");
    core::string name(GetName());
    transfer.Transfer(name, "m_Name");
    uint16_t tag = GetTag();
    transfer.Transfer(tag, "m_Tag");
    bool active = IsActive();
    transfer.Transfer(active, "m_IsActive");
    if (transfer.IsReading())
    {
        Container& components = GetComponentContainerInternal();
        // Replaces the old list instead of adding to it. Pairs whose pointer came back null are
        // dropped, so three saved components with the middle one unresolved leave two, the last
        // moving to index 1.
        components.clear();
        for (const SavedComponentPair& pair : pairs)
            if (pair.component != nullptr)
                components.push_back(ComponentPair::FromComponent(pair.component));
        SetLayer(layer);
        SetTag(tag);
        SetName(name.c_str());
        SetActiveFlagInternal(active);
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SavedGameObject)

void SavedGameObject::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    GameObject::AwakeAfterLoad(mode);
    NoteEvent(Describe(this, ("Awake" + std::to_string(int(mode))).c_str()));
    // The hook runs after this object's event is noted, so events raised inside the hook follow it
    // in the list.
    if (s_OnAwake != nullptr)
        s_OnAwake(this);
}

void SavedGameObject::AfterReload() { NoteEvent(Describe(this, "Reload")); }

template<class TransferFunction>
void SavedTransform::Transfer(TransferFunction& transfer)
{
    TransferObjectPointer(transfer, owner, "m_GameObject", kMetaFlagStrongPPtr | kMetaFlagHidden);
    transfer.Transfer(rotation, "m_LocalRotation", 0x200000);
    transfer.Transfer(position, "m_LocalPosition", 0x200000);
    transfer.Transfer(scale, "m_LocalScale", 0x200000);
    std::vector<ChildLink> links;
    if (!transfer.IsReading())
        for (SavedTransform* child : children)
            links.push_back(ChildLink{ child });
    transfer.Transfer(links, "m_Children", kMetaFlagStrongPPtr | kMetaFlagHidden);
    transfer.Align();
    TransferObjectPointer(transfer, father, "m_Father", kMetaFlagHidden);
    if (transfer.IsReading())
    {
        // Rebuilt like the component list, without null links. Father and children are read
        // independently; neither is derived from the other here.
        children.clear();
        for (const ChildLink& link : links)
            if (link.transform != nullptr)
                children.push_back(link.transform);
    }
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SavedTransform)

void SavedTransform::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    // A transform without an owner is noted with an empty name, so mode 2 gives
    // "Transform::Awake2".
    NoteEvent(std::string("Transform:") + (owner ? owner->GetName() : "") + ":Awake" + std::to_string(int(mode)));
}

void SavedTransform::AfterReload() { NoteEvent(std::string("Transform:") + (owner ? owner->GetName() : "") + ":Reload"); }

VELTO_IMPLEMENT_OBJECT_TRANSFERS(SavedAsset)

void SavedAsset::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    awakeModes.push_back(int(mode));
    NoteEvent(std::string("TextAsset:") + name.c_str() + ":Awake" + std::to_string(int(mode)));
}

void SavedAsset::AfterReload()
{
    ++reloads;
    NoteEvent(std::string("TextAsset:") + name.c_str() + ":Reload");
}

// ---------------------------------------------------------------------------------------------------
// Start-up

namespace
{
    template<class T>
    EngineClassImplementation Implementation(TypeCallback init = nullptr, TypeCallback cleanup = nullptr)
    {
        EngineClassImplementation implementation;
        // Factory and size come from the same T, so the recorded size matches the object that the
        // factory produces.
        implementation.factory = &ProduceEngineObject<T>;
        implementation.size = int32_t(sizeof(T));
        implementation.initCallback = init;
        implementation.cleanupCallback = cleanup;
        return implementation;
    }
}

void EnsurePersistentTestStartup()
{
    static bool started = false;
    if (started)
        return;
    // The flag lives as long as the process, so later fixtures skip the registrations below.
    started = true;
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    RegisterAllConversions();
    // Class id 1 yields the double, so creating a plain GameObject produces a SavedGameObject. The
    // implementations are provided before RegisterEngineClasses, and type callbacks run only after
    // the types are finalized.
    ProvideEngineClassImplementation(1, Implementation<SavedGameObject>(&GameObject::InitializeClass, &GameObject::CleanupClass));
    ProvideEngineClassImplementation(4, Implementation<SavedTransform>());
    ProvideEngineClassImplementation(49, Implementation<SavedAsset>());
    ProvideEngineClassImplementation(28, Implementation<TextureRecorder>());
    ProvideEngineClassImplementation(21, Implementation<MaterialRecorder>());
    ProvideEngineClassImplementation(48, Implementation<ShaderRecorder>());
    ProvideEngineClassImplementation(114, Implementation<BehaviourRecorder>());
    ProvideEngineClassImplementation(115, Implementation<ScriptRecorder>());
    RegisterEngineClasses();
    GetTypeRegistry().FinalizeTypes();
    GetMessageHandlerTable().Initialize(TYPEOF(Object));
    BuildManagerTypeTable();
    GetTypeRegistry().CallTypeInitCallbacks();
    GetMessageHandlerTable().CheckParameterTypes();
}

void DeleteAllObjects()
{
    // The objects are gathered completely before the first one is deleted.
    std::vector<Object*> objects;
    Object::CollectObjectsOfType(TYPEOF(Object), objects, false);
    for (Object* object : objects)
        DeleteEngineObject(object);
}

// ---------------------------------------------------------------------------------------------------
// Fixture

void PersistentTest::SetUp()
{
    EnsurePersistentTestStartup();
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velto-persistent-XXXXXX";
    const char* made = mkdtemp(pattern);
    // A failure leaves SetUp here with m_Folder still empty, which is why TearDown tests it before
    // removing files.
    ASSERT_NE(made, nullptr);
    m_Folder = made;
    CreateFileSystem();
    CreateAsyncReadManager();
    CreatePersistentManager();
    TakeEvents();
}

// nftw stops at the first non-zero result, so a failed removal ends the walk.
static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void PersistentTest::TearDown()
{
    DeleteAllObjects();
    DestroyPersistentManager();
    DestroyAsyncReadManager();
    DestroyFileSystem();
    // FTW_DEPTH visits contents before their folder, since remove fails on a folder that isn't
    // empty. FTW_PHYS doesn't follow symbolic links, so the walk stays inside the folder.
    if (!m_Folder.empty())
        nftw(m_Folder.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    // These statics outlive the fixture and would otherwise change the behaviour of the next test.
    SavedAsset::s_DereferenceWhileReading = false;
    SavedGameObject::s_OnAwake = nullptr;
    TakeEvents();
}

PersistentManager& PersistentTest::PM() { return *GetPersistentManager(); }

std::string PersistentTest::Write(serializedwriter::SerializedFileWriter& writer, const std::string& name,
                                  serializedwriter::BuildInfo* info)
{
    const std::string path = Path(name);
    EXPECT_TRUE(writer.WriteFile(path, info));
    return path;
}

SavedGameObject* MakeGameObject(const char* name, float x, float y, float z)
{
    // The cast relies on start-up having registered SavedGameObject for GameObject.
    SavedGameObject* gameObject = static_cast<SavedGameObject*>(CreateObjectOfType<GameObject>());
    gameObject->SetName(name);
    SavedTransform* transform = CreateObjectOfType<SavedTransform>();
    transform->position = SavedVector3{ x, y, z };
    transform->owner = gameObject;
    gameObject->GetComponentContainerInternal().push_back(ComponentPair::FromComponent(transform));
    return gameObject;
}

SavedTransform* TransformOf(GameObject* gameObject)
{
    if (gameObject == nullptr || gameObject->GetComponentCount() == 0)
        return nullptr;
    // The cast is unchecked: the first component has to be a SavedTransform, as MakeGameObject
    // arranges.
    return static_cast<SavedTransform*>(gameObject->GetComponentPtrAtIndex(0));
}

// Sets both directions of the link. Neither pointer may be null, and a former parent keeps its
// entry, so this is meant for a child that has no father yet.
void Parent(SavedTransform* child, SavedTransform* parent)
{
    child->father = parent;
    parent->children.push_back(child);
}
