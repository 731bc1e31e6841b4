/*
 * Gathers log messages into one string while a capture object lives: the constructor registers a
 * callback with the object as its user pointer, and the destructor unregisters the same pair.
 */
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"

#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"

GraphicsLogCapture::GraphicsLogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    GetGlobalCallbacks().onLogEntry.Register(&GraphicsLogCapture::OnLogEntry, this);
}

GraphicsLogCapture::~GraphicsLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&GraphicsLogCapture::OnLogEntry, this); }

int GraphicsLogCapture::Count(const std::string& text) const
{
    int count = 0;
    // Continues behind the whole match, so overlapping hits count once: "aa" occurs once in "aaa".
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

void GraphicsLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    // The cast is valid because the constructor registered a non-const object.
    GraphicsLogCapture* capture = const_cast<GraphicsLogCapture*>(static_cast<const GraphicsLogCapture*>(self));
    capture->m_Text += entry.message;
    capture->m_Text += "\n";
}
