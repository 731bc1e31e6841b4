#pragma once
// Wakes a batch of loaded, cloned or activated objects in a fixed class order: game managers, game
// objects, transforms, textures, shaders, materials, other assets, canvases, rigidbodies, other
// components, animators and script behaviours last. Objects are kept by instance id and looked up
// again when woken, so an object destroyed in between is skipped.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class AwakeFromLoadQueue
{
public:
    enum { kMaxQueues = 18 };

    struct Item
    {
        Object* object;
        int32_t instanceID;
        const TypeRecord* type;
    };

    explicit AwakeFromLoadQueue(MemLabelId label);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    // Room for n more items in lists 1 to 17 (list 0 grows on demand).
    void Reserve(size_t n);
    void Add(Object& object);
    // An item whose id and type the caller already has, filed as Add files its object without
    // reading the object (an item without a type is filed from its object).
    void Add(const Item& item);
    // Empties every list and frees its storage.
    void Clear();

    // Registers every queued object in the object table, list by list (objects read on the loading
    // thread become visible here).
    void RegisterObjectTypes();
    // Sorts one list by instance id and wakes it; game objects are woken with engine messages
    // forbidden.
    void AwakeFromLoadList(int list, AwakeFromLoadMode mode);
    // Every list in priority order, each as AwakeFromLoadList wakes it. With checkConsistency (objects
    // just read from a file) each object's consistency check runs before it wakes: game objects and
    // transforms before anything wakes, every other list just before its wake.
    void AwakeFromLoadAll(AwakeFromLoadMode mode = kDidLoadFromDisk, bool checkConsistency = false);
    // The order of activation and cloning: optional consistency checks (game objects and transforms
    // first), lists in insertion order, script behaviours by script execution order.
    void AwakeFromLoadChecked(AwakeFromLoadMode mode, bool checkConsistency);

    const dynamic_array<Item>& GetList(int list) const { return m_ItemArrays[list]; }
    size_t GetItemCount() const;

    // The list an object of the type lands in.
    static int DeterminePriority(const TypeRecord* type);

private:
    // The list the execution-order table gives the type, or -1 when it leaves the type to its class.
    static int PriorityFromExecutionOrder(const TypeRecord* type);
    // The list of the type's class alone.
    static int PriorityOfClass(const TypeRecord* type);
    // Appends an item whose type is known (objects of it carry the runtime type index) to its list.
    void FileItem(const Item& item, uint32_t runtimeTypeIndex);

    // The class list (the execution-order table aside) of the classes seen last, by runtime type
    // index, so that a batch of a few classes runs each class's tests once.
    struct PriorityCacheEntry
    {
        const TypeRecord* type = nullptr;
        uint32_t runtimeTypeIndex = 0;
        int priority = 0;
    };
    enum { kPriorityCacheSize = 8 };

    dynamic_array<Item> m_ItemArrays[kMaxQueues];
    PriorityCacheEntry m_PriorityCache[kPriorityCacheSize];
};

// Wakes one object with the calling thread's loading slot cleared; with checkConsistency its
// consistency check runs first.
void AwakeObjectFromLoad(Object& object, AwakeFromLoadMode mode, bool checkConsistency = false);

// One pointer-sized slot per thread that tells code run by a wake what loading context the thread is
// in; every wake clears it for its duration.
void SetLoadingThreadLocal(void* value);
void* GetLoadingThreadLocal();

// The script execution-order table's answers (the awake list a class belongs to and a script
// behaviour's execution order) come from the serialize service record, filled by the scripting layer.
