#pragma once
// What the text generator's tests share: a log capture and a static font made in memory.
#include <string>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"

// The log entries posted while it lives.
class TextLogCapture
{
public:
    TextLogCapture();
    ~TextLogCapture();
    TextLogCapture(const TextLogCapture&) = delete;
    TextLogCapture& operator=(const TextLogCapture&) = delete;

    // How many entries carry exactly this message.
    int Count(const std::string& message) const;

    std::vector<std::string> messages;

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType, bool);
};

// A static font made in memory: size 10, line spacing 12, ascent 8, descent -2. Every printable
// ASCII character is a 5 × 7 glyph with advance 6 ('W' is 9 wide with advance 10); the space has no
// glyph and advance 10. Its texture coordinates place character c at (c / 128, 0.5).
TextRendering::Font* MakeTestGridFont();
