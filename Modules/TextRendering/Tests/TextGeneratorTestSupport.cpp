/*
 * Feeds posted log entries into a list for as long as a capture object lives, and builds a small
 * font in memory with round metrics. The constructor registers a static callback with the object
 * as its context, and the destructor unregisters the same pair. The font gets its metrics and
 * glyph entries first; its character cache is rebuilt last, from the finished list.
 */
#include "Modules/TextRendering/Tests/TextGeneratorTestSupport.h"

#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Objects/Core/BaseObject.h"

TextLogCapture::TextLogCapture()
{
    InstallMiscLayer();  // the log hands its entries to the list
    GetGlobalCallbacks().onLogEntry.Register(&TextLogCapture::OnLogEntry, this);
}

TextLogCapture::~TextLogCapture()
{
    GetGlobalCallbacks().onLogEntry.Unregister(&TextLogCapture::OnLogEntry, this);
}

int TextLogCapture::Count(const std::string& message) const
{
    int n = 0;
    for (const std::string& m : messages)
        n += m == message ? 1 : 0;
    return n;
}

void TextLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    const_cast<TextLogCapture*>(static_cast<const TextLogCapture*>(self))->messages.push_back(entry.message);
}

TextRendering::Font* MakeTestGridFont()
{
    TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>();
    font->Reset();
    font->SetFontSize(10);
    font->SetLineSpacing(12.0f);
    TextRendering::FontState& state = font->GetState();
    state.m_Ascent = 8.0f;
    state.m_Descent = -2.0f;
    // Codes 32 to 126 give 95 entries; 'A', code 65, gets its u at 65 / 128.
    for (int code = 32; code < 127; ++code)
    {
        TextRendering::CharacterInfo info;
        info.index = code;
        info.size = 10;
        info.uv = Rectf((float)code / 128.0f, 0.5f, 1.0f / 128.0f, 0.25f);
        if (code == ' ')
            info.advance = 10.0f;
        else if (code == 'W')
        {
            info.vert = Rectf(0.0f, 7.0f, 9.0f, -7.0f);
            info.advance = 10.0f;
        }
        else
        {
            // The height is negative: the rectangle starts at 7 and runs down to the baseline at
            // 0.
            info.vert = Rectf(0.0f, 7.0f, 5.0f, -7.0f);
            info.advance = 6.0f;
        }
        state.m_CharacterRects.push_back(info);
    }
    state.RebuildCharacterCache();
    return font;
}
