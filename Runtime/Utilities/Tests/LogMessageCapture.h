#pragma once
// Test helper: collects the messages posted through the log while it lives (one capture at a time).
#include <string>
#include <vector>
#include "Runtime/Utilities/GlobalCallbacks.h"

struct LogMessageCapture
{
    static inline std::vector<std::string>* s_Messages = nullptr;
    std::vector<std::string> messages;
    LogMessageCapture()
    {
        s_Messages = &messages;
        GetGlobalCallbacks().onLogEntry.Register(&Collect);
    }
    ~LogMessageCapture()
    {
        GetGlobalCallbacks().onLogEntry.Unregister(&Collect);
        s_Messages = nullptr;
    }
    static void Collect(const LogEntry& entry, LogType, bool) { s_Messages->push_back(entry.message); }
};
