#pragma once
// Small text helpers the online managers share: managed strings to and from UTF-8, and the empty
// test that treats null as empty.
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace OnlineText
{
    inline std::string Utf8(managed::String* text)
    {
        if (text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }
    inline managed::String* New(const std::string& text) { return managed::StringNew(text.c_str()); }
    inline bool Empty(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }
}
