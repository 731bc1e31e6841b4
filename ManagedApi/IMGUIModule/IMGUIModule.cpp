#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/IMGUIServices.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"

#include <deque>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        managed::Class* g_EventClass = nullptr;
        std::deque<GUIEventRecord> g_Queue;
        std::u16string g_CopyBuffer;
    }

    GUIEventRecord GUIKeyEvent(int32_t keyCode, char16_t character, int32_t modifiers)
    {
        GUIEventRecord record;
        record.rawType = record.type = GUIEventType::KeyDown;
        record.keyCode = keyCode;
        record.character = character;
        record.modifiers = modifiers;
        return record;
    }

    GUIEventRecord GUICommandEvent(GUIEventType type, const char* name)
    {
        GUIEventRecord record;
        record.rawType = record.type = type;
        for (const char* c = name; *c != 0; ++c)
            record.commandName.push_back(char16_t(static_cast<unsigned char>(*c)));
        record.hasCommandName = true;
        return record;
    }

    void GUIEventQueue_Push(const GUIEventRecord& record) { g_Queue.push_back(record); }
    void GUIEventQueue_Clear() { g_Queue.clear(); }
    int GUIEventQueue_Count() { return int(g_Queue.size()); }

    managed::Class* EventClass() { return g_EventClass; }

    void Event_ctor(Event* self)
    {
        self->m_RawType = self->m_Type = int32_t(GUIEventType::Ignore);
        self->m_Modifiers = 0;
        self->m_Character = 0;
        self->m_KeyCode = 0;
        self->m_CommandName = nullptr;
    }

    Event* Event_New()
    {
        auto* event = static_cast<Event*>(managed::ObjectNew(g_EventClass));
        Event_ctor(event);
        return event;
    }

    bool Event_PopEvent(Event* outEvent)
    {
        if (g_Queue.empty() || outEvent == nullptr)
            return false;
        const GUIEventRecord record = std::move(g_Queue.front());
        g_Queue.pop_front();
        outEvent->m_RawType = int32_t(record.rawType);
        outEvent->m_Type = int32_t(record.type);
        outEvent->m_Modifiers = record.modifiers;
        outEvent->m_Character = record.character;
        outEvent->m_KeyCode = record.keyCode;
        outEvent->m_CommandName =
            record.hasCommandName ? managed::StringNewUtf16(record.commandName.data(), int32_t(record.commandName.size())) : nullptr;
        return true;
    }

    int32_t Event_get_rawType(Event* self) { return self->m_RawType; }
    int32_t Event_get_type(Event* self) { return self->m_Type; }
    int32_t Event_get_modifiers(Event* self) { return self->m_Modifiers; }
    char16_t Event_get_character(Event* self) { return self->m_Character; }
    int32_t Event_get_keyCode(Event* self) { return self->m_KeyCode; }
    managed::String* Event_get_commandName(Event* self) { return self->m_CommandName; }

    managed::String* GUIUtility_get_systemCopyBuffer()
    {
        if (GetIMGUIServices().getSystemCopyBuffer != nullptr)
            return managed::StringNew(GetIMGUIServices().getSystemCopyBuffer().c_str());
        return managed::StringNewUtf16(g_CopyBuffer.data(), int32_t(g_CopyBuffer.size()));
    }

    void GUIUtility_set_systemCopyBuffer(managed::String* value)
    {
        if (GetIMGUIServices().setSystemCopyBuffer != nullptr)
        {
            char* text = managed::StringToUtf8(value);
            GetIMGUIServices().setSystemCopyBuffer(text);
            managed::FreeText(text);
            return;
        }
        if (value == nullptr)
            g_CopyBuffer.clear();
        else
            g_CopyBuffer.assign(value->Chars(), size_t(value->Length()));
    }
}

namespace
{
    void DeclareIMGUIModule(managed::Image* image)
    {
        using namespace managed;
        using namespace VeltoEngine;
        if (ImageFromName("VeltoEngine.CoreModule.dll") == nullptr)
            return;  // the engine's classes are not there
        auto event = DeclareClass<Event>(image, "VeltoEngine", "Event", nullptr, kClassPublic | kClassSealed);
        g_EventClass = event.Get();
        event.Field("m_RawType", &Event::m_RawType, kFieldPrivate | kFieldNotSerialized);
        event.Field("m_Type", &Event::m_Type, kFieldPrivate | kFieldNotSerialized);
        event.Field("m_Modifiers", &Event::m_Modifiers, kFieldPrivate | kFieldNotSerialized);
        event.Field("m_Character", &Event::m_Character, kFieldPrivate | kFieldNotSerialized);
        event.Field("m_KeyCode", &Event::m_KeyCode, kFieldPrivate | kFieldNotSerialized);
        event.Field("m_CommandName", &Event::m_CommandName, kFieldPrivate | kFieldNotSerialized);
        event.InstanceMethod<&Event_ctor>(".ctor");
        event.Method<&Event_PopEvent>("PopEvent");
        event.InstanceMethod<&Event_get_rawType>("get_rawType");
        event.InstanceMethod<&Event_get_type>("get_type");
        event.InstanceMethod<&Event_get_modifiers>("get_modifiers");
        event.InstanceMethod<&Event_get_character>("get_character");
        event.InstanceMethod<&Event_get_keyCode>("get_keyCode");
        event.InstanceMethod<&Event_get_commandName>("get_commandName");

        auto utility = DeclareDerivedClass(image, "VeltoEngine", "GUIUtility", GetCoreClass("System", "Object"), kClassPublic);
        utility.Method<&GUIUtility_get_systemCopyBuffer>("get_systemCopyBuffer");
        utility.Method<&GUIUtility_set_systemCopyBuffer>("set_systemCopyBuffer");

        DeclareGUIContentClasses(image);
        DeclareGUISkinClasses(image);
        DeclareGUILayoutEntryClasses(image);
        DeclareGUILayoutUtilityClasses(image);
    }
}

void RegisterIMGUIModuleImage()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    managed::RegisterImageContents(VeltoEngine::kIMGUIModuleImageName, &DeclareIMGUIModule);
}
