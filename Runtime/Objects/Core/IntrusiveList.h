#pragma once
// Intrusive doubly linked lists whose nodes live inside the listed objects, and the removal-safe
// iterator used by every list that callbacks may change while it is being walked.
#include <cstddef>

template<class T>
class ListNode
{
public:
    explicit ListNode(T* owner = nullptr) : m_Prev(nullptr), m_Next(nullptr), m_Owner(owner) {}
    ~ListNode() { RemoveFromList(); }
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    void RemoveFromList()
    {
        if (m_Next == nullptr)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }
    // Links this node in before the other one (unlinking it from its list first).
    void InsertBefore(ListNode& other)
    {
        RemoveFromList();
        m_Prev = other.m_Prev;
        m_Next = &other;
        m_Prev->m_Next = this;
        other.m_Prev = this;
    }

    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }
    ListNode* GetNext() const { return m_Next; }
    ListNode* GetPrev() const { return m_Prev; }

private:
    template<class> friend class List;
    ListNode* m_Prev;
    ListNode* m_Next;
    T* m_Owner;
};

// A circular list with a head node of its own.
template<class T>
class List
{
public:
    List() { m_Head.m_Prev = m_Head.m_Next = &m_Head; }
    ~List() { clear(); m_Head.m_Prev = m_Head.m_Next = nullptr; }
    List(const List&) = delete;
    List& operator=(const List&) = delete;

    bool empty() const { return m_Head.m_Next == &m_Head; }
    ListNode<T>* first() const { return empty() ? nullptr : m_Head.m_Next; }
    void push_back(ListNode<T>& node) { node.InsertBefore(m_Head); }
    void push_front(ListNode<T>& node) { node.InsertBefore(*m_Head.m_Next); }
    size_t size() const
    {
        size_t n = 0;
        for (const ListNode<T>* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            ++n;
        return n;
    }
    // Moves every node of the other list to the end of this one, keeping their order.
    void append(List& other)
    {
        if (other.empty())
            return;
        ListNode<T>* first = other.m_Head.m_Next;
        ListNode<T>* last = other.m_Head.m_Prev;
        other.m_Head.m_Prev = other.m_Head.m_Next = &other.m_Head;
        first->m_Prev = m_Head.m_Prev;
        last->m_Next = &m_Head;
        m_Head.m_Prev->m_Next = first;
        m_Head.m_Prev = last;
    }
    void clear()
    {
        while (!empty())
            m_Head.m_Next->RemoveFromList();
    }

    template<class F> void ForEach(F f) const
    {
        for (ListNode<T>* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            f(node->GetOwner());
    }

private:
    ListNode<T> m_Head;
};

// Walks a list so that the visited callbacks may change it: the whole list moves into a private
// list; each step takes the first node of the private list, puts it back at the end of the walked
// list and yields it. A node removed before its turn has left the private list and is never
// yielded; nodes added meanwhile are not in the private list and wait for the next walk.
template<class T>
class SafeIterator
{
public:
    explicit SafeIterator(List<T>& list) : m_List(list) { m_Pending.append(list); }
    ~SafeIterator() { m_List.append(m_Pending); }
    SafeIterator(const SafeIterator&) = delete;
    SafeIterator& operator=(const SafeIterator&) = delete;

    // The next node's owner, or null at the end.
    T* Next()
    {
        ListNode<T>* node = m_Pending.first();
        if (node == nullptr)
            return nullptr;
        m_List.push_back(*node);
        return node->GetOwner();
    }

private:
    List<T>& m_List;
    List<T> m_Pending;
};
