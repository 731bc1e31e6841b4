/*
 * Keeps one list of observers and calls those whose name matches, synchronously, inside Post.
 * While a post runs, removal only empties an entry's function; the outermost post erases emptied
 * entries when it ends, so indices stay valid through nested posts. Nothing is locked, so one
 * thread must make the calls.
 */
#include "Platform/Shell/ShellNotificationCenter.h"

#include <algorithm>

ShellNotificationCenter& ShellNotificationCenter::Default()
{
    static ShellNotificationCenter center;
    return center;
}

int ShellNotificationCenter::AddObserver(const std::string& name, Observer observer)
{
    const int token = m_NextToken++;
    m_Entries.push_back(Entry{token, name, std::move(observer)});
    return token;
}

void ShellNotificationCenter::RemoveObserver(int token)
{
    for (Entry& entry : m_Entries)
    {
        if (entry.token == token)
            entry.observer = nullptr;  // erased once no post walks the list
    }
    if (m_PostDepth == 0)
        std::erase_if(m_Entries, [](const Entry& entry) { return !entry.observer; });
}

void ShellNotificationCenter::Post(const ShellNotification& notification)
{
    ++m_PostDepth;
    // Observers may add or remove observers: walk by index over the entries present at the start.
    const size_t count = m_Entries.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Tested at each step, so an observer emptied by an earlier one is skipped.
        if (!m_Entries[i].observer || m_Entries[i].name != notification.name)
            continue;
        Observer observer = m_Entries[i].observer;  // the entry may move while it runs
        observer(notification);
    }
    // A post made by an observer takes the depth 1, 2, 1, 0; erasing at 1 would shift entries
    // under the outer loop.
    if (--m_PostDepth == 0)
        std::erase_if(m_Entries, [](const Entry& entry) { return !entry.observer; });
}

void ShellNotificationCenter::Post(const std::string& name, const void* object)
{
    ShellNotification notification;
    notification.name = name;
    notification.object = object;
    Post(notification);
}

int ShellNotificationCenter::ObserverCount() const
{
    return int(std::count_if(m_Entries.begin(), m_Entries.end(), [](const Entry& entry) { return bool(entry.observer); }));
}
