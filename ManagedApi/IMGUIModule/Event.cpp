#include "ManagedApi/IMGUIModule/Event.h"

#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    // Transitional bodies: the record is the queue's own until the native module serves the calls.
    bool GUIEventQueue_PopInto(GUIEventRecord& out);

    namespace
    {
        managed::Class* g_EventClass = nullptr;
        Event* s_Current = nullptr;
        GUIEventRecord& Record(Event* self) { return *static_cast<GUIEventRecord*>(self->m_Ptr); }
    }

    managed::Class* EventClass() { return g_EventClass; }
    void Event_ctor(Event* self) { Event_ctor(self, 0); }
    void Event_ctor(Event* self, int32_t) { self->m_Ptr = new GUIEventRecord(); }
    Event* Event_New(int32_t displayIndex)
    {
        auto* event = static_cast<Event*>(managed::ObjectNew(g_EventClass));
        Event_ctor(event, displayIndex);
        return event;
    }
    void Event_Finalize(Event* self)
    {
        delete static_cast<GUIEventRecord*>(self->m_Ptr);
        self->m_Ptr = nullptr;
    }
    int32_t Event_get_rawType(Event* self) { return int32_t(Record(self).rawType); }
    int32_t Event_get_type(Event* self) { return int32_t(Record(self).type); }
    void Event_set_type(Event* self, int32_t type) { Record(self).type = EventType(type); }
    int32_t Event_GetTypeForControl(Event* self, int32_t) { return Event_get_type(self); }
    Vector2 Event_get_mousePosition(Event*) { return Vector2{0, 0}; }
    Vector2 Event_get_mouseDelta(Event*) { return Vector2{0, 0}; }
    int32_t Event_get_modifiers(Event* self) { return Record(self).modifiers; }
    void Event_set_modifiers(Event* self, int32_t modifiers) { Record(self).modifiers = modifiers; }
    int32_t Event_get_clickCount(Event*) { return 0; }
    char16_t Event_get_character(Event* self) { return Record(self).character; }
    void Event_set_character(Event* self, char16_t character) { Record(self).character = character; }
    managed::String* Event_get_commandName(Event* self)
    {
        const GUIEventRecord& record = Record(self);
        return managed::StringNewUtf16(record.commandName.data(), int32_t(record.commandName.size()));
    }
    int32_t Event_get_keyCode(Event* self) { return Record(self).keyCode; }
    void Event_set_keyCode(Event* self, int32_t keyCode) { Record(self).keyCode = keyCode; }
    void Event_set_displayIndex(Event*, int32_t) {}
    bool Event_get_shift(Event* self) { return (Event_get_modifiers(self) & kGUIModifierShift) != 0; }
    bool Event_get_alt(Event* self) { return (Event_get_modifiers(self) & kGUIModifierAlt) != 0; }
    bool Event_get_isKey(Event* self) { return Event_get_type(self) == 4 || Event_get_type(self) == 5; }
    bool Event_get_isMouse(Event* self) { return Event_get_type(self) >= 0 && Event_get_type(self) <= 3; }
    void Event_Use(Event* self) { Event_set_type(self, int32_t(EventType::Used)); }
    bool Event_PopEvent(Event* outEvent) { return outEvent != nullptr && GUIEventQueue_PopInto(Record(outEvent)); }
    Event* Event_get_current() { return s_Current; }
    void Event_set_current(Event* value) { s_Current = value; }
    void Event_Internal_MakeMasterEventCurrent(int32_t) {}
    Event* Event_ParseKeyString(managed::String*) { return Event_New(0); }
    bool Event_Equals(Event* self, managed::Object* other) { return self == other; }
    int32_t Event_GetHashCode(Event*) { return 1; }
    managed::String* Event_ToString(Event*) { return managed::StringEmpty(); }

    void DeclareEventClasses(managed::Image* image)
    {
        using namespace managed;
        auto event = DeclareClass<Event>(image, "VeltoEngine", "Event", nullptr, kClassPublic | kClassSealed);
        g_EventClass = event.Get();
        event.Field("m_Ptr", &Event::m_Ptr, kFieldPrivate | kFieldNotSerialized);
        event.InstanceMethod<static_cast<void (*)(Event*)>(&Event_ctor)>(".ctor");
        event.Method<&Event_PopEvent>("PopEvent");
        event.InstanceMethod<&Event_get_rawType>("get_rawType");
        event.InstanceMethod<&Event_get_type>("get_type");
        event.InstanceMethod<&Event_get_modifiers>("get_modifiers");
        event.InstanceMethod<&Event_get_character>("get_character");
        event.InstanceMethod<&Event_get_keyCode>("get_keyCode");
        event.InstanceMethod<&Event_get_commandName>("get_commandName");
    }
}
