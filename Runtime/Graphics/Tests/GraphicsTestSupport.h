#pragma once
// Shared pieces of the graphics tests: a capture of the log entries posted while it lives.
#include <string>

#include "Runtime/Logging/LogAssert.h"

class GraphicsLogCapture
{
public:
    GraphicsLogCapture();
    ~GraphicsLogCapture();
    GraphicsLogCapture(const GraphicsLogCapture&) = delete;
    GraphicsLogCapture& operator=(const GraphicsLogCapture&) = delete;
    bool Contains(const std::string& text) const { return m_Text.find(text) != std::string::npos; }
    int Count(const std::string& text) const;
    const std::string& Text() const { return m_Text; }

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
};
