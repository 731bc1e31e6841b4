#pragma once
// Text and list helpers the data classes share: managed strings to and from UTF-8, ordinal
// equality, and new lists and arrays of the data records.
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/ManagedHandles.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace GameData
{
    // UTF-8 of a managed string (null gives "").
    std::string TextOf(managed::String* text);
    managed::String* NewText(const std::string& text);
    // Ordinal equality; null equals only null.
    bool SameText(managed::String* a, managed::String* b);
    // Null or "".
    bool IsEmptyText(managed::String* text);
    // A new empty List<element>.
    managed::Object* NewListOf(managed::Class* element);
    // List<element> and its element count (0 for null).
    int32_t ListCount(managed::Object* list);
    // The reference element at index of a List of references.
    managed::Object* ListItem(managed::Object* list, int32_t index);
    void ListAdd(managed::Object* list, managed::Object* item);
}
