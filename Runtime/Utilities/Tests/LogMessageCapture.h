#pragma once
// Test helper: collects the messages posted through the log while it lives (one capture at a time).
// It stands in front of the log's entry handlers and passes every entry on to them.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

struct LogMessageCapture
{
    static inline LogMessageCapture* s_Active = nullptr;
    static inline LogEntryHandlersInvoker s_Next = nullptr;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, LogType>> entries;
    LogMessageCapture()
    {
        s_Active = this;
        s_Next = GetLogEntryHandlersInvoker();
        SetLogEntryHandlersInvoker(&Collect);
    }
    ~LogMessageCapture()
    {
        SetLogEntryHandlersInvoker(s_Next);
        s_Active = nullptr;
    }
    static void Collect(const LogEntry& entry, LogType type, bool isMainThread)
    {
        s_Active->messages.push_back(entry.message);
        s_Active->entries.emplace_back(entry.message, type);
        if (s_Next != nullptr)
            s_Next(entry, type, isMainThread);
    }
};
