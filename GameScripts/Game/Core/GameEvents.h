#pragma once
// The game's one-argument events: a serialized event needs a concrete type, so each argument type
// gets a small subclass of the engine's VeltoEvent<T0> that only closes the argument and runs the
// generic constructor.
//   AxisEvent          float                         the input hub's axis values, -1..1
//   IntEvent           int                           an integer
//   TextEvent          string                        a transfer's response text or error text
//   TransferDataEvent  Dictionary<string, string>    a transfer's response headers
//   TransferImageEvent Texture2D                     a transfer's downloaded texture
// Owners make their events lazily (GameEvents::GetOrCreate): the first read of the property creates
// the event and keeps it in the owner's field, later reads answer the same object.
#include "ManagedApi/CoreModule/Events.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

#include "Platform/ManagedRuntime/ManagedHandles.h"

class AxisEvent : public VeltoEngine::Events::VeltoEvent1 {};
class IntEvent : public VeltoEngine::Events::VeltoEvent1 {};
class TextEvent : public VeltoEngine::Events::VeltoEvent1 {};
class TransferDataEvent : public VeltoEngine::Events::VeltoEvent1 {};
class TransferImageEvent : public VeltoEngine::Events::VeltoEvent1 {};

namespace GameEvents
{
    // A new, constructed event of the class (one of the five above).
    VeltoEngine::Events::VeltoEvent1* NewEvent(managed::Class* eventClass);

    // The owner's event property: creates the event on first read and keeps it in the field.
    template <class E>
    E* GetOrCreate(E*& field)
    {
        if (field == nullptr)
            field = static_cast<E*>(NewEvent(managed::ClassOf<E>()));
        return field;
    }
}

void DeclareGameEventClasses(managed::Image* image);
