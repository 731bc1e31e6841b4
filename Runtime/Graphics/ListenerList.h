#pragma once
// The intrusive list of objects that depend on another one (a mesh's or a canvas's dependants):
// each listener embeds a node, and the owner tells them when it changes or goes away.

// What a listener hears: kind 0 the owner goes away (or its data is gone), kind 1 the owner changed.
class ObjectListener
{
public:
    virtual void OnListenedObjectRemoved(int kind) = 0;
    virtual void OnListenedObjectChanged(int kind) = 0;

protected:
    ~ObjectListener() = default;
};

struct ListenerNode
{
    ListenerNode* previous = nullptr;
    ListenerNode* next = nullptr;
    ObjectListener* listener = nullptr;

    bool IsLinked() const { return next != nullptr; }
};

// A circular doubly linked list around a sentinel head; an empty list's head points to itself.
class ListenerList
{
public:
    ListenerList() { m_Head.previous = m_Head.next = &m_Head; }
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Appends an unlinked node.
    void PushBack(ListenerNode& node);
    static void Unlink(ListenerNode& node);

    // Kind 0 calls every listener's removal notification, kind 1 its change notification, in list
    // order; any other kind calls nothing.
    void NotifyListeners(int kind);
    // Notifies, then unlinks every node (their links become null; the nodes are not freed) and
    // leaves the list empty.
    void NotifyAndClear(int kind);

    const ListenerNode& GetHead() const { return m_Head; }

private:
    ListenerNode m_Head;
};
