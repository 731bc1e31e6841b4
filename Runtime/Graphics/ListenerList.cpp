/*
 * Links, unlinks and notifies listener nodes in a circular list around a sentinel head, so adding
 * and removing need no special case at the ends.
 */
#include "Runtime/Graphics/ListenerList.h"

void ListenerList::PushBack(ListenerNode& node)
{
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
}

void ListenerList::Unlink(ListenerNode& node)
{
    // A null next marks an unlinked node, so unlinking twice does nothing.
    if (node.next != nullptr)
    {
        node.previous->next = node.next;
        node.next->previous = node.previous;
    }
    node.previous = node.next = nullptr;
}

void ListenerList::NotifyListeners(int kind)
{
    for (ListenerNode* node = m_Head.next; node != &m_Head;)
    {
        // The listener may unlink itself while it is told.
        ListenerNode* next = node->next;
        if (kind == 1)
            node->listener->OnListenedObjectChanged(kind);
        else if (kind == 0)
            node->listener->OnListenedObjectRemoved(kind);
        node = next;
    }
}

void ListenerList::NotifyAndClear(int kind)
{
    // Listeners that unlink themselves during this call are no longer met by the loop below.
    NotifyListeners(kind);
    for (ListenerNode* node = m_Head.next; node != &m_Head;)
    {
        // Read before the links are cleared, as the walk needs it.
        ListenerNode* next = node->next;
        node->previous = node->next = nullptr;
        node = next;
    }
    m_Head.previous = m_Head.next = &m_Head;
}
