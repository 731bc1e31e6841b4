#pragma once
// What the canvas tests share: the object model as the player starts it for the canvas classes
// (transforms, meshes, textures, materials, the canvas, canvas group and canvas renderer classes with
// the canvas manager) and a capture of the log.
#include <string>

#include "Runtime/Logging/LogAssert.h"

// Collects the messages of the log entries posted while it lives, one per line.
class UILogCapture
{
public:
    UILogCapture();
    ~UILogCapture();
    UILogCapture(const UILogCapture&) = delete;
    UILogCapture& operator=(const UILogCapture&) = delete;
    const std::string& Text() const { return m_Text; }
    // How often the text occurs.
    int Count(const std::string& text) const;

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool isMainThread);
    std::string m_Text;
};
