#pragma once
// Test doubles and start-up for the object-model tests: the engine classes registered as at engine
// start, with doubles standing in for the classes other subsystems build (transforms, renderers,
// script behaviours), a double of the transform hierarchy and of the persistent manager.
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/TransformHierarchyHooks.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Testing/Harness/ScopedServices.h"
#include "Testing/Harness/Objects/NullPersistence.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

// The object model with the doubles below in place of the classes other subsystems build, the
// handlers those classes would register, and the transform hierarchy double installed.
class ObjectsTestEnvironment : public ObjectModelTestEnvironment
{
protected:
    void BeforeEngineClasses() override;
    void AfterEngineClasses() override;
};

// Installs a changed object service record for a scope and puts the previous one back after.
using ScopedObjectServices = ScopedServices<ObjectServices, GetObjectServices, InstallObjectServices>;

// Collects the messages of the log entries posted while it lives, one per line.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::string& Text() const { return m_Text; }
    bool Contains(const std::string& text) const { return m_Text.find(text) != std::string::npos; }
    size_t Count(const std::string& text) const;
    const std::vector<int>& Modes() const { return m_Modes; }

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
    std::vector<int> m_Modes;
};

// A transform double: parent link and children, kept by FakeHierarchy.
class FakeTransform : public Component
{
public:
    FakeTransform(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    ~FakeTransform() override;
    const TypeRecord* GetType() const override { return TYPEOF(Transform); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Transform); }

    void SetParent(FakeTransform* parent);
    void AwakeAfterLoad(AwakeFromLoadMode) override { ++awakes; }

    FakeTransform* parent = nullptr;
    int awakes = 0;
    std::vector<FakeTransform*> children;
    float localX = 0, localY = 0;
    float anchoredX = 0, anchoredY = 0;
    std::vector<std::string> mergedFrom;
};

class FakeRectTransform : public FakeTransform
{
public:
    FakeRectTransform(MemLabelId label, ObjectCreationMode mode) : FakeTransform(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(RectTransform); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(RectTransform); }
};

class FakeHierarchy : public TransformHierarchyInterface
{
public:
    Component* GetParent(Component* transform) override;
    size_t GetChildCount(Component* transform) override;
    Component* GetChild(Component* transform, size_t index) override;
    void MergeInto(Component* survivor, Component* other) override;
    void MergeIntoRectTransform(Component* rectSurvivor, Component* other) override;
    void ReplaceTransform(Component* newTransform, Component* oldTransform) override;
};

// Everything a test wants to see happen to components, in order.
std::vector<std::string>& EventLog();
void ClearEventLog();

// A component double that records its calls ("name:Event"). Registered as MeshFilter.
class RecordingComponent : public Component
{
public:
    RecordingComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int operation) override;
    uint32_t GetSupportedMessages() override { return supportedMessages; }
    void SupportedMessagesDidChange(uint32_t mask) override;

    std::string tag;
    uint32_t supportedMessages = 0;
    std::vector<int> awakeModes;
    // Run from Deactivate when set.
    void (*onDeactivate)(RecordingComponent*) = nullptr;
};

// Renderer doubles: MeshRenderer (23) and LineRenderer (120), both derived from Renderer.
class FakeMeshRenderer : public Component
{
public:
    FakeMeshRenderer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshRenderer); }
    std::vector<std::string> received;
};

class FakeLineRenderer : public Component
{
public:
    FakeLineRenderer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(LineRenderer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(LineRenderer); }
};

// A script-behaviour double (registered as MonoBehaviour): joins the three managers' lists of its
// scene when added, leaves them when removed, and records its calls.
class TestBehaviour : public Behaviour
{
public:
    TestBehaviour(MemLabelId label, ObjectCreationMode mode);
    const TypeRecord* GetType() const override { return TYPEOF(MonoBehaviour); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MonoBehaviour); }

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    std::string tag;
    int sceneHandle = -1;
    int addCount = 0;
    int removeCount = 0;
    // Run from Update when set.
    void (*onUpdate)(TestBehaviour*) = nullptr;
    void* userData = nullptr;

    BehaviourListNode updateNode;
    BehaviourListNode fixedUpdateNode;
    BehaviourListNode lateUpdateNode;
};

// A persistent-manager double over a table of loadable objects.
class FakePersistence : public ObjectPersistenceInterface
{
public:
    Object* ReadObject(int32_t instanceID) override;
    Object* LoadObjectThreaded(int32_t instanceID) override;
    Object* FindObjectReadButNotIntegrated(int32_t instanceID) override;
    bool IsInstanceIDLoadable(int32_t instanceID) override;
    [[nodiscard]] bool InstanceIDToFileAndPathID(int32_t instanceID, SerializedObjectIdentifier& out) override;
    int32_t FileAndPathIDToInstanceID(const SerializedObjectIdentifier& identifier) override;
    void MakeObjectUnpersistent(int32_t instanceID, int mode) override;
    int32_t GetInstanceIDFromPathAndLocalID(const char* path, int64_t localID) override;
    [[nodiscard]] bool LoadPreloadedObjectsAndFile(Object* preloadData, const char* path) override;

    struct Entry
    {
        int32_t instanceID;
        std::string path;
        int64_t localID;
        const TypeRecord* type;  // produced on ReadObject
    };
    std::vector<Entry> entries;
    std::vector<int32_t> readCalls;
    std::vector<int32_t> unpersistCalls;
    bool loadFileSucceeds = true;
};

// A game object with a transform double, named, created at run time.
GameObject* NewGameObjectWithTransform(const char* name);
// Deletes a game object and its components.
void DestroyGameObjectAndComponents(GameObject* gameObject);

template<class T>
T* AddNewComponent(GameObject* gameObject)
{
    T* component = CreateObjectOfType<T>();
    gameObject->AddComponentInternal(component);
    return component;
}
