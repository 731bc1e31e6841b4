#pragma once
// Two-sided links between engine objects that use one another. A link is mutual (two lists point at
// each other) or single (a list points at a one-link node of an object). Either side drops a link in
// constant time, and a list can send an engine message to every object it is linked with.
#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct MessageDescriptor;
class ObjectUserNode;

class ObjectUserList
{
public:
    struct Entry
    {
        void* partner;        // an ObjectUserList (mutual) or an ObjectUserNode (single)
        int32_t backIndex;    // the matching entry in the partner list; -1 for a node
    };

    explicit ObjectUserList(Object* owner, MemLabelId label = kMemDynamicArray) : m_Owner(owner), m_Entries(label) {}
    ~ObjectUserList() { Clear(); }
    ObjectUserList(const ObjectUserList&) = delete;
    ObjectUserList& operator=(const ObjectUserList&) = delete;

    Object* GetOwner() const { return m_Owner; }
    size_t size() const { return m_Entries.size(); }
    const Entry& operator[](size_t i) const { return m_Entries[i]; }
    // The owner of the partner of entry i.
    Object* GetPartnerOwner(size_t i) const;

    static void AddMutual(ObjectUserList& a, ObjectUserList& b);
    // Unlinks the node from wherever it was, then links it to this list.
    void AddUser(ObjectUserNode& node);
    // Moves the last entry into the place and fixes its back reference.
    void RemoveAt(size_t index);
    // Every partner loses its link to this list; the storage is freed.
    void Clear();
    // False when the storage cannot be had (the list is unchanged).
    [[nodiscard]] bool Reserve(size_t count) { return m_Entries.reserve(count); }
    // The message with empty data to every partner's owner, last entry first; receivers may remove
    // links meanwhile. Components take it through their game object's handler table; other objects
    // (assets) through the handler their class registered for objects.
    void SendMessage(const MessageDescriptor& message);

private:
    Object* m_Owner;
    dynamic_array<Entry> m_Entries;
};

class ObjectUserNode
{
public:
    explicit ObjectUserNode(Object* owner) : m_Owner(owner) {}
    ~ObjectUserNode() { Clear(); }
    ObjectUserNode(const ObjectUserNode&) = delete;
    ObjectUserNode& operator=(const ObjectUserNode&) = delete;

    Object* GetOwner() const { return m_Owner; }
    ObjectUserList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }
    void Clear();

private:
    friend class ObjectUserList;
    Object* m_Owner;
    ObjectUserList* m_List = nullptr;
    int32_t m_Index = -1;
};
