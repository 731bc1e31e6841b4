/*
 * Forwards managed time queries and on-screen keyboard calls to the engine, and registers them
 * together with the Touch value type on a managed image. Each wrapper holds a static
 * InternalCallSlot built from the engine member's full signature and calls through it, so the
 * wrappers keep no time or keyboard state of their own. A keyboard is created along one path, from
 * Open through OpenFull to the constructor, whose engine call fills in the native pointer. The
 * registration function at the end binds these functions to their managed names, and it needs the
 * Time class to be in the image already.
 */
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    namespace
    {
        using managed::CallInternal;
        using managed::InternalCallSlot;

        // Takes the caller's slot by reference because a static slot in here would be shared by
        // all the Time getters, while each property needs its own engine function.
        float TimeValue(InternalCallSlot& slot) { return CallInternal<float()>(slot); }

        // Makes the same engine call as TouchScreenKeyboard_Destroy by another route: this one is
        // handed to the main thread, while Destroy calls on whatever thread it is run from. Keep
        // the two apart, since a finaliser does not choose its thread.
        void TouchScreenKeyboardFinalize(TouchScreenKeyboard* self)
        {
            // The engine's keyboard belongs to the main thread: the finaliser's release waits for it.
            static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::Destroy()"};
            managed::CallInternalOnMainThread(slot, static_cast<managed::Object*>(self));
        }

        // Gives the raw platform number that TouchScreenKeyboard_IsSupportedOn tests against its
        // bit mask.
        int32_t ApplicationPlatform()
        {
            static InternalCallSlot slot{"VeltoEngine.Application::get_platform()"};
            return CallInternal<int32_t()>(slot);
        }
    }

    float Time_get_time()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_time()"};
        return TimeValue(slot);
    }
    float Time_get_timeSinceLevelLoad()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_timeSinceLevelLoad()"};
        return TimeValue(slot);
    }
    float Time_get_deltaTime()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_deltaTime()"};
        return TimeValue(slot);
    }
    float Time_get_unscaledTime()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_unscaledTime()"};
        return TimeValue(slot);
    }
    float Time_get_unscaledDeltaTime()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_unscaledDeltaTime()"};
        return TimeValue(slot);
    }
    float Time_get_fixedDeltaTime()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_fixedDeltaTime()"};
        return TimeValue(slot);
    }
    float Time_get_timeScale()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_timeScale()"};
        return TimeValue(slot);
    }
    void Time_set_timeScale(float value)
    {
        // The parameter list is part of the name and uses managed type names, so System.Single
        // here has to agree with the C++ float in the call below. Change both together. The value
        // goes to the engine unclamped.
        static InternalCallSlot slot{"VeltoEngine.Time::set_timeScale(System.Single)"};
        CallInternal<void(float)>(slot, value);
    }
    float Time_get_realtimeSinceStartup()
    {
        static InternalCallSlot slot{"VeltoEngine.Time::get_realtimeSinceStartup()"};
        return TimeValue(slot);
    }

    bool TouchScreenKeyboard_IsSupportedOn(int32_t platform)
    {
        // One bit for each supported platform number. The ull suffix matters: bit 32 does not fit
        // in a 32-bit integer, and shifting a plain 1 that far would be undefined.
        constexpr uint64_t kKeyboardPlatforms = (1ull << 8) | (1ull << 11) | (1ull << 23) | (1ull << 31) | (1ull << 32);
        // The range test has to come before the shift, because shifting by a negative count or by
        // 64 or more is undefined. The bound 33 is one past the highest bit set. Platform 11 moves
        // bit 11 down to bit 0 and gives true, 12 finds a clear bit and gives false, and -1 and 33
        // are turned away before the shift.
        return platform >= 0 && platform < 33 && ((kKeyboardPlatforms >> platform) & 1u) != 0;
    }
    // Asks the engine for the platform on every call; nothing is cached.
    bool TouchScreenKeyboard_get_isSupported() { return TouchScreenKeyboard_IsSupportedOn(ApplicationPlatform()); }

    // Runs on an object that is already allocated. The numbers and flags travel in one argument
    // block, the two strings beside it.
    void TouchScreenKeyboard_ctor(TouchScreenKeyboard* self, managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                  bool secure, bool alert, managed::String* placeholder, int32_t characterLimit)
    {
        static InternalCallSlot slot{
            "VeltoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(VeltoEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)"};
        // The initialisers follow the field order of the struct, so reordering its fields would
        // silently swap flags. Each bool widens to a whole word, 1 or 0. The uint32_t casts are
        // required because braces reject a narrowing int32_t, and they keep the bits: a limit of
        // -1 becomes 0xFFFFFFFF.
        TouchScreenKeyboard_InternalConstructorHelperArguments arguments{uint32_t(keyboardType), autocorrection ? 1u : 0u, multiline ? 1u : 0u,
                                                                         secure ? 1u : 0u,       alert ? 1u : 0u,          uint32_t(characterLimit)};
        // The strings are passed as the addresses of the local references, not as the references
        // themselves. Those addresses and that of the argument block are good only until this
        // function returns.
        CallInternal<void(managed::Object*, const void*, managed::String* const*, managed::String* const*)>(slot, self, &arguments, &text,
                                                                                                          &placeholder);
    }
    // ObjectNew only makes the object; the explicit constructor call is what creates the engine's
    // keyboard. Without it nativeKeyboard would stay zero.
    TouchScreenKeyboard* TouchScreenKeyboard_OpenFull(managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                                                      bool alert, managed::String* placeholder, int32_t characterLimit)
    {
        auto* keyboard = static_cast<TouchScreenKeyboard*>(managed::ObjectNew(managed::ClassOf<TouchScreenKeyboard>()));
        TouchScreenKeyboard_ctor(keyboard, text, keyboardType, autocorrection, multiline, secure, alert, placeholder, characterLimit);
        return keyboard;
    }
    // The short form fills in the rest: no alert, an empty string object rather than null as
    // placeholder, and a character limit of 0.
    TouchScreenKeyboard* TouchScreenKeyboard_Open(managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure)
    {
        return TouchScreenKeyboard_OpenFull(text, keyboardType, autocorrection, multiline, secure, false, managed::StringEmpty(), 0);
    }
    // Releases the engine's keyboard at once on the calling thread. It is registered as private,
    // so managed callers outside the class do not normally reach it.
    void TouchScreenKeyboard_Destroy(TouchScreenKeyboard* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::Destroy()"};
        CallInternal<void(managed::Object*)>(slot, self);
    }
    managed::String* TouchScreenKeyboard_get_text(TouchScreenKeyboard* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::get_text()"};
        return CallInternal<managed::String*(managed::Object*)>(slot, self);
    }
    // Passes the address of the string reference, as the constructor does, whereas get_text
    // receives a plain string pointer back.
    void TouchScreenKeyboard_set_text(TouchScreenKeyboard* self, managed::String* value)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::set_text(System.String)"};
        CallInternal<void(managed::Object*, managed::String* const*)>(slot, self, &value);
    }
    // Takes no keyboard: the setting is static, so it is not tied to one TouchScreenKeyboard
    // object.
    void TouchScreenKeyboard_set_hideInput(bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)"};
        CallInternal<void(bool)>(slot, value);
    }
    bool TouchScreenKeyboard_get_active(TouchScreenKeyboard* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::get_active()"};
        return CallInternal<bool(managed::Object*)>(slot, self);
    }
    void TouchScreenKeyboard_set_active(TouchScreenKeyboard* self, bool value)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::set_active(System.Boolean)"};
        CallInternal<void(managed::Object*, bool)>(slot, self, value);
    }
    int32_t TouchScreenKeyboard_get_status(TouchScreenKeyboard* self)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::get_status()"};
        return CallInternal<int32_t(managed::Object*)>(slot, self);
    }
    void TouchScreenKeyboard_set_characterLimit(TouchScreenKeyboard* self, int32_t value)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)"};
        CallInternal<void(managed::Object*, int32_t)>(slot, self, value);
    }
    bool TouchScreenKeyboard_get_canGetSelection()
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::get_canGetSelection()"};
        return CallInternal<bool()>(slot);
    }
    bool TouchScreenKeyboard_get_canSetSelection()
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::get_canSetSelection()"};
        return CallInternal<bool()>(slot);
    }
    // The object is left unnamed because the engine call takes none, so the answer does not depend
    // on which keyboard is asked. The engine writes through the two pointers; starting from {0, 0}
    // means a call that writes nothing yields an empty range at 0.
    RangeInt TouchScreenKeyboard_get_selection(TouchScreenKeyboard*)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::GetSelectionInternal(System.Int32&,System.Int32&)"};
        RangeInt range{0, 0};
        CallInternal<void(int32_t*, int32_t*)>(slot, &range.start, &range.length);
        return range;
    }
    // Ignores the object as the getter does, and sends start and length, not start and end.
    // Selecting characters 2 to 4 is {2, 3}. Neither number is checked here.
    void TouchScreenKeyboard_set_selection(TouchScreenKeyboard*, RangeInt value)
    {
        static InternalCallSlot slot{"VeltoEngine.TouchScreenKeyboard::SetSelectionInternal(System.Int32,System.Int32)"};
        CallInternal<void(int32_t, int32_t)>(slot, value.start, value.length);
    }
}

void DeclareTimeTouchKeyboardClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* int32 = GetCoreClass("System", "Int32");
    Class* uint32 = GetCoreClass("System", "UInt32");

    // Looks the class up instead of declaring it, so it must exist before this runs. The builder
    // is typed void because Time has no C++ instance type; its members are all static.
    ClassBuilder<void> time(ClassFromName(image, "VeltoEngine", "Time"));
    time.Method<&Time_get_time>("get_time");
    time.Method<&Time_get_timeSinceLevelLoad>("get_timeSinceLevelLoad");
    time.Method<&Time_get_deltaTime>("get_deltaTime");
    time.Method<&Time_get_unscaledTime>("get_unscaledTime");
    time.Method<&Time_get_unscaledDeltaTime>("get_unscaledDeltaTime");
    time.Method<&Time_get_fixedDeltaTime>("get_fixedDeltaTime");
    time.Method<&Time_get_timeScale>("get_timeScale");
    time.Method<&Time_set_timeScale>("set_timeScale");
    time.Method<&Time_get_realtimeSinceStartup>("get_realtimeSinceStartup");

    // The eight named members take 11 of the 17 words. The last six, m_Rest, get no managed field,
    // but they must stay in the struct so that its size matches what the engine copies.
    auto touch = DeclareValueType<Touch>(image, "VeltoEngine", "Touch");
    touch.FieldOf("m_FingerId", &Touch::m_FingerId, TypeRef{int32}, kFieldPrivate);
    touch.Field("m_Position", &Touch::m_Position, kFieldPrivate);
    touch.Field("m_RawPosition", &Touch::m_RawPosition, kFieldPrivate);
    touch.Field("m_PositionDelta", &Touch::m_PositionDelta, kFieldPrivate);
    touch.FieldOf("m_TimeDelta", &Touch::m_TimeDelta, TypeRef{GetCoreClass("System", "Single")}, kFieldPrivate);
    touch.FieldOf("m_TapCount", &Touch::m_TapCount, TypeRef{int32}, kFieldPrivate);
    touch.FieldOf("m_Phase", &Touch::m_Phase, TypeRef{int32}, kFieldPrivate);
    touch.FieldOf("m_Type", &Touch::m_Type, TypeRef{int32}, kFieldPrivate);
    touch.InstanceMethod<&Touch_get_touchId>("get_touchId");
    touch.InstanceMethod<&Touch_get_position>("get_position");
    touch.InstanceMethod<&Touch_get_positionDelta>("get_positionDelta");
    touch.InstanceMethod<&Touch_get_phase>("get_phase");
    touch.InstanceMethod<&Touch_get_type>("get_type");

    using Arguments = TouchScreenKeyboard_InternalConstructorHelperArguments;
    // The flags are declared as UInt32, not Boolean, to match the whole words that the constructor
    // fills in.
    auto arguments = DeclareValueType<Arguments>(image, "VeltoEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments");
    arguments.FieldOf("keyboardType", &Arguments::keyboardType, TypeRef{uint32});
    arguments.FieldOf("autocorrection", &Arguments::autocorrection, TypeRef{uint32});
    arguments.FieldOf("multiline", &Arguments::multiline, TypeRef{uint32});
    arguments.FieldOf("secure", &Arguments::secure, TypeRef{uint32});
    arguments.FieldOf("alert", &Arguments::alert, TypeRef{uint32});
    arguments.FieldOf("characterLimit", &Arguments::characterLimit, TypeRef{uint32});

    auto keyboard = DeclareClass<TouchScreenKeyboard>(image, "VeltoEngine", "TouchScreenKeyboard", nullptr, kClassPublic | kClassSealed);
    keyboard.Field("nativeKeyboard", &TouchScreenKeyboard::nativeKeyboard, kFieldPrivate);
    keyboard.InstanceMethod<&TouchScreenKeyboard_ctor>(".ctor");
    // Virtual, so that it overrides the Finalize of System.Object, which is the method the
    // collector runs.
    keyboard.InstanceMethod<&TouchScreenKeyboardFinalize>("Finalize", kMethodPrivate | kMethodVirtual);
    keyboard.Method<&TouchScreenKeyboard_get_isSupported>("get_isSupported");
    // Both functions become overloads of Open, told apart by their five and eight parameters.
    keyboard.Method<&TouchScreenKeyboard_Open>("Open");
    keyboard.Method<&TouchScreenKeyboard_OpenFull>("Open");
    keyboard.InstanceMethod<&TouchScreenKeyboard_Destroy>("Destroy", kMethodPrivate);
    keyboard.InstanceMethod<&TouchScreenKeyboard_get_text>("get_text");
    keyboard.InstanceMethod<&TouchScreenKeyboard_set_text>("set_text");
    keyboard.Method<&TouchScreenKeyboard_set_hideInput>("set_hideInput");
    keyboard.InstanceMethod<&TouchScreenKeyboard_get_active>("get_active");
    keyboard.InstanceMethod<&TouchScreenKeyboard_set_active>("set_active");
    keyboard.InstanceMethod<&TouchScreenKeyboard_get_status>("get_status");
    keyboard.InstanceMethod<&TouchScreenKeyboard_set_characterLimit>("set_characterLimit");
    keyboard.Method<&TouchScreenKeyboard_get_canGetSelection>("get_canGetSelection");
    keyboard.Method<&TouchScreenKeyboard_get_canSetSelection>("get_canSetSelection");
    // Bound as instance methods although the C++ side ignores the object, so managed code still
    // reads the selection from a keyboard.
    keyboard.InstanceMethod<&TouchScreenKeyboard_get_selection>("get_selection");
    keyboard.InstanceMethod<&TouchScreenKeyboard_set_selection>("set_selection");
}
