#pragma once
// The text helpers the track and pick-up scripts share: a managed string as UTF-8, an engine
// object's name, and ordinal equality of two managed strings (null equals only null).
#include <cstring>
#include <string>

#include "GameScripts/Play/Pool/PlayManaged.h"

namespace tracktext
{
    inline std::string Utf8(managed::String* text)
    {
        if (text == nullptr)
            return std::string();
        char* utf8 = managed::StringToUtf8(text);
        std::string result(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return result;
    }
    inline std::string Name(VeltoEngine::Object* object) { return playmanaged::Exists(object) ? Utf8(VeltoEngine::Object_get_name(object)) : std::string(); }
    inline bool Same(managed::String* a, managed::String* b)
    {
        if (a == nullptr || b == nullptr)
            return a == b;
        const int32_t length = managed::StringGetLength(a);
        return length == managed::StringGetLength(b) &&
               std::memcmp(managed::StringGetChars(a), managed::StringGetChars(b), size_t(length) * sizeof(char16_t)) == 0;
    }
    inline bool Same(managed::String* a, const char* b) { return a != nullptr && b != nullptr && managed::StringEquals(a, b); }
    inline bool Empty(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }
}
