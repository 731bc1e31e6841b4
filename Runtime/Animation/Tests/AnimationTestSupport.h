#pragma once
// Shared pieces of the animation tests: a counting allocator placed under a custom memory label, and
// the streamed and safe transfers over memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/dynamic_array.h"

// Counts the live blocks of its label; blocks come from the system heap.
class CountingAllocator : public BaseAllocator
{
public:
    CountingAllocator() : BaseAllocator("ANIMATION_TEST") { label = GetMemoryManager().AddCustomAllocator(this); }
    ~CountingAllocator() override { GetMemoryManager().RemoveCustomAllocator(label); }

    void* Allocate(size_t size, size_t alignment) override
    {
        void* p = std::aligned_alloc(alignment < 16 ? 16 : alignment, ((size + 15) / 16) * 16 + 16);
        blocks[p] = size;
        return p;
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void* p) override
    {
        blocks.erase(p);
        std::free(p);
    }
    bool Contains(const void* p) const override { return blocks.count(const_cast<void*>(p)) != 0; }
    size_t GetPtrSize(const void* p) const override { return blocks.at(const_cast<void*>(p)); }

    MemLabelId label;
    std::map<void*, size_t> blocks;
};

// The streamed write of a value with the user data (a blob allocator) the readers need too.
template<class T>
dynamic_array<uint8_t> WriteStreamed(T& data, uint32_t flags = 0, void* userData = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamWriter writer(bytes);
    StreamWriteTransfer transfer(writer, flags);
    transfer.SetUserData(userData);
    transfer.Transfer(data, "Base");
    return bytes;
}

template<class T>
void ReadStreamed(T& data, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0, void* userData = nullptr, const char* path = "memory")
{
    MemoryStreamReader reader(bytes.data(), bytes.size(), path);
    StreamReadTransfer transfer(reader, flags, kMemTempAlloc, userData);
    transfer.Transfer(data, "Base");
}

template<class T>
void GenerateTree(T& data, TypeTree& tree)
{
    GenerateTypeTreeOf(data, tree);
}

template<class T>
void ReadSafe(T& data, const TypeTree& tree, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0, void* userData = nullptr)
{
    MemoryStreamReader reader(bytes.data(), bytes.size(), "memory");
    TypeTreeReadTransfer transfer(reader);
    transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), flags, userData);
    transfer.Transfer(data, "Base");
}

#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"

// The log entries posted while it lives.
class AnimationLogCapture
{
public:
    struct Entry
    {
        std::string message;
        std::string file;
        int line;
        int mode;
        int instanceID;
    };
    AnimationLogCapture()
    {
        InstallMiscLayer();  // the log hands its entries to the list
        GetGlobalCallbacks().onLogEntry.Register(&AnimationLogCapture::OnLogEntry, this);
    }
    ~AnimationLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&AnimationLogCapture::OnLogEntry, this); }
    AnimationLogCapture(const AnimationLogCapture&) = delete;
    AnimationLogCapture& operator=(const AnimationLogCapture&) = delete;

    std::vector<Entry> entries;

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
    {
        AnimationLogCapture* capture = const_cast<AnimationLogCapture*>(static_cast<const AnimationLogCapture*>(self));
        capture->entries.push_back(Entry{entry.message, entry.file != nullptr ? entry.file : "", entry.line, entry.mode, entry.instanceID});
    }
};

#include <functional>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/ObjectUserList.h"

// The engine messages the test users received, as "name:instance id", in order.
inline std::vector<std::string>& Received()
{
    static std::vector<std::string> messages;
    return messages;
}
// Called with each receiver after its message is recorded.
inline std::function<void(Component*)>& OnReceive()
{
    static std::function<void(Component*)> hook;
    return hook;
}

// A user of motions and controllers: registered as the Animator, it records the messages they send.
class MotionUser : public Behaviour
{
public:
    MotionUser(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), users(this) {}
    const TypeRecord* GetType() const override { return TYPEOF(Animator); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Animator); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    ObjectUserList users;
};

inline void Record(Component* receiver, int messageIndex, MessageData&)
{
    Received().push_back(std::string(GetMessageDescriptor(messageIndex)->name) + ":" + std::to_string(receiver->GetInstanceID()));
    if (OnReceive())
        OnReceive()(receiver);
}

// A component with animatable properties, registered as MeshFilter: the test binding caches bind to
// its fields, and it counts the wakes a property write causes.
class PropertyHolder : public Component
{
public:
    PropertyHolder(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetType() const override { return TYPEOF(MeshFilter); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MeshFilter); }
    void AwakeAfterLoad(AwakeFromLoadMode mode) override
    {
        Component::AwakeAfterLoad(mode);
        wakes.push_back(int(mode));
    }
    float speed = 0.0f;
    float weight = 0.0f;
    uint8_t enabled = 0;
    int32_t count = 0;
    int32_t reference = 0;
    std::vector<int> wakes;
};

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyOps.h"

// A scene built in code: game objects with transforms (and a property holder), parented in order.
class Scene
{
public:
    ~Scene()
    {
        std::vector<GameObject*> roots;
        for (GameObject* go : objects)
            if (static_cast<Transform*>(go->GetTransformComponent())->GetParent() == nullptr)
                roots.push_back(go);
        for (GameObject* go : roots)
            Destroy(go);
    }
    Transform& Add(const char* name, Transform* parent, bool holder = false)
    {
        GameObject* go = CreateObjectOfType<GameObject>();
        go->SetName(name);
        Object* t = ProduceObjectFromType(TYPEOF(Transform), TYPEOF(Transform), 0, kMemBaseObject, kCreateObjectDefault);
        t->Reset();
        go->AddComponentInternal(static_cast<Component*>(t));
        if (holder)
            go->AddComponentInternal(CreateObjectOfType<PropertyHolder>());
        Transform& transform = *static_cast<Transform*>(go->GetTransformComponent());
        if (parent != nullptr)
            EXPECT_TRUE(SetParent(transform, parent, 0));
        objects.push_back(go);
        return transform;
    }
    // Removes the holder from its game object and deletes it.
    static void DeleteHolder(Transform& transform)
    {
        GameObject& go = transform.GetGameObject();
        auto& components = go.GetComponentContainerInternal();
        for (size_t i = 0; i < components.size(); ++i)
            if (PropertyHolder* holder = dynamic_engine_cast<PropertyHolder>(go.GetComponentPtrAtIndex(i)))
            {
                components.erase(components.begin() + i);
                DeleteEngineObject(holder);
                return;
            }
    }
    static PropertyHolder* Holder(Transform& transform) { return transform.GetGameObject().QueryComponent<PropertyHolder>(); }

private:
    static void Destroy(GameObject* go)
    {
        Transform& t = *static_cast<Transform*>(go->GetTransformComponent());
        while (t.GetChildCount() > 0)
            Destroy(t.GetChild(t.GetChildCount() - 1).GetGameObjectPtr());
        go->MarkBeingDestroyed();
        RemoveFromHierarchyForDestroy(t);
        while (go->GetComponentCount() > 0)
        {
            Component* component = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
            go->GetComponentContainerInternal().pop_back();
            DeleteEngineObject(component);
        }
        DeleteEngineObject(go);
    }
    std::vector<GameObject*> objects;
};


// An object's instance id as text (the receivers in Received()).
inline std::string ID(Object* o) { return std::to_string(o->GetInstanceID()); }

// The name and type of each child of a type-tree node.
inline std::vector<std::pair<std::string, std::string>> Fields(const TypeTreeIterator& node)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        fields.emplace_back(child.Name(), child.Type());
    return fields;
}

// The evaluation passes' test doubles (AnimatorEvaluationTests.cpp: a body and a renderer, with the
// renderer class), registered by the value tests' environment: the classes before the engine classes
// start, the body's message handlers after.
void ProvideAnimatorEvaluationTestClasses();
void RegisterAnimatorEvaluationTestHandlers();

#include "Runtime/Animation/Director/AnimationPlayable.h"

// The Animator's binding walk: every node of the subtree, a node before its animation inputs, frees
// and allocates its evaluation memory for the binding and drops its rebind request.
inline void BindAnimationSubtree(AnimationPlayable& node, const AnimationEvaluationBinding& binding)
{
    node.FreeEvaluationMemory();
    node.AllocateEvaluationMemory(binding);
    node.ClearRebindRequested();
    for (int i = 0; i < node.GetInputCount(); ++i)
        if (AnimationPlayable* source = node.GetAnimationInput(i))
            BindAnimationSubtree(*source, binding);
}
