#pragma once
// The messages logged while a capture lives, for the GUI module's tests without a managed runtime.
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"

class GUILogCapture
{
public:
    GUILogCapture() { GetGlobalCallbacks().onLogEntry.Register(&OnLogEntry, this); }
    ~GUILogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&OnLogEntry, this); }
    GUILogCapture(const GUILogCapture&) = delete;
    GUILogCapture& operator=(const GUILogCapture&) = delete;

    // How many captured messages hold the text.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& message : messages)
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::vector<std::string> messages;

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
    {
        const_cast<GUILogCapture*>(static_cast<const GUILogCapture*>(self))->messages.push_back(entry.message);
    }
};
