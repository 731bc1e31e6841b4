#pragma once
// The standard assets' virtual input layer, in "Assembly-CSharp.dll" (global namespace): scene
// scripts read named axes and buttons through the static VirtualInputManager without knowing where
// the values come from. Two backends stand behind it, one active at a time: the touch backend,
// whose values the on-screen controls write into registered VirtualAxis and VirtualButton objects,
// and the hardware backend (active at start), which reads the engine's Input and refuses writes.
// Registrations live in the backend that was active when they were made.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace StandardAssets
{
    // The fixed texts of the layer: the duplicate-registration messages are prefix + name + suffix.
    inline constexpr const char* kDuplicateAxisPrefix = "A virtual axis named \"";
    inline constexpr const char* kDuplicateAxisSuffix = "\" is already registered; the first one stays.";
    inline constexpr const char* kDuplicateButtonPrefix = "A virtual button named \"";
    inline constexpr const char* kDuplicateButtonSuffix = "\" is already registered; the first one stays.";
    inline constexpr const char* kHardwareWriteMessage = "Virtual input values cannot be written while hardware input is active.";
    // The default axis names of the on-screen controls (the engine's own configured axis names).
    inline constexpr const char* kHorizontalAxisName = "Horizontal";
    inline constexpr const char* kVerticalAxisName = "Vertical";
}

// VirtualAxis: a named value the touch controls write; no clamping, no smoothing.
class VirtualAxis : public managed::Object
{
public:
    managed::String* name;
    float value;
};
VirtualAxis* VirtualAxis_New(managed::String* name);
void VirtualAxis_SetValue(VirtualAxis* self, float value);
float VirtualAxis_GetValue(VirtualAxis* self);
void VirtualAxis_Unregister(VirtualAxis* self);

// VirtualButton: held state and the frames of the last press and release (-5 at first, a frame the
// "one frame later" reads never match).
class VirtualButton : public managed::Object
{
public:
    managed::String* name;
    int32_t pressFrame;
    int32_t releaseFrame;
    bool isDown;
};
VirtualButton* VirtualButton_New(managed::String* name);
void VirtualButton_Press(VirtualButton* self);
void VirtualButton_Release(VirtualButton* self);
bool VirtualButton_GetButton(VirtualButton* self);
bool VirtualButton_GetButtonDown(VirtualButton* self);
bool VirtualButton_GetButtonUp(VirtualButton* self);
void VirtualButton_Unregister(VirtualButton* self);

// The backends' shared state: the virtual mouse and the name-keyed maps (ordinal keys).
class InputBackend : public managed::Object
{
public:
    VeltoEngine::Vector3 virtualMouse;
    managed::KeyedStoreObject* axes;     // Dictionary<string, VirtualAxis>
    managed::KeyedStoreObject* buttons;  // Dictionary<string, VirtualButton>
};
class TouchInputBackend : public InputBackend
{
};
class HardwareInputBackend : public InputBackend
{
};

enum class InputMethod : int32_t
{
    HardwareInput = 0,
    TouchInput = 1,
};

// VirtualInputManager: each operation acts on the active backend (created on first use).
void VirtualInputManager_SwitchInputMethod(InputMethod method);
bool VirtualInputManager_HasAxis(managed::String* name);
bool VirtualInputManager_HasButton(managed::String* name);
void VirtualInputManager_RegisterAxis(VirtualAxis* axis);
void VirtualInputManager_RegisterButton(VirtualButton* button);
void VirtualInputManager_UnregisterAxis(managed::String* name);
void VirtualInputManager_UnregisterButton(managed::String* name);
VirtualAxis* VirtualInputManager_FindAxis(managed::String* name);
float VirtualInputManager_GetAxis(managed::String* name);
float VirtualInputManager_GetAxisRaw(managed::String* name);
bool VirtualInputManager_GetButton(managed::String* name);
bool VirtualInputManager_GetButtonDown(managed::String* name);
bool VirtualInputManager_GetButtonUp(managed::String* name);
void VirtualInputManager_PressButton(managed::String* name);
void VirtualInputManager_ReleaseButton(managed::String* name);
void VirtualInputManager_SetAxisMax(managed::String* name);
void VirtualInputManager_SetAxisMin(managed::String* name);
void VirtualInputManager_SetAxisCentre(managed::String* name);
void VirtualInputManager_SetAxis(managed::String* name, float value);
VeltoEngine::Vector3 VirtualInputManager_GetMousePosition();
void VirtualInputManager_SetVirtualMouseX(float value);
void VirtualInputManager_SetVirtualMouseY(float value);
void VirtualInputManager_SetVirtualMouseZ(float value);
// The active backend and the two backends (for tests and the touch controls).
InputBackend* VirtualInputManager_ActiveBackend();
TouchInputBackend* VirtualInputManager_TouchBackend();
HardwareInputBackend* VirtualInputManager_HardwareBackend();
// Drops the backends, so that the next use starts the layer afresh (tests: one runtime, many cases).
void VirtualInputManager_ResetForTests();

void DeclareVirtualInputClasses(managed::Image* image);
