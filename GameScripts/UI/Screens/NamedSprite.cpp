#include "GameScripts/UI/Screens/NamedSprite.h"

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

ve::Sprite* NamedSprite_FindInArray(managed::Array*, managed::String*) { return nullptr; }
ve::Sprite* NamedSprite_FindInList(managed::Object*, managed::String*) { return nullptr; }

void DeclareNamedSpriteClasses(managed::Image* image)
{
    using namespace managed;
    auto entry = DeclareClass<NamedSprite>(image, "", "NamedSprite", nullptr, kClassPublic | kClassSerializable);
    entry.Field("name", &NamedSprite::name);
    entry.Field("sprite", &NamedSprite::sprite);
}
