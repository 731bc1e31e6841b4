/*
 * Registers the game's typed event classes with the managed runtime and constructs their
 * instances. Declaration closes the engine's generic event over one argument class and makes the
 * result the parent of the game's subclass. NewEvent serves GetOrCreate in the header, which
 * passes it the class of the wanted event.
 */
#include "GameScripts/Game/Core/GameEvents.h"

#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    // The generic one-argument constructor, as every typed event's own.
    template <class E>
    void GameEventCtor(E* self)
    {
        self->m_InvokeArray = nullptr;
        VeltoEngine::Events::VeltoEventBase_ctor(self);
    }

    template <class E>
    void GameEventDeclare(managed::Image* image, const char* name, managed::Class* argument)
    {
        using namespace managed;
        // The argument's address serves as a one-element array, so AxisEvent, for example, gets
        // VeltoEvent<Single> as its parent.
        Class* parent = ClassInflate(VeltoEngine::Events::VeltoEvent1Definition(), &argument, 1);
        auto event = DeclareClass<E>(image, "", name, parent, kClassPublic | kClassSerializable);
        event.template InstanceMethod<&GameEventCtor<E>>(".ctor");
    }
}

VeltoEngine::Events::VeltoEvent1* GameEvents::NewEvent(managed::Class* eventClass)
{
    auto* event = static_cast<VeltoEngine::Events::VeltoEvent1*>(managed::ObjectNew(eventClass));
    // Repeats the steps of GameEventCtor, since the registered .ctor is not called here; keep the
    // two in step.
    event->m_InvokeArray = nullptr;
    VeltoEngine::Events::VeltoEventBase_ctor(event);
    return event;
}

void DeclareGameEventClasses(managed::Image* image)
{
    using namespace managed;
    Class* stringClass = GetCoreClass("System", "String");
    // Key and value are both String, and the count passed below must match this array's length.
    Class* dictionaryArguments[2] = {stringClass, stringClass};
    Class* dictionary = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"), dictionaryArguments, 2);
    GameEventDeclare<AxisEvent>(image, "AxisEvent", GetCoreClass("System", "Single"));
    GameEventDeclare<IntEvent>(image, "IntEvent", GetCoreClass("System", "Int32"));
    GameEventDeclare<TextEvent>(image, "TextEvent", stringClass);
    GameEventDeclare<TransferDataEvent>(image, "TransferDataEvent", dictionary);
    GameEventDeclare<TransferImageEvent>(image, "TransferImageEvent", ClassOf<VeltoEngine::Texture2D>());
}
