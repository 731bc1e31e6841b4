#pragma once
// "VeltoEngine.VeltoConnectModule.dll": the managed face of the analytics service and the remote
// settings. Scripts send custom events through VeltoEngine.Analytics.Analytics, whose values are
// turned into typed parameters of a CustomEventData; the engine reports analytics-session and
// remote-settings changes through the static entry points of AnalyticsSessionInfo, RemoteSettings
// and RemoteConfigSettings. Every member that needs the service reaches it through an internal
// call bound by its full name; the service's own code lies in the native analytics module.
#include <cstdint>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    class Delegate;
}

namespace VeltoEngine
{
    inline constexpr const char* kVeltoConnectModuleImageName = "VeltoEngine.VeltoConnectModule.dll";

    namespace Analytics
    {
        // The answer of every send.
        enum class AnalyticsResult : int32_t
        {
            Ok = 0,
            NotInitialized = 1,     // no analytics handler exists (decided here)
            AnalyticsDisabled = 2,  // the service, or this event's configuration, is disabled
            TooManyItems = 3,
            SizeLimitReached = 4,
            TooManyRequests = 5,
            InvalidData = 6,
        };

        enum class AnalyticsSessionState : int32_t
        {
            kSessionStopped = 0,
            kSessionStarted = 1,
            kSessionPaused = 2,
            kSessionResumed = 3,
        };

        // The handle of the native analytics service (null when it was not created).
        class VeltoAnalyticsHandler : public managed::Object
        {
        public:
            void* m_Ptr;
        };

        // A custom event being built: its name and parameters live in the native object.
        class CustomEventData : public managed::Object
        {
        public:
            void* m_Ptr;
        };

        // The texts of the managed errors, and the text sent for a null value.
        inline constexpr const char* kEmptyEventNameMessage = "A custom event needs a name: it cannot be null or empty.";
        inline constexpr const char* kUnsupportedValueFormat = "A custom event parameter cannot hold a value of type {0}.";
        inline constexpr const char* kNullValuePlaceholder = "null";
        inline constexpr const char* kFloatOverflowMessage = "The Single value is not a number, infinite or too large for a Decimal.";

        // VeltoAnalyticsHandler: the constructor asks the service for its handle.
        void VeltoAnalyticsHandler_ctor(VeltoAnalyticsHandler* self);
        bool VeltoAnalyticsHandler_IsInitialized(VeltoAnalyticsHandler* self);
        void VeltoAnalyticsHandler_Dispose(VeltoAnalyticsHandler* self);
        AnalyticsResult VeltoAnalyticsHandler_SendCustomEventName(VeltoAnalyticsHandler* self, managed::String* customEventName);
        AnalyticsResult VeltoAnalyticsHandler_SendCustomEvent(VeltoAnalyticsHandler* self, CustomEventData* eventData);

        // CustomEventData: the constructor creates the native event of that name.
        CustomEventData* CustomEventData_New(managed::String* name);
        void CustomEventData_Dispose(CustomEventData* self);
        bool CustomEventData_AddString(CustomEventData* self, managed::String* key, managed::String* value);
        bool CustomEventData_AddInt32(CustomEventData* self, managed::String* key, int32_t value);
        bool CustomEventData_AddUInt32(CustomEventData* self, managed::String* key, uint32_t value);
        bool CustomEventData_AddInt64(CustomEventData* self, managed::String* key, int64_t value);
        bool CustomEventData_AddUInt64(CustomEventData* self, managed::String* key, uint64_t value);
        bool CustomEventData_AddBool(CustomEventData* self, managed::String* key, bool value);
        bool CustomEventData_AddDouble(CustomEventData* self, managed::String* key, double value);
        // Adds every entry of a dictionary of text keys and object values, typed by the value's
        // exact run-time type; an unsupported value raises ArgumentException, a float that no
        // decimal holds OverflowException (entries added before stay). Answers true.
        bool CustomEventData_AddDictionary(CustomEventData* self, managed::Object* dictionary);

        // Analytics: the shared handler (made on first use, never replaced) and the sends.
        VeltoAnalyticsHandler* Analytics_GetAnalyticsHandler();
        // The engine's clean-up, while the managed runtime still runs: the shared handler lets go of
        // its native object. A static keeps the handler, so it is never collected and its finalizer
        // never runs; without this its reference would outlive the engine. Later sends answer
        // NotInitialized.
        void Analytics_DisposeSharedHandler();
        AnalyticsResult Analytics_CustomEvent(managed::String* customEventName);
        // eventData: a Dictionary<string, object>, or null to send the event by name only.
        AnalyticsResult Analytics_CustomEventWithData(managed::String* customEventName, managed::Object* eventData);

        // AnalyticsSessionInfo.sessionStateChanged and the engine's entry point that raises it.
        void AnalyticsSessionInfo_add_sessionStateChanged(managed::Delegate* handler);
        void AnalyticsSessionInfo_remove_sessionStateChanged(managed::Delegate* handler);
        void AnalyticsSessionInfo_CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged);
    }

    // Remote settings: the engine's notifications around each configuration read.
    void RemoteSettings_add_updated(managed::Delegate* handler);
    void RemoteSettings_remove_updated(managed::Delegate* handler);
    void RemoteSettings_add_beforeFetchFromServer(managed::Delegate* handler);
    void RemoteSettings_remove_beforeFetchFromServer(managed::Delegate* handler);
    void RemoteSettings_add_completed(managed::Delegate* handler);
    void RemoteSettings_remove_completed(managed::Delegate* handler);
    void RemoteSettings_RemoteSettingsUpdated(bool wasLastUpdatedFromServer);
    void RemoteSettings_RemoteSettingsBeforeFetchFromServer();
    void RemoteSettings_RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse);

    // A remote-settings store of the engine; only the engine's callback reaches one.
    class RemoteConfigSettings : public managed::Object
    {
    public:
        void* m_Ptr;
        managed::Delegate* m_Updated;  // the instance event updated (Action<bool>)
    };
    void RemoteConfigSettings_add_updated(RemoteConfigSettings* self, managed::Delegate* handler);
    void RemoteConfigSettings_remove_updated(RemoteConfigSettings* self, managed::Delegate* handler);
    void RemoteConfigSettings_RemoteConfigSettingsUpdated(RemoteConfigSettings* settings, bool wasLastUpdatedFromServer);
}

// Declares the image's classes at the managed runtime's start (or at once after it); once.
void RegisterVeltoConnectModuleImage();
