#pragma once
// Small helpers the web request module's managed classes share.
#include <string>

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Networking
{
    // A managed string as UTF-8 text ("" for null).
    inline std::string ToText(managed::String* string)
    {
        char* utf8 = managed::StringToUtf8(string);
        std::string text(utf8 != nullptr ? utf8 : "");
        managed::FreeText(utf8);
        return text;
    }

    // An instance member called on a null receiver.
    inline void RequireSelf(const managed::Object* self)
    {
        if (self == nullptr)
            managed::RaiseArgumentNull("_velto_self");
    }
}
