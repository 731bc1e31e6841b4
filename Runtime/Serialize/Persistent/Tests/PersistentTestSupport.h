#pragma once
// Shared pieces of the serialized-file and persistent-manager tests: the engine's game objects and
// transforms (watched for their wake-ups), a plain asset class standing in for the asset classes other
// subsystems build, recorders that note their wake-ups, a log recorder, and a fixture with a temporary
// folder, the file system, the read thread and a persistent manager.
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

class PersistentManager;

// Everything logged while it lives (errors and informational lines), safe from any thread.
class LogLines
{
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    std::string Text() const;
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
    size_t Count(const std::string& text) const;
    void Clear();
};

// What objects did, in order ("Class#localID:Event"), safe from any thread.
void NoteEvent(const std::string& event);
// On by default; benchmarks turn it off.
void SetEventRecording(bool enabled);
bool IsEventRecording();
std::vector<std::string> TakeEvents();

// The real game object and transform, watched: each notes its wake-ups ("GameObject:name:Awake3",
// "Transform:name:Awake3") and reloads, and otherwise behaves and serializes as the class it derives from.
class WatchedGameObject : public GameObject
{
public:
    WatchedGameObject(MemLabelId label, ObjectCreationMode mode) : GameObject(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AfterReload() override;

    // Run from AwakeAfterLoad when set.
    static void (*s_OnAwake)(GameObject* self);
};

class WatchedTransform : public Transform
{
public:
    WatchedTransform(MemLabelId label, ObjectCreationMode mode) : Transform(label, mode) {}
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AfterReload() override;
};

// A plain asset (registered as TextAsset): a name, numbers and a pointer to another object.
class SavedAsset : public Object
{
public:
    SavedAsset(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(TextAsset); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(TextAsset); }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AfterReload() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(reference, "m_Reference");
        if (transfer.IsReading() && s_DereferenceWhileReading)
            dereferenced = reference.Resolve();
        if (transfer.IsReading() && s_WhileReading != nullptr)
            s_WhileReading();
    }

    core::string name;
    float value = 0;
    int32_t count = 0;
    PPtr<Object> reference;
    Object* dereferenced = nullptr;
    std::vector<int> awakeModes;
    int reloads = 0;

    // Makes every read dereference the pointer it just read (a read that loads another object).
    static bool s_DereferenceWhileReading;
    // Called at the end of every read of an asset, on the reading thread (null: nothing).
    static void (*s_WhileReading)();
};

// The same asset as an older build stored it: the value was an int. Written by hand with its tree.
struct OldSavedAsset
{
    core::string name;
    int32_t value = 0;
    int32_t count = 0;
    int32_t referenceFileID = 0;
    int64_t referencePathID = 0;
    static const char* GetTypeString() { return "TextAsset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(value, "m_Value");
        transfer.Transfer(count, "m_Count");
    }
};

// Objects that only note their wake-ups, standing in for classes other subsystems build.
template<TypeRecord* Storage>
class Recorder : public Object
{
public:
    Recorder(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetType() const override { return Storage; }
    static const TypeRecord* GetClassTypeRecord() { return Storage; }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    // Run from AwakeAfterLoad when set.
    void (*onAwake)(Object* self) = nullptr;
};

template<TypeRecord* Storage>
void Recorder<Storage>::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NoteEvent(std::string(Storage->className) + ":Awake" + std::to_string(int(mode)));
    if (onAwake != nullptr)
        onAwake(this);
}

template<TypeRecord* Storage>
void Recorder<Storage>::CheckConsistency()
{
    NoteEvent(std::string(Storage->className) + ":Check");
}

typedef Recorder<&gTypeStorage_Texture2D> TextureRecorder;
typedef Recorder<&gTypeStorage_Material> MaterialRecorder;
typedef Recorder<&gTypeStorage_MonoBehaviour> BehaviourRecorder;
typedef Recorder<&gTypeStorage_MonoScript> ScriptRecorder;
typedef Recorder<&gTypeStorage_Shader> ShaderRecorder;

// The object model of the loading tests: the conversion table filled, the transform change
// dispatches created, the classes registered (the transform library's first, the doubles above in
// place of classes the build lacks). Benchmarks pass false to register the game object and transform
// classes unwatched, and call SetUp themselves.
class PersistentTestEnvironment : public ObjectModelTestEnvironment
{
public:
    explicit PersistentTestEnvironment(bool watchGameObjects = true) : m_WatchGameObjects(watchGameObjects) {}

protected:
    void BeforeEngineClasses() override;

private:
    bool m_WatchGameObjects;
};

// Deletes every object in the object table.
void DeleteAllObjects();

// A temporary folder, the file system, the read thread and a persistent manager for each test; every
// object is deleted afterwards.
class PersistentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_Folder + "/" + name; }
    PersistentManager& PM();
    // Builds and writes a file; returns its path.
    std::string Write(serializedwriter::SerializedFileWriter& writer, const std::string& name,
                      serializedwriter::BuildInfo* info = nullptr);

    std::string m_Folder;
};

// A game object "name" with a transform at the local position, run-time objects (negative ids) for
// the writer; not woken, so the transform's serialized values are its values.
GameObject* MakeGameObject(const char* name, float x, float y, float z);
Transform* TransformOf(GameObject* gameObject);
// Links the transforms as parent and child (objects not woken yet).
void Parent(Transform* child, Transform* parent);
