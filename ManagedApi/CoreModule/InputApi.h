#pragma once
// VeltoEngine.Input (keys, axes, buttons, mouse, touches, acceleration, text composition),
// VeltoEngine.LayerMask's conversions and name lookup, and the local and remote notification classes
// of VeltoEngine.iOS.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    bool Input_GetKey(int32_t key);
    bool Input_GetKeyDown(int32_t key);
    bool Input_GetKeyUp(int32_t key);
    float Input_GetAxis(managed::String* axisName);
    float Input_GetAxisRaw(managed::String* axisName);
    bool Input_GetButton(managed::String* buttonName);
    bool Input_GetButtonDown(managed::String* buttonName);
    bool Input_GetButtonUp(managed::String* buttonName);
    bool Input_GetMouseButton(int32_t button);
    bool Input_GetMouseButtonDown(int32_t button);
    bool Input_GetMouseButtonUp(int32_t button);
    Vector3 Input_get_mousePosition();
    Vector2 Input_get_mouseScrollDelta();
    bool Input_get_mousePresent();
    Vector3 Input_get_acceleration();
    int32_t Input_get_touchCount();
    Touch Input_GetTouch(int32_t index);
    // A new array of the current touches (empty, never null, without a finger down).
    managed::Array* Input_get_touches();
    bool Input_get_touchSupported();
    int32_t Input_get_deviceOrientation();
    int32_t Input_get_imeCompositionMode();
    void Input_set_imeCompositionMode(int32_t mode);
    managed::String* Input_get_compositionString();
    Vector2 Input_get_compositionCursorPos();
    void Input_set_compositionCursorPos(Vector2 value);

    int32_t LayerMask_op_ImplicitToInt(LayerMask mask);
    LayerMask LayerMask_op_ImplicitFromInt(int32_t value);
    int32_t LayerMask_get_value(LayerMask* self);
    // The layer of a name in the tag and layer settings; -1 for none.
    int32_t LayerMask_NameToLayer(managed::String* layerName);

    namespace iOS
    {
        class LocalNotification : public managed::Object
        {
        public:
            void* notificationWrapper;
        };
        class RemoteNotification : public managed::Object
        {
        public:
            void* notificationWrapper;
        };
        LocalNotification* LocalNotification_New();
        // Seconds since 2001-01-01 00:00:00 UTC to "set_fireDateImpl"; the date's ticks are 100 ns
        // steps since 0001-01-01, read as local time unless the kind says UTC.
        void LocalNotification_set_fireDate(LocalNotification* self, uint64_t dateTimeData);
        void LocalNotification_set_alertBody(LocalNotification* self, managed::String* text);
        void LocalNotification_Schedule(LocalNotification* self);
        void NotificationServices_RegisterForNotifications(int32_t types);
        void NotificationServices_ScheduleLocalNotification(LocalNotification* notification);
        void NotificationServices_ClearLocalNotifications();
        void NotificationServices_CancelAllLocalNotifications();
    }
}

// Adds these classes and members to "VeltoEngine.CoreModule.dll".
void DeclareInputClasses(managed::Image* image);
