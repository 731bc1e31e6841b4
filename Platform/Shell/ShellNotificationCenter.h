#pragma once
// The shell's notification centre: observers registered by notification name receive what is posted
// under that name, on the posting thread (the main thread), in the order they were registered.
#include <functional>
#include <map>
#include <string>
#include <vector>

struct ShellNotification
{
    std::string name;
    const void* object = nullptr;                  // the sender
    std::map<std::string, std::string> userInfo;  // what the name documents
};

class ShellNotificationCenter
{
public:
    using Observer = std::function<void(const ShellNotification&)>;

    // The process's centre.
    static ShellNotificationCenter& Default();

    // Returns a token for RemoveObserver (never 0).
    int AddObserver(const std::string& name, Observer observer);
    // An observer removed while a post runs is not called by it any more.
    void RemoveObserver(int token);
    // Calls the name's observers that were registered when the post began.
    void Post(const ShellNotification& notification);
    void Post(const std::string& name, const void* object);
    int ObserverCount() const;

private:
    struct Entry
    {
        int token;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> m_Entries;
    int m_NextToken = 1;
    int m_PostDepth = 0;
};
