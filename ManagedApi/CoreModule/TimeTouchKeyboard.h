#pragma once
// VeltoEngine.Time (a static facade over the engine's time manager), VeltoEngine.Touch (one touch
// as the engine copies it) and VeltoEngine.TouchScreenKeyboard (the system's on-screen keyboard,
// owned through its first field and destroyed once by Destroy or its finaliser).
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace VeltoEngine
{
    float Time_get_time();
    float Time_get_timeSinceLevelLoad();
    float Time_get_deltaTime();
    float Time_get_unscaledTime();
    float Time_get_unscaledDeltaTime();
    float Time_get_fixedDeltaTime();
    float Time_get_timeScale();
    // The engine accepts 0 to 100 and logs an error for anything else, leaving the scale alone.
    void Time_set_timeScale(float value);
    float Time_get_realtimeSinceStartup();

    // Seventeen words as the engine copies them; the accessors read words 0, 1-2, 5-6, 9 and 10.
    struct Touch
    {
        int32_t m_FingerId;
        Vector2 m_Position;
        Vector2 m_RawPosition;
        Vector2 m_PositionDelta;
        float m_TimeDelta;
        int32_t m_TapCount;
        int32_t m_Phase;
        int32_t m_Type;
        float m_Rest[6];
    };
    static_assert(sizeof(Touch) == 68, "a touch is 17 words");
    inline int32_t Touch_get_touchId(Touch* self) { return self->m_FingerId; }
    inline Vector2 Touch_get_position(Touch* self) { return self->m_Position; }
    inline Vector2 Touch_get_positionDelta(Touch* self) { return self->m_PositionDelta; }
    inline int32_t Touch_get_phase(Touch* self) { return self->m_Phase; }
    inline int32_t Touch_get_type(Touch* self) { return self->m_Type; }

    // The argument block of the engine's keyboard constructor: six words.
    struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        uint32_t keyboardType;
        uint32_t autocorrection;
        uint32_t multiline;
        uint32_t secure;
        uint32_t alert;
        uint32_t characterLimit;
    };

    class TouchScreenKeyboard : public managed::Object
    {
    public:
        void* nativeKeyboard;  // the engine's keyboard; zero until the engine's constructor sets it
    };

    // Platforms 8, 11, 23, 31 and 32 have an on-screen keyboard.
    bool TouchScreenKeyboard_IsSupportedOn(int32_t platform);
    bool TouchScreenKeyboard_get_isSupported();
    TouchScreenKeyboard* TouchScreenKeyboard_Open(managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure);
    TouchScreenKeyboard* TouchScreenKeyboard_OpenFull(managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                                                      bool alert, managed::String* placeholder, int32_t characterLimit);
    void TouchScreenKeyboard_ctor(TouchScreenKeyboard* self, managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                  bool secure, bool alert, managed::String* placeholder, int32_t characterLimit);
    void TouchScreenKeyboard_Destroy(TouchScreenKeyboard* self);
    managed::String* TouchScreenKeyboard_get_text(TouchScreenKeyboard* self);
    void TouchScreenKeyboard_set_text(TouchScreenKeyboard* self, managed::String* value);
    void TouchScreenKeyboard_set_hideInput(bool value);
    bool TouchScreenKeyboard_get_active(TouchScreenKeyboard* self);
    void TouchScreenKeyboard_set_active(TouchScreenKeyboard* self, bool value);
    int32_t TouchScreenKeyboard_get_status(TouchScreenKeyboard* self);
    void TouchScreenKeyboard_set_characterLimit(TouchScreenKeyboard* self, int32_t value);
    bool TouchScreenKeyboard_get_canGetSelection();
    bool TouchScreenKeyboard_get_canSetSelection();
    RangeInt TouchScreenKeyboard_get_selection(TouchScreenKeyboard* self);
    void TouchScreenKeyboard_set_selection(TouchScreenKeyboard* self, RangeInt value);
}

void DeclareTimeTouchKeyboardClasses(managed::Image* image);
