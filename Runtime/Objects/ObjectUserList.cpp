/*
 * Keeps links between objects consistent from both ends: an entry stores where its counterpart
 * sits, so either side can unlink without a search. The sign of backIndex tells whether the
 * untyped partner is a list or a node. Both Clear methods rely on RemoveAt to keep these indices
 * right.
 */
#include "Runtime/Objects/ObjectUserList.h"

#include <algorithm>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Core/MessageHandler.h"

Object* ObjectUserList::GetPartnerOwner(size_t i) const
{
    const Entry& entry = m_Entries[i];
    if (entry.backIndex < 0)
        return static_cast<ObjectUserNode*>(entry.partner)->GetOwner();
    return static_cast<ObjectUserList*>(entry.partner)->GetOwner();
}

void ObjectUserList::AddMutual(ObjectUserList& a, ObjectUserList& b)
{
    // Taken before the push: with 2 entries in a and 5 in b, a's new entry 2 stores 5 and b's new
    // entry 5 stores 2.
    const int32_t aSize = int32_t(a.m_Entries.size());
    a.m_Entries.push_back(Entry{&b, int32_t(b.m_Entries.size())});
    b.m_Entries.push_back(Entry{&a, aSize});
}

void ObjectUserList::AddUser(ObjectUserNode& node)
{
    // Must come first even if the node is already in this list, since the removal changes the size
    // used as its index.
    node.Clear();
    node.m_List = this;
    node.m_Index = int32_t(m_Entries.size());
    m_Entries.push_back(Entry{&node, -1});
}

// Drops this side only; the caller deals with the removed entry's partner. Removing entry 1 of
// four moves entry 3 there and writes 1 into that entry's partner.
void ObjectUserList::RemoveAt(size_t index)
{
    const size_t last = m_Entries.size() - 1;
    if (index != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[index] = moved;
        if (moved.backIndex < 0)
            static_cast<ObjectUserNode*>(moved.partner)->m_Index = int32_t(index);
        else
            static_cast<ObjectUserList*>(moved.partner)->m_Entries[size_t(moved.backIndex)].backIndex = int32_t(index);
    }
    m_Entries.pop_back();
}

void ObjectUserList::Clear()
{
    // Removing entries from the partner may move that partner's entries, whose back references live
    // here: walk from the end so every fix-up lands on an entry still to be visited or already gone.
    while (!m_Entries.empty())
    {
        const Entry entry = m_Entries.back();
        m_Entries.pop_back();
        if (entry.backIndex < 0)
        {
            ObjectUserNode* node = static_cast<ObjectUserNode*>(entry.partner);
            node->m_List = nullptr;
            node->m_Index = -1;
        }
        else
            static_cast<ObjectUserList*>(entry.partner)->RemoveAt(size_t(entry.backIndex));
    }
    m_Entries.clear_dealloc();
}

void ObjectUserList::SendMessage(const MessageDescriptor& message)
{
    MessageData data;
    int64_t i = int64_t(m_Entries.size()) - 1;
    while (i >= 0)
    {
        Object* owner = GetPartnerOwner(size_t(i));
        if (Component* component = dynamic_engine_cast<Component>(owner))
            component->SendEngineMessageDirect(message, data);
        else
            GetMessageHandlerTable().DispatchToObject(owner, message.index, data);
        // Receivers may have shortened the list: if i was 4 and 2 entries remain, the next is 1,
        // not 3.
        i = std::min<int64_t>(int64_t(m_Entries.size()), i) - 1;
    }
}

void ObjectUserNode::Clear()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveAt(size_t(m_Index));
    m_List = nullptr;
    m_Index = -1;
}
