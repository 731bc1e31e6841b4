/*
 * Wraps the managed runtime's string and list calls so that the data classes can handle text as
 * plain C++ strings and lists as untyped object pointers. The text conversion, equality and count
 * helpers accept null, while the item and append helpers pass their list on unchecked and expect a
 * list of references.
 */
#include "GameScripts/Game/Data/DataText.h"

#include "GameScripts/Game/Data/SaveData.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace GameData
{
    std::string TextOf(managed::String* text)
    {
        if (text == nullptr)
            return std::string();
        char* utf8 = managed::StringToUtf8(text);
        // The copy is taken before the runtime's buffer is freed, and it ends at the first zero
        // byte.
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    managed::String* NewText(const std::string& text) { return managed::StringNewLength(text.data(), text.size()); }

    bool SameText(managed::String* a, managed::String* b)
    {
        if (a == nullptr || b == nullptr)
            return a == b;
        const int32_t length = managed::StringGetLength(a);
        // Unequal lengths settle the answer early, so "ab" against "abc" never reaches the
        // compare, which would otherwise read past the shorter text.
        if (length != managed::StringGetLength(b))
            return false;
        return std::char_traits<char16_t>::compare(managed::StringGetChars(a), managed::StringGetChars(b), size_t(length)) == 0;
    }

    bool IsEmptyText(managed::String* text) { return text == nullptr || managed::StringGetLength(text) == 0; }

    managed::Object* NewListOf(managed::Class* element) { return managed::ObjectNew(SaveData_ListClassOf(element)); }

    int32_t ListCount(managed::Object* list) { return list != nullptr ? static_cast<managed::ListObject*>(list)->m_Size : 0; }

    managed::Object* ListItem(managed::Object* list, int32_t index)
    {
        managed::ListOf<managed::Object*> items(list);
        return items[index];
    }

    void ListAdd(managed::Object* list, managed::Object* item)
    {
        managed::ListOf<managed::Object*> items(list);
        items.Add(item);
    }
}
