#pragma once
// The loading tests' environment and doubles: the engine classes registered with doubles for the
// asset and manager classes other subsystems build, a persistent-manager double that keeps
// "files" of objects in memory, and a wait helper that polls a condition with a deadline.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// The object model with the real transforms and the dispatches, the doubles below and the
// recorder's handler of the level-loaded message.
class SceneTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override;
    void AfterEngineClasses() override;
};

// Makes the lists the build settings' scene lists the loading record reaches (the caller keeps them
// alive and installs the record).
struct BuildSettingsScenes;
void HandBuildScenesToLoading(LoadingServices& services, const BuildSettingsScenes* scenes);

// Polls the condition until it holds or 20 seconds have passed; answers the condition's last value.
bool WaitUntil(const std::function<bool()>& condition);

// What the doubles saw, in order, from any thread.
class EventRecord
{
public:
    void Add(const std::string& event);
    std::vector<std::string> Events();
    bool Has(const std::string& event);
    // Position of the first event equal to the text, or -1.
    int IndexOf(const std::string& event);
    void Clear();

private:
    std::mutex m_Lock;
    std::vector<std::string> m_Events;
};
EventRecord& Events();

// Asset doubles: named objects of the asset classes; AwakeAfterLoad records "wake:<Class>:<name>".
template<const TypeRecord* (*Type)()>
class AssetDouble : public NamedObject
{
public:
    AssetDouble(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetType() const override { return Type(); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        NamedObject::AwakeAfterLoad(mode);
        Events().Add(std::string("wake:") + GetType()->className + ":" + GetName());
    }
};
inline const TypeRecord* MeshType() { return TYPEOF(Mesh); }
inline const TypeRecord* Texture2DType() { return TYPEOF(Texture2D); }
inline const TypeRecord* MaterialType() { return TYPEOF(Material); }
inline const TypeRecord* AnimationClipType() { return TYPEOF(AnimationClip); }
typedef AssetDouble<&MeshType> MeshDouble;
typedef AssetDouble<&Texture2DType> TextureDouble;
typedef AssetDouble<&MaterialType> MaterialDouble;

// A component double (registered as MeshFilter): AwakeAfterLoad records "wake:MeshFilter:<game
// object name>" and "OnLevelWasLoaded" records "level:<game object name>:<build index>".
class RecordingComponent : public Component
{
public:
    RecordingComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
};

// A component double (registered as LODGroup) that keeps one game object alive through the strong
// reference "m_Held", outside its own hierarchy.
class HoldingComponent : public Component
{
public:
    HoldingComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(LODGroup); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LODGroup); }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    PPtr<GameObject> held;
};

// Level manager doubles (render and lightmap settings) and a physics manager double that records its
// wakes as "wake:<Class>".
template<const TypeRecord* (*Type)()>
class LevelManagerDouble : public LevelGameManager
{
public:
    LevelManagerDouble(MemLabelId label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    const TypeRecord* GetType() const override { return Type(); }
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override { m_Name = name; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        LevelGameManager::AwakeAfterLoad(mode);
        Events().Add(std::string("wake:") + GetType()->className + ":" + m_Name);
    }
    std::string m_Name;
};
inline const TypeRecord* RenderSettingsType() { return TYPEOF(RenderSettings); }
inline const TypeRecord* LightmapSettingsType() { return TYPEOF(LightmapSettings); }
typedef LevelManagerDouble<&RenderSettingsType> RenderSettingsDouble;
typedef LevelManagerDouble<&LightmapSettingsType> LightmapSettingsDouble;

// Collects the messages of the log entries posted while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::string& Text() const { return m_Text; }
    bool Contains(const std::string& text) const { return m_Text.find(text) != std::string::npos; }

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
};

// A game object with a Transform, named, active, created at run time (optionally with a recording
// component), as a root of the scene new roots go to.
GameObject* NewSceneObject(const char* name, bool withRecorder = false);
Transform& TransformOf(GameObject* go);
// The names of a scene's root game objects, in list order.
std::vector<std::string> RootNames(const class RuntimeScene& scene);

// A persistent-manager double. Files are lists of (local id, class, name); loading produces the
// objects on the calling thread with their instance ids and keeps them in an activation queue
// until they are integrated.
class FakeLoadingPersistence : public LoadingPersistence
{
public:
    struct FileObject
    {
        int64_t localID;
        const TypeRecord* type;   // null: listed without a class
        std::string name;
    };

    FakeLoadingPersistence();
    ~FakeLoadingPersistence() override;

    void AddFile(const std::string& path, const std::vector<FileObject>& objects);
    // Ids of objects that LoadObjects can produce.
    int32_t AddLoadableObject(const TypeRecord* type, const std::string& name);

    void LoadObjects(const int32_t* instanceIDs, size_t count, LoadProgress& progress, bool sort) override;
    [[nodiscard]] bool LoadFile(const char* path, const int64_t* localIDs, int32_t* instanceIDs, int count, int flags,
                                LoadProgress& progress) override;
    void CollectQueuedInstanceIDs(dynamic_array<int32_t>& out) override;
    void IntegrateObjects(const int32_t* instanceIDs, size_t count, AwakeFromLoadQueue& queue) override;
    [[nodiscard]] bool TryLockIntegration() override;
    void IntegrateObjectAndUnlock(int32_t instanceID) override;
    void UnloadUnusedSerializedFiles() override;
    int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) override;
    Object* LoadObjectThreaded(int32_t instanceID) override;
    core::string GetLoadError(const char* path) override;
    void LockMain() override;
    void UnlockMain() override;
    void ListObjectsInFile(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<const TypeRecord*>& types) override;
    void SetSerializedFileLabel(const char* path, MemLabelId label) override;
    void UnloadStream(const char* path, bool freeDestroyedList) override;
    bool IsPathKeptOpen(const char* path) override;
    AwakeFromLoadQueue* CreateAwakeQueue(MemLabelId label) override;
    void DestroyAwakeQueue(AwakeFromLoadQueue* queue) override;
    void ClearAwakeQueue(AwakeFromLoadQueue& queue) override;
    void RegisterObjectTypes(AwakeFromLoadQueue& queue) override;
    void AwakeFromLoadAll(AwakeFromLoadQueue& queue) override;
    void GetAwakeQueueList(AwakeFromLoadQueue& queue, int listIndex, dynamic_array<Object*>& out) override;

    // The awake priority the double uses (game managers 0, game objects 1, transforms 2, textures 3,
    // materials 5, other assets 7, components 14, script behaviours 17).
    static int AwakePriority(const TypeRecord* type);

    bool integrationLockAvailable = true;
    std::map<std::string, std::string> loadErrors;
    std::vector<std::string> keptOpenPaths;

    // What the loader did, in order.
    std::vector<int32_t> integrated;
    std::vector<std::string> unloadedStreams;
    int unloadUnusedFilesCalls = 0;
    std::vector<std::pair<std::string, int>> fileLabels;

private:
    struct Loadable
    {
        const TypeRecord* type;
        std::string name;
        std::string path;
        int64_t localID;
    };
    Object* Produce(int32_t instanceID, const Loadable& loadable);

    std::recursive_mutex m_MainLock;
    std::mutex m_StateLock;
    std::map<std::string, std::vector<FileObject>> m_Files;
    std::map<int32_t, Loadable> m_Loadables;
    std::vector<std::pair<int32_t, Object*>> m_ActivationQueue;
    static int32_t m_NextID;  // ids never repeat within the process, whatever double handed them out
};
