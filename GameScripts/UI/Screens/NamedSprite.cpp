/*
 * Creates name-and-sprite entries and finds a sprite by a linear scan of an array or a list. Both
 * searches use the same match test and treat a null collection as empty. They return the matching
 * entry's sprite even if that is null, so a null result does not tell a missing entry from one
 * without a picture.
 */
#include "GameScripts/UI/Screens/NamedSprite.h"

#include "GameScripts/Game/Flow/FlowSupport.h"
#include "ManagedApi/CoreModule/SpriteApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace ve = VeltoEngine;

managed::Class* NamedSpriteListClass()
{
    managed::Class* element = managed::ClassOf<NamedSprite>();
    return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
}

NamedSprite* NewNamedSprite(managed::String* name, ve::Sprite* sprite)
{
    auto* entry = static_cast<NamedSprite*>(managed::ObjectNew(managed::ClassOf<NamedSprite>()));
    entry->name = name;
    entry->sprite = sprite;
    return entry;
}

namespace
{
    bool NamedSpriteMatches(NamedSprite* entry, managed::String* key)
    {
        // A null key does not match a nameless entry; both cases are turned down before the texts
        // are compared.
        if (entry == nullptr || entry->name == nullptr || key == nullptr)
            return false;
        return GameFlow::SameText(entry->name, key);
    }
}

ve::Sprite* NamedSprite_FindInArray(managed::Array* entries, managed::String* key)
{
    const int32_t count = entries == nullptr ? 0 : int32_t(managed::ArrayGetLength(entries));
    // With two entries of the same name the lower index wins, so the order of the table matters.
    for (int32_t i = 0; i < count; ++i)
        if (NamedSprite* entry = entries->Elements<NamedSprite*>()[i]; NamedSpriteMatches(entry, key))
            return entry->sprite;
    return nullptr;
}

ve::Sprite* NamedSprite_FindInList(managed::Object* entries, managed::String* key)
{
    if (entries == nullptr)
        return nullptr;
    managed::ListOf<NamedSprite*> list(entries);
    for (int32_t i = 0; i < list.Count(); ++i)
        if (NamedSpriteMatches(list[i], key))
            return list[i]->sprite;
    return nullptr;
}

void DeclareNamedSpriteClasses(managed::Image* image)
{
    using namespace managed;
    auto entry = DeclareClass<NamedSprite>(image, "", "NamedSprite", nullptr, kClassPublic | kClassSerializable);
    entry.Field("name", &NamedSprite::name);
    entry.Field("sprite", &NamedSprite::sprite);
}
