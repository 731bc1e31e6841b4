#pragma once
// Test helper: collects the messages posted through the log while it lives (one capture at a time).
// It stands in front of the log's entry handlers and passes every entry on to them.
#include <string>
#include <utility>
#include <vector>
#include "Runtime/Utilities/CoreServices.h"

struct LogMessageCapture
{
    static inline LogMessageCapture* s_Active = nullptr;
    static inline LogEntryHandlersInvoker s_Next = nullptr;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, LogType>> entries;
    LogMessageCapture()
    {
        s_Active = this;
        CoreServices services = GetCoreServices();
        s_Next = services.logEntryHandlersInvoker;
        services.logEntryHandlersInvoker = &Collect;
        InstallCoreServices(services);
    }
    ~LogMessageCapture()
    {
        CoreServices services = GetCoreServices();
        services.logEntryHandlersInvoker = s_Next;
        InstallCoreServices(services);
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
