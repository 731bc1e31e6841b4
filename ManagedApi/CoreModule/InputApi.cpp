/*
 * Forwards managed input, layer mask and iOS notification calls to engine functions named by
 * signature strings, and registers them as managed methods. A query sends its arguments through a
 * static slot and returns the engine's answer; vectors and touches come back through a pointer to
 * a local. A LocalNotification holds an engine record: construction creates it, the setters and
 * Schedule pass the managed object on, and finalization has the record destroyed on the main
 * thread. DeclareInputClasses has to run before a fire date is set, because it also fills in the
 * reference date that the conversion subtracts.
 */
#include "ManagedApi/CoreModule/InputApi.h"

#include <ctime>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

// The engine's own records behind the calls (the layouts of Vector2, Vector3 and Touch): the calls
// are made with the engine functions' exact types.
struct Vector2f;
struct Vector3f;
// Global and incomplete, so only pointers to it can be used here. ::Touch is a different type from
// VeltoEngine::Touch, which is why the calls below cast between the two.
struct Touch;

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // These engine functions take the address of the string reference, not the reference
        // itself. The address is that of this function's own parameter, so it is valid only until
        // the call returns.
        bool StringQuery(InternalCallSlot& slot, managed::String* name) { return CallInternal<bool(managed::String* const*)>(slot, &name); }
        float AxisQuery(InternalCallSlot& slot, managed::String* name) { return CallInternal<float(managed::String* const*)>(slot, &name); }
        bool IntQuery(InternalCallSlot& slot, int32_t value) { return CallInternal<bool(int32_t)>(slot, value); }

        constexpr int64_t kTicksPerSecond = 10000000;
        // 1970-01-01 00:00:00 UTC in ticks since 0001-01-01. It is taken off before dividing so
        // that localtime_r gets Unix seconds; the 2001 reference date lies 978307200 seconds after
        // it.
        constexpr int64_t kUnixEpochTicks = 621355968000000000;
        constexpr uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFull;
        // 2001-01-01 00:00:00 UTC, the platform's reference date.
        int64_t s_ReferenceTicks = 0;

        // Turns a packed System.DateTime into UTC ticks. A date marked as UTC comes back with only
        // its kind bits removed; otherwise the zone offset is subtracted. With an offset of two
        // hours east, tm_gmtoff is 7200, so 72000000000 ticks come off and 12:00 becomes 10:00.
        int64_t ToUniversalTicks(uint64_t dateTimeData)
        {
            // The low 62 bits are the ticks and the top two the kind. Without the mask, a UTC date
            // would carry an extra 2^62 into the arithmetic.
            const int64_t ticks = int64_t(dateTimeData & kTicksMask);
            // The unsigned shift leaves a kind of 0 to 3: 0 is unspecified, 1 is UTC, and 2 and 3
            // are local. Only 1 skips the offset.
            if ((dateTimeData >> 62) == 1)
                return ticks;
            // A local (or unspecified) date: less the current time zone's offset at that moment.
            const std::time_t seconds = std::time_t((ticks - kUnixEpochTicks) / kTicksPerSecond);
            // localtime_r writes into this local instead of the shared buffer that localtime uses,
            // so calls on other threads cannot overwrite the offset before it is read.
            std::tm local{};
            localtime_r(&seconds, &local);
            return ticks - int64_t(local.tm_gmtoff) * kTicksPerSecond;
        }

        // Shared by the constructor and NotificationHelper.CreateLocal, so both reach the engine
        // through one slot.
        void* CreateLocal()
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationHelper::CreateLocal()"};
            return CallInternal<void*()>(slot);
        }

        // Finalizers run on the finalizer thread; the records are freed on the main thread.
        void LocalNotificationFinalize(iOS::LocalNotification* self)
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)"};
            // The argument is the engine record's pointer, not the managed object that is being
            // finalized.
            managed::CallInternalOnMainThread(slot, self->notificationWrapper);
        }
        void RemoteNotificationFinalize(iOS::RemoteNotification* self)
        {
            // Remote records have a destroy call of their own; the two finalizers must not be
            // exchanged, although both classes keep their record in a field of the same name.
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)"};
            managed::CallInternalOnMainThread(slot, self->notificationWrapper);
        }
        // Gives each object its own engine record, which LocalNotificationFinalize later hands to
        // DestroyLocal. Running it twice on one object would overwrite the pointer to the first
        // record.
        void LocalNotificationConstruct(iOS::LocalNotification* self) { self->notificationWrapper = CreateLocal(); }
        void* HelperCreateLocal() { return CreateLocal(); }
        // Uses the plain call, not the main-thread one of the finalizers. It sees only the pointer
        // and clears no notificationWrapper, so a record held by a LocalNotification should be
        // left to that object's finalizer.
        void HelperDestroyLocal(void* pointer)
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationHelper::DestroyLocal(System.IntPtr)"};
            CallInternal<void(void*)>(slot, pointer);
        }
        void HelperDestroyRemote(void* pointer)
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationHelper::DestroyRemote(System.IntPtr)"};
            CallInternal<void(void*)>(slot, pointer);
        }
    }

    // The slot names the engine function with its managed parameter types, here GetKeyInt rather
    // than GetKey. The C++ type given to CallInternal has to agree with that function, since the
    // name is only a string to the compiler.
    bool Input_GetKey(int32_t key)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetKeyInt(System.Int32)"};
        return IntQuery(slot, key);
    }
    bool Input_GetKeyDown(int32_t key)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetKeyDownInt(System.Int32)"};
        return IntQuery(slot, key);
    }
    bool Input_GetKeyUp(int32_t key)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetKeyUpInt(System.Int32)"};
        return IntQuery(slot, key);
    }
    float Input_GetAxis(managed::String* axisName)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetAxis(System.String)"};
        return AxisQuery(slot, axisName);
    }
    float Input_GetAxisRaw(managed::String* axisName)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetAxisRaw(System.String)"};
        return AxisQuery(slot, axisName);
    }
    bool Input_GetButton(managed::String* buttonName)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetButton(System.String)"};
        return StringQuery(slot, buttonName);
    }
    bool Input_GetButtonDown(managed::String* buttonName)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetButtonDown(System.String)"};
        return StringQuery(slot, buttonName);
    }
    bool Input_GetButtonUp(managed::String* buttonName)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetButtonUp(System.String)"};
        return StringQuery(slot, buttonName);
    }
    bool Input_GetMouseButton(int32_t button)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetMouseButton(System.Int32)"};
        return IntQuery(slot, button);
    }
    bool Input_GetMouseButtonDown(int32_t button)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetMouseButtonDown(System.Int32)"};
        return IntQuery(slot, button);
    }
    bool Input_GetMouseButtonUp(int32_t button)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::GetMouseButtonUp(System.Int32)"};
        return IntQuery(slot, button);
    }
    // The engine writes the vector through the pointer instead of returning it. The cast relies on
    // Vector3 and the engine's record having the same layout, and the zeros are what the caller
    // gets if nothing is written.
    Vector3 Input_get_mousePosition()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::INTERNAL_get_mousePosition(VeltoEngine.Vector3&)"};
        Vector3 value{0, 0, 0};
        CallInternal<void(::Vector3f*)>(slot, reinterpret_cast<::Vector3f*>(&value));
        return value;
    }
    Vector2 Input_get_mouseScrollDelta()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::INTERNAL_get_mouseScrollDelta(VeltoEngine.Vector2&)"};
        Vector2 value{0, 0};
        CallInternal<void(::Vector2f*)>(slot, reinterpret_cast<::Vector2f*>(&value));
        return value;
    }
    bool Input_get_mousePresent()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::get_mousePresent()"};
        return CallInternal<bool()>(slot);
    }
    Vector3 Input_get_acceleration()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::INTERNAL_get_acceleration(VeltoEngine.Vector3&)"};
        Vector3 value{0, 0, 0};
        CallInternal<void(::Vector3f*)>(slot, reinterpret_cast<::Vector3f*>(&value));
        return value;
    }
    int32_t Input_get_touchCount()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::get_touchCount()"};
        return CallInternal<int32_t()>(slot);
    }
    // The index goes to the engine unchecked; Input_get_touches stays within 0 to count - 1. The
    // touch starts zeroed and is filled in through the pointer.
    Touch Input_GetTouch(int32_t index)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,VeltoEngine.Touch&)"};
        Touch touch{};
        CallInternal<void(int32_t, ::Touch*)>(slot, index, reinterpret_cast<::Touch*>(&touch));
        return touch;
    }
    // Reads the count once, uses it for both the array size and the loop, then fetches the touches
    // one by one. With a count of 2 it makes two elements and asks for indices 0 and 1.
    managed::Array* Input_get_touches()
    {
        const int32_t count = Input_get_touchCount();
        // A negative count becomes 0 before the conversion to size_t, where -1 would turn into a
        // huge length. The loop then runs zero times.
        managed::Array* touches = managed::ArrayNew(managed::ClassOf<Touch>(), size_t(count < 0 ? 0 : count));
        for (int32_t i = 0; i < count; ++i)
            touches->Elements<Touch>()[i] = Input_GetTouch(i);
        return touches;
    }
    bool Input_get_touchSupported()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::get_touchSupported()"};
        return CallInternal<bool()>(slot);
    }
    int32_t Input_get_deviceOrientation()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::get_deviceOrientation()"};
        return CallInternal<int32_t()>(slot);
    }
    int32_t Input_get_imeCompositionMode()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::get_imeCompositionMode()"};
        return CallInternal<int32_t()>(slot);
    }
    // The signature string names the managed enum while the C++ call passes its int32_t value; the
    // string must keep the enum's name.
    void Input_set_imeCompositionMode(int32_t mode)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::set_imeCompositionMode(VeltoEngine.IMECompositionMode)"};
        CallInternal<void(int32_t)>(slot, mode);
    }
    managed::String* Input_get_compositionString()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::get_compositionString()"};
        return CallInternal<managed::String*()>(slot);
    }
    Vector2 Input_get_compositionCursorPos()
    {
        static InternalCallSlot slot{"VeltoEngine.Input::INTERNAL_get_compositionCursorPos(VeltoEngine.Vector2&)"};
        Vector2 value{0, 0};
        CallInternal<void(::Vector2f*)>(slot, reinterpret_cast<::Vector2f*>(&value));
        return value;
    }
    void Input_set_compositionCursorPos(Vector2 value)
    {
        static InternalCallSlot slot{"VeltoEngine.Input::INTERNAL_set_compositionCursorPos(VeltoEngine.Vector2&)"};
        // Passes the address of the by-value parameter, so the engine can read the position only
        // during this call.
        CallInternal<void(const ::Vector2f*)>(slot, reinterpret_cast<const ::Vector2f*>(&value));
    }

    // Both conversions keep the 32 bits and change only the signedness: a mask with just bit 31
    // set reads as -2147483648, and -1 becomes 0xFFFFFFFF, every layer.
    int32_t LayerMask_op_ImplicitToInt(LayerMask mask) { return int32_t(mask.m_Mask); }
    LayerMask LayerMask_op_ImplicitFromInt(int32_t value) { return LayerMask{uint32_t(value)}; }
    int32_t LayerMask_get_value(LayerMask* self) { return int32_t(self->m_Mask); }
    // The result is a layer index, not a mask: layer 8 corresponds to the mask 1 << 8 = 256.
    // Unlike the Input name queries, this call passes the string reference itself, not its
    // address.
    int32_t LayerMask_NameToLayer(managed::String* layerName)
    {
        static InternalCallSlot slot{"VeltoEngine.LayerMask::NameToLayer(System.String)"};
        return CallInternal<int32_t(managed::String*)>(slot, layerName);
    }

    namespace iOS
    {
        namespace
        {
            // Returns its argument so that the check can stand inside a call's argument list,
            // where it runs before the engine is entered.
            template <class T>
            T* RequireNotification(T* self)
            {
                if (self == nullptr)
                    managed::RaiseNullReference("The notification is null.");
                return self;
            }
        }

        // Does natively what a managed "new" does: allocate, then construct. Without the second
        // step the object would have no engine record to destroy later.
        LocalNotification* LocalNotification_New()
        {
            auto* notification = static_cast<LocalNotification*>(managed::ObjectNew(managed::ClassOf<LocalNotification>()));
            LocalNotificationConstruct(notification);
            return notification;
        }
        // Takes the raw 64 bits of a System.DateTime. For 2001-01-02 00:00:00 UTC the difference
        // from the reference is 864000000000 ticks, so the engine gets 86400.0; dates before the
        // reference give negative seconds.
        void LocalNotification_set_fireDate(LocalNotification* self, uint64_t dateTimeData)
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.LocalNotification::set_fireDateImpl(System.Double)"};
            RequireNotification(self);
            // Subtracts as integers before converting to double. Ticks of about 6.3e17 are above
            // 2^53, where a double can no longer hold every integer, while the difference is much
            // smaller.
            const double seconds = double(ToUniversalTicks(dateTimeData) - s_ReferenceTicks) / 10000000.0;
            CallInternal<void(managed::Object*, double)>(slot, self, seconds);
        }
        // Only the notification is checked for null; the text is passed on as it is.
        void LocalNotification_set_alertBody(LocalNotification* self, managed::String* text)
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.LocalNotification::set_alertBody(System.String)"};
            CallInternal<void(managed::Object*, managed::String*)>(slot, RequireNotification(self), text);
        }
        void LocalNotification_Schedule(LocalNotification* self)
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.LocalNotification::Schedule()"};
            CallInternal<void(managed::Object*)>(slot, RequireNotification(self));
        }
        // Callers choose only the types; the engine function's Boolean argument is fixed to true
        // here.
        void NotificationServices_RegisterForNotifications(int32_t types)
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationServices::Internal_RegisterImpl(VeltoEngine.iOS.NotificationType,System.Boolean)"};
            CallInternal<void(int32_t, bool)>(slot, types, true);
        }
        // Goes through LocalNotification_Schedule, so the static and the instance method end in
        // the same engine call.
        void NotificationServices_ScheduleLocalNotification(LocalNotification* notification)
        {
            LocalNotification_Schedule(RequireNotification(notification));
        }
        void NotificationServices_ClearLocalNotifications()
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationServices::ClearLocalNotifications()"};
            CallInternal<void()>(slot);
        }
        void NotificationServices_CancelAllLocalNotifications()
        {
            static InternalCallSlot slot{"VeltoEngine.iOS.NotificationServices::CancelAllLocalNotifications()"};
            CallInternal<void()>(slot);
        }
    }
}

// Builds the managed classes and then sets s_ReferenceTicks. Until that last step the reference is
// 0, and a fire date would be counted from the year 1 instead of 2001.
void DeclareInputClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");

    auto input = DeclareDerivedClass(image, "VeltoEngine", "Input", systemObject, kClassPublic | kClassSealed);
    input.Method<&Input_GetKey>("GetKey");
    input.Method<&Input_GetKeyDown>("GetKeyDown");
    input.Method<&Input_GetKeyUp>("GetKeyUp");
    input.Method<&Input_GetAxis>("GetAxis");
    input.Method<&Input_GetAxisRaw>("GetAxisRaw");
    input.Method<&Input_GetButton>("GetButton");
    input.Method<&Input_GetButtonDown>("GetButtonDown");
    input.Method<&Input_GetButtonUp>("GetButtonUp");
    input.Method<&Input_GetMouseButton>("GetMouseButton");
    input.Method<&Input_GetMouseButtonDown>("GetMouseButtonDown");
    input.Method<&Input_GetMouseButtonUp>("GetMouseButtonUp");
    input.Method<&Input_get_mousePosition>("get_mousePosition");
    input.Method<&Input_get_mouseScrollDelta>("get_mouseScrollDelta");
    input.Method<&Input_get_mousePresent>("get_mousePresent");
    input.Method<&Input_get_acceleration>("get_acceleration");
    input.Method<&Input_get_touchCount>("get_touchCount");
    input.Method<&Input_GetTouch>("GetTouch");
    // The C++ return type is a plain managed::Array*, so the element type has to be stated. Touch
    // is qualified because the using directive makes it ambiguous with the global ::Touch.
    input.Method<&Input_get_touches>("get_touches").Returns(ArrayOf(ClassOf<VeltoEngine::Touch>()));
    input.Method<&Input_get_touchSupported>("get_touchSupported");
    input.Method<&Input_get_deviceOrientation>("get_deviceOrientation");
    input.Method<&Input_get_imeCompositionMode>("get_imeCompositionMode");
    input.Method<&Input_set_imeCompositionMode>("set_imeCompositionMode");
    input.Method<&Input_get_compositionString>("get_compositionString");
    input.Method<&Input_get_compositionCursorPos>("get_compositionCursorPos");
    input.Method<&Input_set_compositionCursorPos>("set_compositionCursorPos");

    // LayerMask is not declared here: the builder adds members to the class that ClassOf returns,
    // so that class has to exist already.
    ClassBuilder<void> layerMask(ClassOf<LayerMask>());
    // The two operators share a name and differ in their signatures: LayerMask to int here, int to
    // LayerMask in the next registration.
    layerMask.Method<&LayerMask_op_ImplicitToInt>("op_Implicit");
    layerMask.Method<&LayerMask_op_ImplicitFromInt>("op_Implicit");
    layerMask.InstanceMethod<&LayerMask_get_value>("get_value");
    layerMask.Method<&LayerMask_NameToLayer>("NameToLayer");

    Class* dateTime = GetCoreClass("System", "DateTime");
    auto local = DeclareClass<iOS::LocalNotification>(image, "VeltoEngine.iOS", "LocalNotification", systemObject, kClassPublic | kClassSealed);
    local.Field("notificationWrapper", &iOS::LocalNotification::notificationWrapper, kFieldPrivate);
    local.InstanceMethod<&LocalNotificationConstruct>(".ctor");
    local.InstanceMethod<&LocalNotificationFinalize>("Finalize");
    // The C++ parameter is a uint64_t, so the managed type must be set to DateTime explicitly.
    // Index 0 is the first parameter after self.
    local.InstanceMethod<&iOS::LocalNotification_set_fireDate>("set_fireDate").Param(0, dateTime);
    local.InstanceMethod<&iOS::LocalNotification_set_alertBody>("set_alertBody");
    local.InstanceMethod<&iOS::LocalNotification_Schedule>("Schedule");
    // Has a finalizer but no .ctor: CreateLocal makes local records, which DestroyRemote is not
    // meant to receive.
    auto remote = DeclareClass<iOS::RemoteNotification>(image, "VeltoEngine.iOS", "RemoteNotification", systemObject, kClassPublic | kClassSealed);
    remote.Field("notificationWrapper", &iOS::RemoteNotification::notificationWrapper, kFieldPrivate);
    remote.InstanceMethod<&RemoteNotificationFinalize>("Finalize");
    auto helper = DeclareDerivedClass(image, "VeltoEngine.iOS", "NotificationHelper", systemObject, kClassPublic | kClassSealed);
    helper.Method<&HelperCreateLocal>("CreateLocal");
    helper.Method<&HelperDestroyLocal>("DestroyLocal");
    helper.Method<&HelperDestroyRemote>("DestroyRemote");
    auto services = DeclareDerivedClass(image, "VeltoEngine.iOS", "NotificationServices", systemObject, kClassPublic | kClassSealed);
    services.Method<&iOS::NotificationServices_RegisterForNotifications>("RegisterForNotifications");
    services.Method<&iOS::NotificationServices_ScheduleLocalNotification>("ScheduleLocalNotification");
    services.Method<&iOS::NotificationServices_ClearLocalNotifications>("ClearLocalNotifications");
    services.Method<&iOS::NotificationServices_CancelAllLocalNotifications>("CancelAllLocalNotifications");

    // The class initialiser's reference date: 2001-01-01 00:00:00 UTC.
    s_ReferenceTicks = 631139040000000000;
}
