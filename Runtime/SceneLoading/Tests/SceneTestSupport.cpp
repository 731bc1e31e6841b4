/*
 * Replaces the persistence and parts of the engine around scene loading with in-memory doubles,
 * and records what happens to them. A load turns file entries into objects and parks them in an
 * activation queue. Integration moves them into an awake queue of 18 lists, registration enters
 * them in the object table, and only then are they woken, list by list. The recursive main lock
 * covers whole loads, while the short state lock guards the id records and the activation queue.
 * Helpers create game objects, capture the log and wait for conditions with a time limit.
 */
#include "Runtime/SceneLoading/Tests/SceneTestSupport.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/RuntimeSceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Serialize/ObjectTransfer.h"

namespace
{
    // This is what really stands behind each AwakeFromLoadQueue that CreateAwakeQueue hands out.
    // The list index is the result of AwakePriority, 0 to 17, and each item keeps the id next to
    // the object so that waking can look it up again.
    struct FakeAwakeQueue
    {
        std::vector<std::pair<int32_t, Object*>> lists[18];
    };
    // Valid only for queues made by CreateAwakeQueue, since the cast reinterprets the memory.
    FakeAwakeQueue& Fake(AwakeFromLoadQueue& queue) { return *reinterpret_cast<FakeAwakeQueue*>(&queue); }

    // The handler is registered for MeshFilter, so a game object reports the message only if it
    // carries a recorder. The data is the build index, which gives "level:Tree:1".
    void RecordLevelWasLoaded(Component* receiver, int, MessageData& data)
    {
        Events().Add(std::string("level:") + receiver->GetName() + ":" + std::to_string(data.GetData<int>()));
    }
}

void RecordingComponent::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Component::AwakeAfterLoad(mode);
    Events().Add(std::string("wake:MeshFilter:") + GetName());
}

template<class TransferFunction>
void HoldingComponent::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(held, "m_Held", kMetaFlagStrongPPtr);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(HoldingComponent)

LogCapture::LogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    // The capture registers its own address, so it must stay at that address until the destructor
    // unregisters the same pair of function and pointer.
    GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this);
}
LogCapture::~LogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }
void LogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    // The callback list passes its user data as const, and the cast gives the capture back so that
    // it can append.
    LogCapture* capture = const_cast<LogCapture*>(static_cast<const LogCapture*>(self));
    capture->m_Text += entry.message != nullptr ? entry.message : "";
    // The line break is added even when the message is null, so an empty text proves that no entry
    // arrived at all.
    capture->m_Text += "\n";
}

GameObject* NewSceneObject(const char* name, bool withRecorder)
{
    GameObject* go = CreateObjectOfType<GameObject>();
    go->SetName(name);
    // The transform is produced step by step so that its awake can wait until it is attached to
    // the game object.
    Object* t = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
    t->Reset();
    go->AddComponentInternal(static_cast<Component*>(t));
    if (withRecorder)
        go->AddComponentInternal(CreateObjectOfType<RecordingComponent>());
    t->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);  // joins the scene for new roots
    // Activation comes last, when all components are in place and the transform has been awakened.
    go->SetActive(true);
    return go;
}

Transform& TransformOf(GameObject* go) { return *static_cast<Transform*>(go->QueryComponent(TYPEOF(Transform))); }

// Names come in root order, and a root without a game object appears as "?", so the length of the
// result equals the number of roots.
std::vector<std::string> RootNames(const RuntimeScene& scene)
{
    dynamic_array<Transform*> roots(kMemTempAlloc);
    scene.GetRoots(roots);
    std::vector<std::string> names;
    for (size_t i = 0; i < roots.size(); ++i)
        names.push_back(roots[i]->GetGameObjectPtr() != nullptr ? roots[i]->GetGameObjectPtr()->GetName() : "?");
    return names;
}

void SceneTestEnvironment::BeforeEngineClasses()
{
    CreateTransformChangeDispatch();
    CreateTransformHierarchyChangeDispatch();
    ProvideTransformClassImplementations();
    ProvideEngineClassImplementation(ClassID::Mesh, ConcreteClassImplementation<MeshDouble>());
    ProvideEngineClassImplementation(ClassID::Texture2D, ConcreteClassImplementation<TextureDouble>());
    ProvideEngineClassImplementation(ClassID::Material, ConcreteClassImplementation<MaterialDouble>());
    ProvideEngineClassImplementation(ClassID::AnimationClip, ConcreteClassImplementation<AssetDouble<&AnimationClipType>>());
    // The recorder borrows the MeshFilter type: a file entry of that type, as in the test scene,
    // is produced as a RecordingComponent.
    ProvideEngineClassImplementation(ClassID::MeshFilter, ConcreteClassImplementation<RecordingComponent>());
    ProvideEngineClassImplementation(ClassID::LODGroup, ConcreteClassImplementation<HoldingComponent>());
    ProvideEngineClassImplementation(ClassID::RenderSettings, ConcreteClassImplementation<RenderSettingsDouble>());
    ProvideEngineClassImplementation(ClassID::LightmapSettings, ConcreteClassImplementation<LightmapSettingsDouble>());
    ProvidePreloadDataClassImplementation();
}

void SceneTestEnvironment::AfterEngineClasses()
{
    // The scene manager's answers to transforms and game objects, as the scene-loading layer fills them.
    TransformServices transform = GetTransformServices();
    // Both tables start as copies of the installed ones, so entries that the scene manager layer
    // does not fill keep their values.
    ObjectServices objects = GetObjectServices();
    FillSceneManagerLayer(transform, objects);
    InstallTransformServices(transform);
    InstallObjectServices(objects);
    GetMessageHandlerTable().RegisterHandler(TYPEOF(MeshFilter), kOnLevelWasLoadedMessage, &RecordLevelWasLoaded, TYPEOF_BUILTIN(int));
}

namespace
{
    // The service entry is a plain function pointer and can not carry the list, so the list passes
    // through this variable. Only the pointer is stored, and the caller must keep the list alive
    // as long as the services use it.
    const BuildSettingsScenes* g_HandedBuildScenes = nullptr;
    const BuildSettingsScenes* HandedBuildScenes() { return g_HandedBuildScenes; }
}

void HandBuildScenesToLoading(LoadingServices& services, const BuildSettingsScenes* scenes)
{
    g_HandedBuildScenes = scenes;
    services.getBuildSettingsScenes = &HandedBuildScenes;
}

// The condition runs at least once and may do work itself, such as pumping a frame. After the 20
// second deadline it gets a last chance, and that result is returned. The steady clock keeps the
// limit independent of changes to the system time.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return condition();
        std::this_thread::yield();
    }
    return true;
}

// --- EventRecord ---------------------------------------------------------------------------------

void EventRecord::Add(const std::string& event)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.push_back(event);
}

// Returns a copy, so the caller can walk the events while another thread keeps adding to the
// record.
std::vector<std::string> EventRecord::Events()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Events;
}

// Takes no lock here because IndexOf locks the same non-recursive mutex.
bool EventRecord::Has(const std::string& event) { return IndexOf(event) >= 0; }

// Finds the first exact match and gives -1 if there is none. Code that compares two indexes has to
// check for -1 first, as it sorts before each real position.
int EventRecord::IndexOf(const std::string& event)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (size_t i = 0; i < m_Events.size(); ++i)
        if (m_Events[i] == event)
            return int(i);
    return -1;
}

void EventRecord::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Events.clear();
}

EventRecord& Events()
{
    static EventRecord record;
    return record;
}

// --- FakeLoadingPersistence ----------------------------------------------------------------------

int32_t FakeLoadingPersistence::m_NextID = 2;

FakeLoadingPersistence::FakeLoadingPersistence() {}

FakeLoadingPersistence::~FakeLoadingPersistence()
{
    // Objects read but never integrated were never registered: delete them plainly.
    for (auto& entry : m_ActivationQueue)
        DeleteObjectNoUnregister(entry.second);
}

void FakeLoadingPersistence::AddFile(const std::string& path, const std::vector<FileObject>& objects)
{
    // Replaces the earlier listing of the path. Ids already given out keep the type and name
    // stored with them at that time.
    m_Files[path] = objects;
}

int32_t FakeLoadingPersistence::AddLoadableObject(const TypeRecord* type, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    // Ids start at 2 and advance by 2, so they are even. The counter is static, so a persistence
    // created later continues the sequence instead of repeating ids of objects that may still be
    // alive.
    const int32_t id = m_NextID;
    m_NextID += 2;
    // The object has no file, so it can be loaded by its id but not through LoadFile.
    m_Loadables[id] = Loadable{ type, name, std::string(), 0 };
    return id;
}

// Takes the state lock to queue the object, so callers must have released that non-recursive
// mutex. Until it is integrated, the new object is found through the activation queue only, not by
// its instance id.
Object* FakeLoadingPersistence::Produce(int32_t instanceID, const Loadable& loadable)
{
    Object* object = ProduceObjectFromType(loadable.type, loadable.type, instanceID, kMemBaseObject, kCreateObjectFromNonMainThread);
    if (object == nullptr)
        return nullptr;
    object->SetName(loadable.name.c_str());
    std::lock_guard<std::mutex> lock(m_StateLock);
    m_ActivationQueue.push_back(std::make_pair(instanceID, object));
    return object;
}

void FakeLoadingPersistence::LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool)
{
    std::lock_guard<std::recursive_mutex> main(m_MainLock);
    for (size_t i = 0; i < count; ++i)
    {
        // Progress advances before the checks below, so ids that are unknown, queued or already
        // live count as done too.
        progress.Step();
        Loadable loadable;
        {
            std::lock_guard<std::mutex> lock(m_StateLock);
            auto found = m_Loadables.find(instanceIDs[i]);
            if (found == m_Loadables.end())
                continue;
            // An object that was read but not integrated is not in the object table yet. Without
            // this search a second request would produce a duplicate under the same id.
            bool queued = false;
            for (auto& entry : m_ActivationQueue)
                queued |= entry.first == instanceIDs[i];
            if (queued)
                continue;
            loadable = found->second;
        }
        if (ResolveInstanceIDThreadSafe(instanceIDs[i], true) != nullptr)
            continue;
        if (Object* object = Produce(instanceIDs[i], loadable))
        {
            Events().Add("read:" + loadable.name);
            progress.ObjectLoaded(object);
        }
    }
}

bool FakeLoadingPersistence::LoadFile(const char* path, const int64_t* localIDs, int32_t* instanceIDs, int count, int flags,
                                      LoadProgress& progress)
{
    std::lock_guard<std::recursive_mutex> main(m_MainLock);
    auto file = m_Files.find(path);
    if (file == m_Files.end())
        return false;
    std::vector<FileObject> wanted;
    if (count < 0)
    {
        wanted = file->second;
        // With a negative count the caller could not know how many objects the file holds, so the
        // total grows here.
        progress.total += float(wanted.size());
    }
    else
    {
        for (int i = 0; i < count; ++i)
            for (const FileObject& object : file->second)
                if (object.localID == localIDs[i])
                    wanted.push_back(object);
    }
    int32_t blockStart = 0;
    // With flag 1 the objects get a fresh block of ids, so loading the same file twice gives two
    // separate sets. With the counter at 100 and a highest local id of 6, local id 1 becomes 102,
    // 6 becomes 112, and the counter moves on to 114.
    if (flags & 1)
    {
        int64_t highest = 0;
        for (const FileObject& object : wanted)
            highest = std::max(highest, object.localID);
        std::lock_guard<std::mutex> lock(m_StateLock);
        blockStart = m_NextID;
        m_NextID = int32_t(blockStart + 2 * highest + 2);
    }
    // Components belong to the game object listed before them, as their stored data would say.
    GameObject* owner = nullptr;
    for (size_t i = 0; i < wanted.size(); ++i)
    {
        progress.Step();
        const FileObject& entry = wanted[i];
        // Without flag 1 the id is tied to the path and local id, so an object that is live or
        // queued is recognised below and not read again.
        const int32_t id = (flags & 1) ? int32_t(blockStart + 2 * entry.localID) : GetInstanceIDFromPathAndLocalID(path, entry.localID);
        if (instanceIDs != nullptr && count >= 0)
            instanceIDs[i] = id;
        // A null type stands for a class the engine does not know: the entry takes a progress step
        // and an id but yields no object.
        if (entry.type == nullptr || ResolveInstanceIDThreadSafe(id, true) != nullptr)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_StateLock);
            bool queued = false;
            for (auto& queuedEntry : m_ActivationQueue)
                queued |= queuedEntry.first == id;
            if (queued)
                continue;
        }
        Loadable loadable{ entry.type, entry.name, path, entry.localID };
        if (Object* object = Produce(id, loadable))
        {
            if (GameObject* go = dynamic_engine_cast<GameObject>(object))
            {
                owner = go;
                // The flag is set while the object is still only read, ahead of registration and
                // awake.
                go->SetActiveFlagInternal(true);
            }
            else if (Component* component = dynamic_engine_cast<Component>(object))
            {
                if (owner != nullptr)
                    owner->AddComponentAndLink(component);
            }
            Events().Add("read:" + entry.name);
            progress.ObjectLoaded(object);
        }
    }
    return true;
}

// Chooses the list, and lists wake in ascending order, so a Texture2D (3) and a Material (5) wake
// before a MeshFilter (14). Transform and MonoBehaviour are tested before the general Component
// case, which would otherwise claim them for 14.
int FakeLoadingPersistence::AwakePriority(const TypeRecord* type)
{
    if (type->IsDerivedFrom(TYPEOF(Transform)))
        return 2;
    if (type == TYPEOF(MonoBehaviour))
        return 17;
    if (type == TYPEOF(GameObject))
        return 1;
    if (type->IsDerivedFrom(TYPEOF(Component)))
        return 14;
    if (type->IsDerivedFrom(TYPEOF(GameManager)))
        return 0;
    if (type == TYPEOF(Material))
        return 5;
    if (type->IsDerivedFrom(TYPEOF(Texture)))
        return 3;
    return 7;
}

void FakeLoadingPersistence::CollectQueuedInstanceIDs(dynamic_array<int32_t>& out)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    // Ids come out grouped by priority and, within a group, in the order they were read. The queue
    // itself is left unchanged.
    for (int list = 0; list < 18; ++list)
        for (auto& entry : m_ActivationQueue)
            if (AwakePriority(entry.second->GetType()) == list)
                out.push_back(entry.first);
}

// Moves each requested object from the activation queue to its awake list without registering or
// waking it. Ids that are not queued are skipped.
void FakeLoadingPersistence::IntegrateObjects(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < m_ActivationQueue.size(); ++j)
            if (m_ActivationQueue[j].first == instanceIDs[i])
            {
                Object* object = m_ActivationQueue[j].second;
                Fake(queue).lists[AwakePriority(object->GetType())].push_back(m_ActivationQueue[j]);
                // The erase shifts the later entries, so the inner loop has to stop right after
                // it.
                m_ActivationQueue.erase(m_ActivationQueue.begin() + j);
                break;
            }
}

// Takes no real lock: a flag set by the test gives the answer, and IntegrateObjectAndUnlock
// accordingly has nothing to release.
bool FakeLoadingPersistence::TryLockIntegration() { return integrationLockAvailable; }

void FakeLoadingPersistence::IntegrateObjectAndUnlock(int32_t instanceID)
{
    Object* object = nullptr;
    {
        // The state lock is held only to take the object out of the queue, so code run by its
        // awake may call back into the persistence.
        std::lock_guard<std::mutex> lock(m_StateLock);
        for (size_t j = 0; j < m_ActivationQueue.size(); ++j)
            if (m_ActivationQueue[j].first == instanceID)
            {
                object = m_ActivationQueue[j].second;
                m_ActivationQueue.erase(m_ActivationQueue.begin() + j);
                break;
            }
        if (object != nullptr)
            integrated.push_back(instanceID);
    }
    if (object == nullptr)
        return;
    // This path bypasses the awake queue. Registration still comes first, so the object can be
    // found by its id while it wakes.
    Object::RegisterInTablesLocked(object);
    object->AwakeAfterLoad(kDidLoadFromDisk);
}

void FakeLoadingPersistence::UnloadUnusedSerializedFiles()
{
    ++unloadUnusedFilesCalls;
    Events().Add("unloadUnusedFiles");
}

// The first request for a path and local id allocates an id, and later requests return the same
// one. An object the file does not list still gets an id, but with a null type, and
// LoadObjectThreaded answers null for it.
int32_t FakeLoadingPersistence::GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID)
{
    std::lock_guard<std::mutex> lock(m_StateLock);
    for (auto& entry : m_Loadables)
        if (entry.second.path == path && entry.second.localID == localID)
            return entry.first;
    const int32_t id = m_NextID;
    m_NextID += 2;
    const TypeRecord* type = nullptr;
    std::string name;
    auto file = m_Files.find(path);
    if (file != m_Files.end())
        for (const FileObject& object : file->second)
            if (object.localID == localID)
            {
                type = object.type;
                name = object.name;
            }
    m_Loadables[id] = Loadable{ type, name, path, localID };
    return id;
}

Object* FakeLoadingPersistence::LoadObjectThreaded(int32_t instanceID)
{
    std::lock_guard<std::recursive_mutex> main(m_MainLock);
    // The object may already be live, or read and waiting in the queue. Both are checked before a
    // new one is produced, so repeated calls return the same object.
    if (Object* live = ResolveInstanceIDThreadSafe(instanceID, true))
        return live;
    Loadable loadable;
    {
        std::lock_guard<std::mutex> lock(m_StateLock);
        for (auto& entry : m_ActivationQueue)
            if (entry.first == instanceID)
                return entry.second;
        auto found = m_Loadables.find(instanceID);
        if (found == m_Loadables.end() || found->second.type == nullptr)
            return nullptr;
        loadable = found->second;
    }
    // The result is queued but not registered, and no "read:" event is recorded on this path.
    return Produce(instanceID, loadable);
}

core::string FakeLoadingPersistence::GetLoadError(const char* path)
{
    auto found = loadErrors.find(path);
    // An empty string means that the path has no load error.
    return core::string(found != loadErrors.end() ? found->second.c_str() : "");
}

// The mutex is recursive, so a thread that holds it can still call the load functions. It must be
// unlocked by the same thread, once per lock.
void FakeLoadingPersistence::LockMain() { m_MainLock.lock(); }
void FakeLoadingPersistence::UnlockMain() { m_MainLock.unlock(); }

void FakeLoadingPersistence::ListObjectsInFile(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types)
{
    auto file = m_Files.find(path);
    if (file == m_Files.end())
        return;
    for (const FileObject& object : file->second)
    {
        // The two arrays grow in step, so equal indexes describe the same object. Unknown classes
        // are listed with a null type.
        localIDs.push_back(object.localID);
        types.push_back(object.type);
    }
}

void FakeLoadingPersistence::SetSerializedFileLabel(const char* path, MemLabelId label)
{
    if (m_Files.count(path) != 0)
        fileLabels.push_back(std::make_pair(std::string(path), int(label.identifier)));
}

void FakeLoadingPersistence::UnloadStream(const char* path, bool) { unloadedStreams.push_back(path); }

bool FakeLoadingPersistence::IsPathKeptOpen(const char* path)
{
    return std::find(keptOpenPaths.begin(), keptOpenPaths.end(), std::string(path)) != keptOpenPaths.end();
}

AwakeFromLoadQueue* FakeLoadingPersistence::CreateAwakeQueue(MemLabelId)
{
    return reinterpret_cast<AwakeFromLoadQueue*>(new FakeAwakeQueue);
}

// The pointer is cast back to the type it was allocated as, so the delete runs the destructors of
// the lists. The queued objects themselves are not deleted.
void FakeLoadingPersistence::DestroyAwakeQueue(AwakeFromLoadQueue* queue) { delete reinterpret_cast<FakeAwakeQueue*>(queue); }

void FakeLoadingPersistence::ClearAwakeQueue(AwakeFromLoadQueue& queue)
{
    for (auto& list : Fake(queue).lists)
        list.clear();
}

// Must run before AwakeFromLoadAll, which finds objects by id and passes over those that are not
// registered. The table is locked once for the whole batch.
void FakeLoadingPersistence::RegisterObjectTypes(AwakeFromLoadQueue& queue)
{
    LockObjectTable();
    for (auto& list : Fake(queue).lists)
        for (auto& item : list)
            Object::SetTypeAndRegister(item.second);
    UnlockObjectTable();
}

void FakeLoadingPersistence::AwakeFromLoadAll(AwakeFromLoadQueue& queue)
{
    for (auto& list : Fake(queue).lists)
    {
        // Sorting by id makes the order within a list independent of the read order. In a block of
        // fresh ids this equals the order of local ids.
        std::sort(list.begin(), list.end(), [](const std::pair<int32_t, Object*>& a, const std::pair<int32_t, Object*>& b) { return a.first < b.first; });
        // Each object is resolved again because waking an earlier one may have destroyed it.
        for (auto& item : list)
            if (Object* object = ResolveInstanceID(item.first))
                object->AwakeAfterLoad(kDidLoadFromDisk);
    }
}

void FakeLoadingPersistence::GetAwakeQueueList(AwakeFromLoadQueue& queue, int listIndex, dynamic_array<Object*>& out)
{
    for (auto& item : Fake(queue).lists[listIndex])
        out.push_back(item.second);
}
