#pragma once
// VeltoEngine.Analytics.StandardEvents of "VeltoEngine.StandardEvents.dll": sends a named event
// through Analytics.CustomEvent and reports every refusal of the analytics service in the log
// (warnings for too many items and invalid data, errors for the rest).
#include "ManagedApi/VeltoConnectModule/AnalyticsApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine::Analytics
{
    // The texts of the class: the empty-name message, the three log formats ({0} the event name,
    // {1} the result's name, {2} the details) and the details of debug mode.
    inline constexpr const char* kStandardEventEmptyNameMessage = "The event name cannot be null or empty.";
    inline constexpr const char* kStandardEventSentFormat = "Analytics event '{0}' sent: {1}.{2}";
    inline constexpr const char* kStandardEventWarningFormat = "Analytics event '{0}' was refused: {1}.{2}";
    inline constexpr const char* kStandardEventErrorFormat = "Analytics event '{0}' could not be sent: {1}.{2}";
    inline constexpr const char* kStandardEventParameterCountFormat = " Parameters ({0}):";
    inline constexpr const char* kStandardEventParameterFormat = " {0}={1};";
    inline constexpr const char* kStandardEventNoParametersText = " No parameters.";

    // debugMode: false; nothing in the engine sets it (tests do, through the static field).
    bool StandardEvents_get_debugMode();
    // Raises ArgumentException carrying the message.
    [[noreturn]] void StandardEvents_FailValidation(managed::String* message);
    // eventData: a Dictionary<string, object>, or null to send the event by name only.
    AnalyticsResult StandardEvents_SendCustom(managed::String* eventName, managed::Object* eventData);
}
