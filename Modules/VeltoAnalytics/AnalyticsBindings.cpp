// The internal calls of "VeltoEngine.VeltoConnectModule.dll"'s analytics classes. A managed
// CustomEventData or VeltoAnalyticsHandler keeps its native object (a UserCustomEvent, or the
// analytics service with one reference) in its first field; the calls that act on it raise
// ArgumentNullException "_velto_self" when the managed object or that field is null. Strings
// arrive as UTF-16 and are used as UTF-8. A null parameter key is refused (false).
#include "Modules/VeltoAnalytics/AnalyticsBindings.h"

#include "Modules/VeltoAnalytics/AnalyticsEvents.h"
#include "Modules/VeltoAnalytics/RemoteSettingsStore.h"
#include "Modules/VeltoAnalytics/VeltoAnalytics.h"
#include "Modules/VeltoAnalytics/VeltoAnalyticsManager.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
    using VeltoEngine::Analytics::UserCustomEvent;
    using VeltoEngine::Analytics::VeltoAnalytics;

    // Both Self helpers throw instead of returning null, so callers use the reference without a
    // test. The record type is the caller's claim: it must match the managed class the call is
    // registered for.
    UserCustomEvent& AnalyticsEventSelf(ScriptingObjectPtr self) { return ScriptingObjectGetSelfRecordOrThrow<UserCustomEvent>(self); }
    VeltoAnalytics& AnalyticsHandlerSelf(ScriptingObjectPtr self) { return ScriptingObjectGetSelfRecordOrThrow<VeltoAnalytics>(self); }

    // ---- CustomEventData ----

    void* AnalyticsEventCreate(ScriptingObjectPtr, ScriptingStringPtr name)
    {
        // The new event belongs to the managed object that receives the pointer, and lives until
        // AnalyticsEventDestroy is called with it.
        return VELTO_NEW(UserCustomEvent, kMemDefault, ScriptingStringToCoreString(name));
    }

    // It takes the raw pointer instead of the managed object, so it raises nothing, and null is
    // accepted. The memory label must be the one AnalyticsEventCreate allocated with.
    void AnalyticsEventDestroy(void* pointer)
    {
        if (pointer != nullptr)
            VELTO_DELETE(static_cast<UserCustomEvent*>(pointer), kMemDefault);
    }

    // T selects the AddParameter overload, so the value keeps its managed width and sign. The self
    // check comes before the key check: a null self raises even when the key is null too.
    template<class T>
    bool AnalyticsEventAdd(ScriptingObjectPtr self, ScriptingStringPtr key, T value)
    {
        UserCustomEvent& event = AnalyticsEventSelf(self);
        if (key == nullptr)
            return false;
        // The converted key is a temporary that lives until the end of this expression, so its
        // c_str stays valid while AddParameter runs.
        return event.AddParameter(ScriptingStringToCoreString(key).c_str(), value);
    }

    // Strings cannot go through the template above, which would hand the managed string on
    // unconverted. The order of checks is the same. Only the key is tested for null here; the
    // value goes straight to the conversion.
    bool AnalyticsEventAddString(ScriptingObjectPtr self, ScriptingStringPtr key, ScriptingStringPtr value)
    {
        UserCustomEvent& event = AnalyticsEventSelf(self);
        if (key == nullptr)
            return false;
        return event.AddParameter(ScriptingStringToCoreString(key).c_str(), ScriptingStringToCoreString(value));
    }

    // Each managed call needs the address of one concrete function, so these wrappers fix the
    // value type and let the template deduce T from it.
    bool AnalyticsEventAddInt32(ScriptingObjectPtr self, ScriptingStringPtr key, int32_t value) { return AnalyticsEventAdd(self, key, value); }
    bool AnalyticsEventAddUInt32(ScriptingObjectPtr self, ScriptingStringPtr key, uint32_t value) { return AnalyticsEventAdd(self, key, value); }
    bool AnalyticsEventAddInt64(ScriptingObjectPtr self, ScriptingStringPtr key, int64_t value) { return AnalyticsEventAdd(self, key, value); }
    bool AnalyticsEventAddUInt64(ScriptingObjectPtr self, ScriptingStringPtr key, uint64_t value) { return AnalyticsEventAdd(self, key, value); }
    bool AnalyticsEventAddBool(ScriptingObjectPtr self, ScriptingStringPtr key, bool value) { return AnalyticsEventAdd(self, key, value); }
    bool AnalyticsEventAddDouble(ScriptingObjectPtr self, ScriptingStringPtr key, double value) { return AnalyticsEventAdd(self, key, value); }

    // ---- VeltoAnalyticsHandler ----

    void* AnalyticsHandlerCreate(ScriptingObjectPtr) { return VeltoEngine::Analytics::GetVeltoAnalyticsInstance(); }

    // The service is shared, so this gives back one reference instead of deleting it. It pairs
    // with the reference handed out by AnalyticsHandlerCreate, so each created handler should get
    // here once.
    void AnalyticsHandlerDestroy(void* pointer)
    {
        if (pointer != nullptr)
            static_cast<VeltoAnalytics*>(pointer)->Release();
    }

    int32_t AnalyticsHandlerTransaction(ScriptingObjectPtr self, ScriptingStringPtr productId, double amount, ScriptingStringPtr currency,
                                        ScriptingStringPtr receiptData, ScriptingStringPtr signature, bool fromPurchasingService)
    {
        VeltoAnalytics& analytics = AnalyticsHandlerSelf(self);
        // The native order differs from the managed one: currency moves ahead of the receipt and
        // the amount goes last. The four texts have the same type, so swapping two of them would
        // still compile.
        return analytics.Transaction(ScriptingStringToCoreString(productId), ScriptingStringToCoreString(currency),
                                     ScriptingStringToCoreString(receiptData), ScriptingStringToCoreString(signature), fromPurchasingService, amount);
    }

    int32_t AnalyticsHandlerSendCustomEventName(ScriptingObjectPtr self, ScriptingStringPtr name)
    {
        VeltoAnalytics& analytics = AnalyticsHandlerSelf(self);
        // The service's integer result goes back to managed code unchanged, as it does for the
        // other two sending calls.
        return analytics.SendCustomEventName(ScriptingStringToCoreString(name));
    }

    int32_t AnalyticsHandlerSendCustomEvent(ScriptingObjectPtr self, ScriptingObjectPtr eventData)
    {
        VeltoAnalytics& analytics = AnalyticsHandlerSelf(self);
        // Unlike the handler, the event may be null: it is read without throwing, and a null
        // pointer is passed on. SendCustomEvent therefore decides what a missing event means and
        // which result it gives.
        const auto* event = eventData != nullptr ? static_cast<const UserCustomEvent*>(ScriptingObjectGetNativeRecord(eventData)) : nullptr;
        return analytics.SendCustomEvent(event);
    }

    // ---- RemoteConfigSettings ----

    void RemoteConfigSettingsDestroy(void* pointer)
    {
        // The settings store is freed under kMemCloudService, not the kMemDefault of the events
        // above. The label has to match the store's allocation.
        if (pointer != nullptr)
            VELTO_DELETE(static_cast<RemoteSettingsStore*>(pointer), kMemCloudService);
    }

    // This static object hands over the registration function during static initialisation, so no
    // other code here has to call it. The function is declared in the header, which lets it be
    // named before its definition below.
    const InternalCallRegistration s_AnalyticsCalls(&RegisterAnalyticsInternalCalls);
}

// Each name has the form Namespace.Class::Method and is matched as text, so renaming a managed
// method means changing its string here too. A function's parameters must correspond to the
// managed declaration, with the managed object first for instance methods.
void RegisterAnalyticsInternalCalls()
{
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::Internal_Create", &AnalyticsEventCreate);
    // The destroy functions take only the native pointer, while the other calls registered for
    // these two analytics classes receive the managed object first.
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::Internal_Destroy", &AnalyticsEventDestroy);
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::AddString", &AnalyticsEventAddString);
    // The value type is part of each method's name, so every Add method has a name of its own and
    // lookup by name is enough to tell them apart.
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::AddInt32", &AnalyticsEventAddInt32);
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::AddUInt32", &AnalyticsEventAddUInt32);
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::AddInt64", &AnalyticsEventAddInt64);
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::AddUInt64", &AnalyticsEventAddUInt64);
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::AddBool", &AnalyticsEventAddBool);
    RegisterInternalCallFunction("VeltoEngine.Analytics.CustomEventData::AddDouble", &AnalyticsEventAddDouble);
    RegisterInternalCallFunction("VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Create", &AnalyticsHandlerCreate);
    RegisterInternalCallFunction("VeltoEngine.Analytics.VeltoAnalyticsHandler::Internal_Destroy", &AnalyticsHandlerDestroy);
    RegisterInternalCallFunction("VeltoEngine.Analytics.VeltoAnalyticsHandler::Transaction", &AnalyticsHandlerTransaction);
    RegisterInternalCallFunction("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName", &AnalyticsHandlerSendCustomEventName);
    RegisterInternalCallFunction("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent", &AnalyticsHandlerSendCustomEvent);
    RegisterInternalCallFunction("VeltoEngine.RemoteConfigSettings::Internal_Destroy", &RemoteConfigSettingsDestroy);
}
