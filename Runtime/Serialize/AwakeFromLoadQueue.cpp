#include "Runtime/Serialize/AwakeFromLoadQueue.h"
#include <algorithm>
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/SerializeServices.h"

namespace
{
    thread_local void* t_LoadingThreadLocal = nullptr;

    // A batch touches each object once, long after it was read: the object a few items ahead is asked
    // for early so that it is in the cache by its turn. A stale pointer is harmless here (a prefetch
    // never faults).
    enum { kAwakePrefetchDistance = 16, kTablePrefetchDistance = 6 };
    inline void PrefetchObject(const void* object)
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(object);
        __builtin_prefetch(reinterpret_cast<const void*>(at));
        __builtin_prefetch(reinterpret_cast<const void*>(at + 64));
    }

    bool IsExactly(const TypeRecord* type, const TypeRecord* other) { return type == other; }

    // Clears the calling thread's loading slot and puts a non-null saved value back afterwards, also
    // when a wake leaves by an exception.
    class LoadingSlotCleared
    {
    public:
        LoadingSlotCleared() : m_Saved(t_LoadingThreadLocal)
        {
            if (m_Saved != nullptr)
                t_LoadingThreadLocal = nullptr;
        }
        ~LoadingSlotCleared()
        {
            if (m_Saved != nullptr)
                t_LoadingThreadLocal = m_Saved;
        }
        LoadingSlotCleared(const LoadingSlotCleared&) = delete;
        LoadingSlotCleared& operator=(const LoadingSlotCleared&) = delete;

    private:
        void* m_Saved;
    };

    void WakeItems(const AwakeFromLoadQueue::Item* items, size_t count, AwakeFromLoadMode mode)
    {
        LoadingSlotCleared cleared;
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kAwakePrefetchDistance < count)
                PrefetchObject(items[i + kAwakePrefetchDistance].object);
            if (i + kTablePrefetchDistance < count)
                PrefetchInstanceIDLookup(items[i + kTablePrefetchDistance].instanceID);
            if (Object* object = ResolveInstanceID(items[i].instanceID))
                object->AwakeAfterLoad(mode);
        }
    }

    void CheckConsistencyItems(const AwakeFromLoadQueue::Item* items, size_t count)
    {
        LoadingSlotCleared cleared;
        for (size_t i = 0; i < count; ++i)
            if (Object* object = ResolveInstanceID(items[i].instanceID))
                object->CheckConsistency();
    }

    // Ascending instance id. A list already in order is left as it is; a large one is sorted by
    // radix, a byte of the id at a time.
    void SortAwakeItemsByInstanceID(dynamic_array<AwakeFromLoadQueue::Item>& items)
    {
        typedef AwakeFromLoadQueue::Item Item;
        const size_t count = items.size();
        bool ordered = true;
        for (size_t i = 1; i < count && ordered; ++i)
            ordered = items[i - 1].instanceID <= items[i].instanceID;
        if (ordered)
            return;
        if (count < 256)
        {
            std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
            return;
        }
        dynamic_array<Item> buffer(kMemTempAlloc);
        buffer.resize_uninitialized(count);
        Item* from = items.data();
        Item* to = buffer.data();
        // The sign bit flipped, so that negative ids come first.
        auto key = [](const Item& item) { return uint32_t(item.instanceID) ^ 0x80000000u; };
        for (int shift = 0; shift < 32; shift += 8)
        {
            size_t offsets[256] = {};
            for (size_t i = 0; i < count; ++i)
                ++offsets[(key(from[i]) >> shift) & 0xFFu];
            if (offsets[(key(from[0]) >> shift) & 0xFFu] == count)
                continue;  // every id has the same byte here
            size_t total = 0;
            for (size_t& offset : offsets)
            {
                const size_t n = offset;
                offset = total;
                total += n;
            }
            for (size_t i = 0; i < count; ++i)
                to[offsets[(key(from[i]) >> shift) & 0xFFu]++] = from[i];
            std::swap(from, to);
        }
        if (from != items.data())
            std::copy(from, from + count, items.data());
    }
}

void SetLoadingThreadLocal(void* value) { t_LoadingThreadLocal = value; }
void* GetLoadingThreadLocal() { return t_LoadingThreadLocal; }

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelId label)
{
    for (dynamic_array<Item>& list : m_ItemArrays)
        list = dynamic_array<Item>(label);
}

void AwakeFromLoadQueue::Reserve(size_t n)
{
    for (int i = 1; i < kMaxQueues; ++i)
        (void)m_ItemArrays[i].reserve(m_ItemArrays[i].size() + n);  // a capacity hint: appending grows the array on its own
}

void AwakeFromLoadQueue::Clear()
{
    for (dynamic_array<Item>& list : m_ItemArrays)
        list.clear_dealloc();
}

size_t AwakeFromLoadQueue::GetItemCount() const
{
    size_t count = 0;
    for (const dynamic_array<Item>& list : m_ItemArrays)
        count += list.size();
    return count;
}

int AwakeFromLoadQueue::DeterminePriority(const TypeRecord* type)
{
    const int fromScripts = PriorityFromExecutionOrder(type);
    return fromScripts >= 0 ? fromScripts : PriorityOfClass(type);
}

int AwakeFromLoadQueue::PriorityFromExecutionOrder(const TypeRecord* type)
{
    if (const AwakeQueueForTypeFunction awakeQueueForType = GetSerializeServices().awakeQueueForType)
    {
        const int fromScripts = awakeQueueForType(type);
        if (fromScripts != kMaxQueues && fromScripts >= 0 && fromScripts < kMaxQueues)
            return fromScripts;
    }
    return -1;
}

int AwakeFromLoadQueue::PriorityOfClass(const TypeRecord* type)
{
    if (type == nullptr)
        return 7;
    // The classes of lists 6, 9, 10, 12, 13 and 16 (and the second class of list 11) are not part of
    // this build; those lists are filled only through the execution-order table.
    if (type->IsDerivedFrom(TYPEOF(Transform)))
        return 2;
    if (IsExactly(type, TYPEOF(MonoBehaviour)))
        return 17;
    if (IsExactly(type, TYPEOF(GameObject)))
        return 1;
    if (IsExactly(type, TYPEOF(Animator)))
        return 15;
    if (IsExactly(type, TYPEOF(Rigidbody)))
        return 11;
    if (IsExactly(type, TYPEOF(Canvas)))
        return 8;
    if (type->IsDerivedFrom(TYPEOF(Component)))
        return 14;
    if (type->IsDerivedFrom(TYPEOF(GameManager)))
        return 0;
    if (IsExactly(type, TYPEOF(Material)))
        return 5;
    if (IsExactly(type, TYPEOF(Shader)))
        return 4;
    if (type->IsDerivedFrom(TYPEOF(Texture)))
        return 3;
    return 7;
}

void AwakeFromLoadQueue::FileItem(const Item& item, uint32_t runtimeTypeIndex)
{
    PriorityCacheEntry& cached = m_PriorityCache[runtimeTypeIndex % kPriorityCacheSize];
    if (cached.type != item.type || cached.runtimeTypeIndex != runtimeTypeIndex)
    {
        cached.type = item.type;
        cached.runtimeTypeIndex = runtimeTypeIndex;
        cached.priority = PriorityOfClass(item.type);
    }
    // The execution-order table is asked for every object: only the class tests are remembered.
    const int fromScripts = PriorityFromExecutionOrder(item.type);
    m_ItemArrays[fromScripts >= 0 ? fromScripts : cached.priority].push_back(item);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    const uint32_t runtimeTypeIndex = object.GetRuntimeTypeIndex();
    const PriorityCacheEntry& cached = m_PriorityCache[runtimeTypeIndex % kPriorityCacheSize];
    const TypeRecord* type = cached.type != nullptr && cached.runtimeTypeIndex == runtimeTypeIndex ? cached.type
                             : HasTypeRegistry() ? GetTypeByRuntimeIndex(runtimeTypeIndex)
                                                 : nullptr;
    if (type == nullptr)
    {
        // No type index yet: the object's own type, not remembered for the index.
        type = object.GetType();
        Item item = { &object, object.GetInstanceID(), type };
        m_ItemArrays[DeterminePriority(type)].push_back(item);
        return;
    }
    FileItem(Item{ &object, object.GetInstanceID(), type }, runtimeTypeIndex);
}

void AwakeFromLoadQueue::Add(const Item& item)
{
    if (item.type == nullptr)
        Add(*item.object);
    else
        FileItem(item, Object::RuntimeTypeIndexOf(item.type));
}

void AwakeFromLoadQueue::RegisterObjectTypes()
{
    LockObjectTable();
    for (dynamic_array<Item>& list : m_ItemArrays)
    {
        const size_t count = list.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kAwakePrefetchDistance < count)
                PrefetchObject(list[i + kAwakePrefetchDistance].object);
            if (i + kTablePrefetchDistance < count)
            {
                const Item& ahead = list[i + kTablePrefetchDistance];
                Object::PrefetchRegistration(ahead.object, ahead.instanceID, ahead.type);
            }
            Object::SetTypeAndRegister(list[i].object);
        }
    }
    UnlockObjectTable();
}

void AwakeFromLoadQueue::AwakeFromLoadList(int list, AwakeFromLoadMode mode)
{
    dynamic_array<Item>& items = m_ItemArrays[list];
    SortAwakeItemsByInstanceID(items);
    if (list == 1)
    {
        // Game objects are woken before their components: they may not send engine messages yet.
        const uint32_t previous = SetDisallowedOperationFlags(kDisallowSendingMessages);
        WakeItems(items.data(), items.size(), mode);
        SetDisallowedOperationFlags(previous);
    }
    else
        WakeItems(items.data(), items.size(), mode);
}

void AwakeFromLoadQueue::AwakeFromLoadAll(AwakeFromLoadMode mode, bool checkConsistency)
{
    if (checkConsistency)
    {
        for (int list : { 1, 2 })
        {
            SortAwakeItemsByInstanceID(m_ItemArrays[list]);
            CheckConsistencyItems(m_ItemArrays[list].data(), m_ItemArrays[list].size());
        }
    }
    for (int i = 0; i < kMaxQueues; ++i)
    {
        if (checkConsistency && i != 1 && i != 2)
        {
            SortAwakeItemsByInstanceID(m_ItemArrays[i]);
            CheckConsistencyItems(m_ItemArrays[i].data(), m_ItemArrays[i].size());
        }
        AwakeFromLoadList(i, mode);
    }
}

void AwakeFromLoadQueue::AwakeFromLoadChecked(AwakeFromLoadMode mode, bool checkConsistency)
{
    if (checkConsistency)
    {
        CheckConsistencyItems(m_ItemArrays[1].data(), m_ItemArrays[1].size());
        CheckConsistencyItems(m_ItemArrays[2].data(), m_ItemArrays[2].size());
    }
    for (int i = 0; i < kMaxQueues; ++i)
    {
        dynamic_array<Item>& items = m_ItemArrays[i];
        if (i == kMaxQueues - 1)
        {
            // Script behaviours by execution order; between equal orders the newer id first.
            dynamic_array<std::pair<int, Item>> ordered(kMemTempAlloc);
            (void)ordered.reserve(items.size());  // a capacity hint: appending grows the array on its own
            const ExecutionOrderForInstanceIDFunction executionOrder = GetSerializeServices().executionOrderForInstanceID;
            for (const Item& item : items)
            {
                int order = executionOrder != nullptr ? executionOrder(item.instanceID, item.type) : 0;
                ordered.push_back(std::make_pair(order, item));
            }
            std::sort(ordered.begin(), ordered.end(), [](const std::pair<int, Item>& a, const std::pair<int, Item>& b) {
                if (a.first != b.first)
                    return a.first < b.first;
                return a.second.instanceID > b.second.instanceID;
            });
            for (size_t k = 0; k < ordered.size(); ++k)
                items[k] = ordered[k].second;
        }
        if (checkConsistency && i != 1 && i != 2)
            CheckConsistencyItems(items.data(), items.size());
        WakeItems(items.data(), items.size(), mode);
    }
}

void AwakeObjectFromLoad(Object& object, AwakeFromLoadMode mode, bool checkConsistency)
{
    LoadingSlotCleared cleared;
    if (checkConsistency)
        object.CheckConsistency();
    object.AwakeAfterLoad(mode);
}
