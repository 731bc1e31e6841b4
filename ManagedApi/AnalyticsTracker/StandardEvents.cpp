/*
 * Sends a named event, with or without a parameter dictionary, and picks the log line's severity
 * from the service's result. SendCustom checks the name, sends, then fills one argument array that
 * all three formats share. The debug flag decides whether a success is logged and whether the
 * details are built; the declaration at the end binds the same variable to the managed static
 * field.
 */
#include "ManagedApi/AnalyticsTracker/StandardEvents.h"

#include "ManagedApi/AnalyticsTracker/AnalyticsTrackerImages.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine::Analytics
{
    namespace
    {
        // StandardEvents.s_DebugMode, false from the class's static initialisation.
        bool s_StandardEventsDebugMode = false;

        managed::String* StandardEventsFormat(const char* format, managed::Object* const* args, int32_t count)
        {
            return managed::StringFormat(managed::StringNew(format), args, count);
        }

        // The debug-mode details: the number of entries, then each key and value in the
        // dictionary's order; or the text that there are none.
        managed::String* StandardEventsDetails(managed::Object* eventData)
        {
            // Each details text begins with a space because the log formats put {2} right after a
            // full stop.
            if (eventData == nullptr)
                return managed::StringNew(kStandardEventNoParametersText);
            auto* dictionary = static_cast<managed::KeyedStoreObject*>(eventData);
            int32_t count = dictionary->m_Count;
            managed::Object* countArgs[] = {managed::ValueBox(managed::ClassOf<int32_t>(), &count)};
            managed::String* details = StandardEventsFormat(kStandardEventParameterCountFormat, countArgs, 1);
            // Walks the used slots rather than m_Count, since free entries can lie between live
            // ones and stopping at the count could miss the last of them.
            for (int32_t i = 0; i < dictionary->m_Used; ++i)
            {
                if (dictionary->m_Next->Elements<int32_t>()[i] == -1)
                    continue;  // a free entry
                managed::Object* entryArgs[] = {dictionary->m_Keys->Elements<managed::Object*>()[i],
                                                dictionary->m_Values->Elements<managed::Object*>()[i]};
                // With a single entry "level" of value 3 the details become " Parameters (1):
                // level=3;".
                details = managed::StringConcat(details, StandardEventsFormat(kStandardEventParameterFormat, entryArgs, 2));
            }
            return details;
        }
    }

    bool StandardEvents_get_debugMode() { return s_StandardEventsDebugMode; }

    void StandardEvents_FailValidation(managed::String* message)
    {
        char* text = managed::StringToUtf8(message);
        managed::Object* exception = managed::ExceptionNewArgument(text, nullptr);
        // Freed before the raise, because control does not come back from RaiseException.
        managed::FreeText(text);
        managed::RaiseException(exception);
    }

    AnalyticsResult StandardEvents_SendCustom(managed::String* eventName, managed::Object* eventData)
    {
        managed::String* details = managed::StringEmpty();
        // FailValidation does not return, so a null or empty name raises before anything reaches
        // the service.
        if (eventName == nullptr || managed::StringGetLength(eventName) == 0)
            StandardEvents_FailValidation(managed::StringNew(kStandardEventEmptyNameMessage));
        AnalyticsResult result = eventData == nullptr ? Analytics_CustomEvent(eventName) : Analytics_CustomEventWithData(eventName, eventData);
        // Built for any result while debug mode is on, so refusals carry the details too;
        // otherwise {2} stays the empty string.
        if (s_StandardEventsDebugMode)
            details = managed::StringConcat(details, StandardEventsDetails(eventData));

        managed::Array* args = managed::ArrayNew(managed::GetCoreClass("System", "Object"), 3);
        managed::ArraySetRef(args, 0, eventName);
        // Boxed as its enum class, not as an integer, so that {1} can print a name.
        managed::ArraySetRef(args, 1, managed::ValueBox(managed::ClassOf<AnalyticsResult>(), &result));
        managed::ArraySetRef(args, 2, details);
        switch (result)
        {
            case AnalyticsResult::Ok:
                if (s_StandardEventsDebugMode)
                    Debug_LogFormat(managed::StringNew(kStandardEventSentFormat), args);
                break;
            case AnalyticsResult::TooManyItems:
            case AnalyticsResult::InvalidData:
                Debug_LogWarningFormat(managed::StringNew(kStandardEventWarningFormat), args);
                break;
            default:
                Debug_LogErrorFormat(managed::StringNew(kStandardEventErrorFormat), args);
                break;
        }
        return result;
    }

    void DeclareStandardEventsClasses(managed::Image* image)
    {
        using namespace managed;
        // The temporary list lives until the end of this full expression, which covers the call
        // that reads its pointer.
        Class* eventData = ClassInflate(GetCoreClass("System.Collections.Generic", "Dictionary`2"),
                                        std::initializer_list<Class*>{GetCoreClass("System", "String"), GetCoreClass("System", "Object")}.begin(), 2);
        // Sealed and abstract together are how the runtime represents a C# static class.
        auto events = DeclareDerivedClass(image, kAnalyticsTrackerNamespace, "StandardEvents", GetCoreClass("System", "Object"),
                                          kClassPublic | kClassSealed | kClassAbstract);
        events.StaticField("s_DebugMode", &s_StandardEventsDebugMode, kFieldPrivate);
        events.Method<&StandardEvents_get_debugMode>("get_debugMode");
        events.Method<&StandardEvents_FailValidation>("FailValidation", kMethodPrivate);
        // The C++ parameter is a plain object pointer, so its dictionary type has to be stated
        // here; index 1 is the second parameter.
        events.Method<&StandardEvents_SendCustom>("SendCustom").Param(1, eventData, "eventData");
    }
}
