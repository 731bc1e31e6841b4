#include "GameScripts/StandardAssets/VirtualInput.h"

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/CoreModuleSystemClasses.h"
#include "ManagedApi/CoreModule/DebugApi.h"
#include "ManagedApi/CoreModule/InputApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    using namespace VeltoEngine;

    managed::Class* g_AxisMap = nullptr;    // Dictionary<string, VirtualAxis>
    managed::Class* g_ButtonMap = nullptr;  // Dictionary<string, VirtualButton>

    // The facade's three references (static fields of the managed class: roots of the collector).
    InputBackend* g_ActiveBackend = nullptr;
    TouchInputBackend* g_TouchBackend = nullptr;
    HardwareInputBackend* g_HardwareBackend = nullptr;

    std::string VirtualInputText(managed::String* text)
    {
        if (text == nullptr)
            return "";
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    template <class T>
    T* VirtualInputEntry(managed::KeyedStoreObject* map, managed::String* name)
    {
        const int32_t index = managed::DictionaryFindRaw(map, &name);  // a null name raises the map's error
        return index >= 0 ? map->m_Values->Elements<T*>()[index] : nullptr;
    }

    void InitBackend(InputBackend* self)
    {
        self->virtualMouse = Vector3{0.0f, 0.0f, 0.0f};
        self->axes = managed::DictionaryNew(g_AxisMap, 0, nullptr);
        self->buttons = managed::DictionaryNew(g_ButtonMap, 0, nullptr);
    }
    void BackendCtor(InputBackend* self) { InitBackend(self); }

    void EnsureVirtualInput()
    {
        if (g_ActiveBackend != nullptr)
            return;
        g_TouchBackend = static_cast<TouchInputBackend*>(managed::ObjectNew(managed::ClassOf<TouchInputBackend>()));
        InitBackend(g_TouchBackend);
        g_HardwareBackend = static_cast<HardwareInputBackend*>(managed::ObjectNew(managed::ClassOf<HardwareInputBackend>()));
        InitBackend(g_HardwareBackend);
        g_ActiveBackend = g_HardwareBackend;
    }
    InputBackend* Active()
    {
        EnsureVirtualInput();
        return g_ActiveBackend;
    }
    bool IsTouch(InputBackend* backend) { return managed::ObjectGetClass(backend) == managed::ClassOf<TouchInputBackend>(); }

    // ---- The shared registration of both backends ----
    bool Backend_HasAxis(InputBackend* self, managed::String* name) { return managed::DictionaryFindRaw(self->axes, &name) >= 0; }
    bool Backend_HasButton(InputBackend* self, managed::String* name) { return managed::DictionaryFindRaw(self->buttons, &name) >= 0; }
    void Backend_RegisterAxis(InputBackend* self, VirtualAxis* axis)
    {
        RequireReceiver(axis);
        if (managed::DictionaryFindRaw(self->axes, &axis->name) >= 0)
        {
            const std::string text = std::string(StandardAssets::kDuplicateAxisPrefix) + VirtualInputText(axis->name) + StandardAssets::kDuplicateAxisSuffix;
            Debug_LogError(managed::StringNew(text.c_str()));
            return;
        }
        managed::DictionaryAddRaw(self->axes, &axis->name, &axis);
    }
    void Backend_RegisterButton(InputBackend* self, VirtualButton* button)
    {
        RequireReceiver(button);
        if (managed::DictionaryFindRaw(self->buttons, &button->name) >= 0)
        {
            const std::string text = std::string(StandardAssets::kDuplicateButtonPrefix) + VirtualInputText(button->name) + StandardAssets::kDuplicateButtonSuffix;
            Debug_LogError(managed::StringNew(text.c_str()));
            return;
        }
        managed::DictionaryAddRaw(self->buttons, &button->name, &button);
    }
    void Backend_UnregisterAxis(InputBackend* self, managed::String* name)
    {
        if (name == nullptr)
            managed::RaiseArgumentNull("name");
        (void)managed::DictionaryRemoveRaw(self->axes, &name);
    }
    void Backend_UnregisterButton(InputBackend* self, managed::String* name) { (void)managed::DictionaryRemoveRaw(self->buttons, &name); }
    VirtualAxis* Backend_FindAxis(InputBackend* self, managed::String* name) { return VirtualInputEntry<VirtualAxis>(self->axes, name); }
    void Backend_SetVirtualMouseX(InputBackend* self, float value) { self->virtualMouse.x = value; }
    void Backend_SetVirtualMouseY(InputBackend* self, float value) { self->virtualMouse.y = value; }
    void Backend_SetVirtualMouseZ(InputBackend* self, float value) { self->virtualMouse.z = value; }
    Vector3 Backend_GetVirtualMouse(InputBackend* self) { return self->virtualMouse; }

    // ---- Touch: values only from the maps; a name read or written first is registered then ----
    VirtualAxis* TouchAxis(TouchInputBackend* self, managed::String* name)
    {
        if (!Backend_HasAxis(self, name))
            VirtualInputManager_RegisterAxis(VirtualAxis_New(name));
        return VirtualInputEntry<VirtualAxis>(self->axes, name);
    }
    VirtualButton* TouchButton(TouchInputBackend* self, managed::String* name)
    {
        if (!Backend_HasButton(self, name))
            VirtualInputManager_RegisterButton(VirtualButton_New(name));
        return VirtualInputEntry<VirtualButton>(self->buttons, name);
    }
    // The registration goes to the active backend; a touch backend called while another is active
    // finds nothing in its own map and reads 0 or false (and writes nowhere).
    float Touch_GetAxis(TouchInputBackend* self, managed::String* name, bool)
    {
        VirtualAxis* axis = TouchAxis(self, name);
        return axis != nullptr ? axis->value : 0.0f;
    }
    bool Touch_GetButton(TouchInputBackend* self, managed::String* name)
    {
        VirtualButton* button = TouchButton(self, name);
        return button != nullptr && VirtualButton_GetButton(button);
    }
    bool Touch_GetButtonDown(TouchInputBackend* self, managed::String* name)
    {
        VirtualButton* button = TouchButton(self, name);
        return button != nullptr && VirtualButton_GetButtonDown(button);
    }
    bool Touch_GetButtonUp(TouchInputBackend* self, managed::String* name)
    {
        VirtualButton* button = TouchButton(self, name);
        return button != nullptr && VirtualButton_GetButtonUp(button);
    }
    void Touch_PressButton(TouchInputBackend* self, managed::String* name)
    {
        if (VirtualButton* button = TouchButton(self, name))
            VirtualButton_Press(button);
    }
    void Touch_ReleaseButton(TouchInputBackend* self, managed::String* name)
    {
        if (VirtualButton* button = TouchButton(self, name))
            VirtualButton_Release(button);
    }
    void Touch_SetAxis(TouchInputBackend* self, managed::String* name, float value)
    {
        if (VirtualAxis* axis = TouchAxis(self, name))
            VirtualAxis_SetValue(axis, value);
    }
    void Touch_SetAxisMax(TouchInputBackend* self, managed::String* name) { Touch_SetAxis(self, name, 1.0f); }
    void Touch_SetAxisMin(TouchInputBackend* self, managed::String* name) { Touch_SetAxis(self, name, -1.0f); }
    void Touch_SetAxisCentre(TouchInputBackend* self, managed::String* name) { Touch_SetAxis(self, name, 0.0f); }
    Vector3 Touch_GetMousePosition(TouchInputBackend* self) { return self->virtualMouse; }

    // ---- Hardware: values only from the engine; writes are refused ----
    [[noreturn]] void RefuseHardwareWrite()
    {
        managed::RaiseException(managed::ExceptionNew(managed::GetCoreClass("System", "Exception"), StandardAssets::kHardwareWriteMessage));
    }
    float Hardware_GetAxis(HardwareInputBackend*, managed::String* name, bool raw) { return raw ? Input_GetAxisRaw(name) : Input_GetAxis(name); }
    bool Hardware_GetButton(HardwareInputBackend*, managed::String* name) { return Input_GetButton(name); }
    bool Hardware_GetButtonDown(HardwareInputBackend*, managed::String* name) { return Input_GetButtonDown(name); }
    bool Hardware_GetButtonUp(HardwareInputBackend*, managed::String* name) { return Input_GetButtonUp(name); }
    void Hardware_PressButton(HardwareInputBackend*, managed::String*) { RefuseHardwareWrite(); }
    void Hardware_ReleaseButton(HardwareInputBackend*, managed::String*) { RefuseHardwareWrite(); }
    void Hardware_SetAxisMax(HardwareInputBackend*, managed::String*) { RefuseHardwareWrite(); }
    void Hardware_SetAxisMin(HardwareInputBackend*, managed::String*) { RefuseHardwareWrite(); }
    void Hardware_SetAxisCentre(HardwareInputBackend*, managed::String*) { RefuseHardwareWrite(); }
    void Hardware_SetAxis(HardwareInputBackend*, managed::String*, float) { RefuseHardwareWrite(); }
    Vector3 Hardware_GetMousePosition(HardwareInputBackend*) { return Input_get_mousePosition(); }

    // The backend's operation for the active backend's kind.
    template <auto TouchOperation, auto HardwareOperation, class... A>
    decltype(auto) Dispatch(A... args)
    {
        InputBackend* backend = Active();
        if (IsTouch(backend))
            return TouchOperation(static_cast<TouchInputBackend*>(backend), args...);
        return HardwareOperation(static_cast<HardwareInputBackend*>(backend), args...);
    }

    // Managed constructors.
    void AxisCtor(VirtualAxis* self, managed::String* name)
    {
        self->name = name;
        self->value = 0.0f;
    }
    void ButtonCtor(VirtualButton* self, managed::String* name)
    {
        self->name = name;
        self->pressFrame = -5;
        self->releaseFrame = -5;
        self->isDown = false;
    }
    managed::String* AxisName(VirtualAxis* self) { return self->name; }
    managed::String* ButtonName(VirtualButton* self) { return self->name; }
}

VirtualAxis* VirtualAxis_New(managed::String* name)
{
    auto* axis = static_cast<VirtualAxis*>(managed::ObjectNew(managed::ClassOf<VirtualAxis>()));
    AxisCtor(axis, name);
    return axis;
}
void VirtualAxis_SetValue(VirtualAxis* self, float value)
{
    RequireReceiver(self);
    self->value = value;
}
float VirtualAxis_GetValue(VirtualAxis* self)
{
    RequireReceiver(self);
    return self->value;
}
void VirtualAxis_Unregister(VirtualAxis* self)
{
    RequireReceiver(self);
    VirtualInputManager_UnregisterAxis(self->name);
}

VirtualButton* VirtualButton_New(managed::String* name)
{
    auto* button = static_cast<VirtualButton*>(managed::ObjectNew(managed::ClassOf<VirtualButton>()));
    ButtonCtor(button, name);
    return button;
}
void VirtualButton_Press(VirtualButton* self)
{
    RequireReceiver(self);
    if (self->isDown)
        return;  // the first press's frame stays
    self->isDown = true;
    self->pressFrame = Time_get_frameCount();
}
void VirtualButton_Release(VirtualButton* self)
{
    RequireReceiver(self);
    self->isDown = false;
    self->releaseFrame = Time_get_frameCount();
}
bool VirtualButton_GetButton(VirtualButton* self)
{
    RequireReceiver(self);
    return self->isDown;
}
bool VirtualButton_GetButtonDown(VirtualButton* self)
{
    RequireReceiver(self);
    return self->pressFrame == Time_get_frameCount() - 1;
}
bool VirtualButton_GetButtonUp(VirtualButton* self)
{
    RequireReceiver(self);
    return self->releaseFrame == Time_get_frameCount() - 1;
}
void VirtualButton_Unregister(VirtualButton* self)
{
    RequireReceiver(self);
    VirtualInputManager_UnregisterButton(self->name);
}

void VirtualInputManager_SwitchInputMethod(InputMethod method)
{
    EnsureVirtualInput();
    if (method == InputMethod::TouchInput)
        g_ActiveBackend = g_TouchBackend;
    else if (method == InputMethod::HardwareInput)
        g_ActiveBackend = g_HardwareBackend;
}
bool VirtualInputManager_HasAxis(managed::String* name) { return Backend_HasAxis(Active(), name); }
bool VirtualInputManager_HasButton(managed::String* name) { return Backend_HasButton(Active(), name); }
void VirtualInputManager_RegisterAxis(VirtualAxis* axis) { Backend_RegisterAxis(Active(), axis); }
void VirtualInputManager_RegisterButton(VirtualButton* button) { Backend_RegisterButton(Active(), button); }
void VirtualInputManager_UnregisterAxis(managed::String* name) { Backend_UnregisterAxis(Active(), name); }
void VirtualInputManager_UnregisterButton(managed::String* name) { Backend_UnregisterButton(Active(), name); }
VirtualAxis* VirtualInputManager_FindAxis(managed::String* name) { return Backend_FindAxis(Active(), name); }
float VirtualInputManager_GetAxis(managed::String* name) { return Dispatch<&Touch_GetAxis, &Hardware_GetAxis>(name, false); }
float VirtualInputManager_GetAxisRaw(managed::String* name) { return Dispatch<&Touch_GetAxis, &Hardware_GetAxis>(name, true); }
bool VirtualInputManager_GetButton(managed::String* name) { return Dispatch<&Touch_GetButton, &Hardware_GetButton>(name); }
bool VirtualInputManager_GetButtonDown(managed::String* name) { return Dispatch<&Touch_GetButtonDown, &Hardware_GetButtonDown>(name); }
bool VirtualInputManager_GetButtonUp(managed::String* name) { return Dispatch<&Touch_GetButtonUp, &Hardware_GetButtonUp>(name); }
void VirtualInputManager_PressButton(managed::String* name) { Dispatch<&Touch_PressButton, &Hardware_PressButton>(name); }
void VirtualInputManager_ReleaseButton(managed::String* name) { Dispatch<&Touch_ReleaseButton, &Hardware_ReleaseButton>(name); }
void VirtualInputManager_SetAxisMax(managed::String* name) { Dispatch<&Touch_SetAxisMax, &Hardware_SetAxisMax>(name); }
void VirtualInputManager_SetAxisMin(managed::String* name) { Dispatch<&Touch_SetAxisMin, &Hardware_SetAxisMin>(name); }
void VirtualInputManager_SetAxisCentre(managed::String* name) { Dispatch<&Touch_SetAxisCentre, &Hardware_SetAxisCentre>(name); }
void VirtualInputManager_SetAxis(managed::String* name, float value) { Dispatch<&Touch_SetAxis, &Hardware_SetAxis>(name, value); }
Vector3 VirtualInputManager_GetMousePosition() { return Dispatch<&Touch_GetMousePosition, &Hardware_GetMousePosition>(); }
void VirtualInputManager_SetVirtualMouseX(float value) { Backend_SetVirtualMouseX(Active(), value); }
void VirtualInputManager_SetVirtualMouseY(float value) { Backend_SetVirtualMouseY(Active(), value); }
void VirtualInputManager_SetVirtualMouseZ(float value) { Backend_SetVirtualMouseZ(Active(), value); }
InputBackend* VirtualInputManager_ActiveBackend() { return Active(); }
TouchInputBackend* VirtualInputManager_TouchBackend()
{
    EnsureVirtualInput();
    return g_TouchBackend;
}
HardwareInputBackend* VirtualInputManager_HardwareBackend()
{
    EnsureVirtualInput();
    return g_HardwareBackend;
}
void VirtualInputManager_ResetForTests()
{
    g_ActiveBackend = nullptr;
    g_TouchBackend = nullptr;
    g_HardwareBackend = nullptr;
}

void DeclareVirtualInputClasses(managed::Image* image)
{
    using namespace managed;
    Class* stringClass = GetCoreClass("System", "String");
    Class* dictionary = GetCoreClass("System.Collections.Generic", "Dictionary`2");

    auto axis = DeclareClass<VirtualAxis>(image, "", "VirtualAxis");
    axis.Field("name", &VirtualAxis::name, kFieldPrivate);
    axis.Field("value", &VirtualAxis::value, kFieldPrivate);
    axis.InstanceMethod<&AxisCtor>(".ctor");
    axis.InstanceMethod<&AxisName>("get_name");
    axis.InstanceMethod<&VirtualAxis_SetValue>("SetValue");
    axis.InstanceMethod<&VirtualAxis_GetValue>("get_GetValue");
    axis.InstanceMethod<&VirtualAxis_GetValue>("get_GetValueRaw");
    axis.InstanceMethod<&VirtualAxis_Unregister>("Unregister");

    auto button = DeclareClass<VirtualButton>(image, "", "VirtualButton");
    button.Field("name", &VirtualButton::name, kFieldPrivate);
    button.Field("pressFrame", &VirtualButton::pressFrame, kFieldPrivate);
    button.Field("releaseFrame", &VirtualButton::releaseFrame, kFieldPrivate);
    button.Field("isDown", &VirtualButton::isDown, kFieldPrivate);
    button.InstanceMethod<&ButtonCtor>(".ctor");
    button.InstanceMethod<&ButtonName>("get_name");
    button.InstanceMethod<&VirtualButton_Press>("Press");
    button.InstanceMethod<&VirtualButton_Release>("Release");
    button.InstanceMethod<&VirtualButton_GetButton>("get_GetButton");
    button.InstanceMethod<&VirtualButton_GetButtonDown>("get_GetButtonDown");
    button.InstanceMethod<&VirtualButton_GetButtonUp>("get_GetButtonUp");
    button.InstanceMethod<&VirtualButton_Unregister>("Unregister");

    Class* axisPair[] = {stringClass, axis.Get()};
    g_AxisMap = ClassInflate(dictionary, axisPair, 2);
    Class* buttonPair[] = {stringClass, button.Get()};
    g_ButtonMap = ClassInflate(dictionary, buttonPair, 2);

    // The base's shared operations, then its abstract slots in their order; each backend fills them.
    auto backend = DeclareClass<InputBackend>(image, "", "InputBackend", nullptr, kClassPublic | kClassAbstract);
    backend.Field("virtualMouse", &InputBackend::virtualMouse, kFieldPrivate);
    backend.FieldOf("axes", &InputBackend::axes, TypeRef{g_AxisMap}, kFieldFamily);
    backend.FieldOf("buttons", &InputBackend::buttons, TypeRef{g_ButtonMap}, kFieldFamily);
    backend.InstanceMethod<&BackendCtor>(".ctor");
    backend.InstanceMethod<&Backend_HasAxis>("HasAxis");
    backend.InstanceMethod<&Backend_HasButton>("HasButton");
    backend.InstanceMethod<&Backend_RegisterAxis>("RegisterAxis");
    backend.InstanceMethod<&Backend_RegisterButton>("RegisterButton");
    backend.InstanceMethod<&Backend_UnregisterAxis>("UnregisterAxis");
    backend.InstanceMethod<&Backend_UnregisterButton>("UnregisterButton");
    backend.InstanceMethod<&Backend_FindAxis>("FindAxis");
    backend.InstanceMethod<&Backend_SetVirtualMouseX>("SetVirtualMouseX");
    backend.InstanceMethod<&Backend_SetVirtualMouseY>("SetVirtualMouseY");
    backend.InstanceMethod<&Backend_SetVirtualMouseZ>("SetVirtualMouseZ");
    backend.InstanceMethod<&Backend_GetVirtualMouse>("get_virtualMousePosition");
    Class* single = GetCoreClass("System", "Single");
    Class* boolean = GetCoreClass("System", "Boolean");
    Class* vector3 = ClassOf<VeltoEngine::Vector3>();
    Class* voidClass = GetCoreClass("System", "Void");
    backend.AbstractMethod("GetAxis", {TypeRef{stringClass}, TypeRef{boolean}}, TypeRef{single});
    for (const char* query : {"GetButton", "GetButtonDown", "GetButtonUp"})
        backend.AbstractMethod(query, {TypeRef{stringClass}}, TypeRef{boolean});
    for (const char* write : {"PressButton", "ReleaseButton", "SetAxisMax", "SetAxisMin", "SetAxisCentre"})
        backend.AbstractMethod(write, {TypeRef{stringClass}}, TypeRef{voidClass});
    backend.AbstractMethod("SetAxis", {TypeRef{stringClass}, TypeRef{single}}, TypeRef{voidClass});
    backend.AbstractMethod("GetMousePosition", {}, TypeRef{vector3});

    auto touch = DeclareClass<TouchInputBackend>(image, "", "TouchInputBackend", backend.Get());
    touch.InstanceMethod<&BackendCtor>(".ctor");
    touch.VirtualMethod<&Touch_GetAxis>("GetAxis");
    touch.VirtualMethod<&Touch_GetButton>("GetButton");
    touch.VirtualMethod<&Touch_GetButtonDown>("GetButtonDown");
    touch.VirtualMethod<&Touch_GetButtonUp>("GetButtonUp");
    touch.VirtualMethod<&Touch_PressButton>("PressButton");
    touch.VirtualMethod<&Touch_ReleaseButton>("ReleaseButton");
    touch.VirtualMethod<&Touch_SetAxisMax>("SetAxisMax");
    touch.VirtualMethod<&Touch_SetAxisMin>("SetAxisMin");
    touch.VirtualMethod<&Touch_SetAxisCentre>("SetAxisCentre");
    touch.VirtualMethod<&Touch_SetAxis>("SetAxis");
    touch.VirtualMethod<&Touch_GetMousePosition>("GetMousePosition");

    auto hardware = DeclareClass<HardwareInputBackend>(image, "", "HardwareInputBackend", backend.Get());
    hardware.InstanceMethod<&BackendCtor>(".ctor");
    hardware.VirtualMethod<&Hardware_GetAxis>("GetAxis");
    hardware.VirtualMethod<&Hardware_GetButton>("GetButton");
    hardware.VirtualMethod<&Hardware_GetButtonDown>("GetButtonDown");
    hardware.VirtualMethod<&Hardware_GetButtonUp>("GetButtonUp");
    hardware.VirtualMethod<&Hardware_PressButton>("PressButton");
    hardware.VirtualMethod<&Hardware_ReleaseButton>("ReleaseButton");
    hardware.VirtualMethod<&Hardware_SetAxisMax>("SetAxisMax");
    hardware.VirtualMethod<&Hardware_SetAxisMin>("SetAxisMin");
    hardware.VirtualMethod<&Hardware_SetAxisCentre>("SetAxisCentre");
    hardware.VirtualMethod<&Hardware_SetAxis>("SetAxis");
    hardware.VirtualMethod<&Hardware_GetMousePosition>("GetMousePosition");

    auto method = DeclareEnum<InputMethod>(image, "", "InputMethod");
    method.Constant("HardwareInput", InputMethod::HardwareInput, method.Get());
    method.Constant("TouchInput", InputMethod::TouchInput, method.Get());

    auto manager = DeclareDerivedClass(image, "", "VirtualInputManager", nullptr, kClassPublic | kClassAbstract | kClassSealed);
    manager.StaticFieldOf("activeBackend", &g_ActiveBackend, TypeRef{backend.Get()}, kFieldPrivate | kFieldNotSerialized);
    manager.StaticFieldOf("touchBackend", &g_TouchBackend, TypeRef{touch.Get()}, kFieldPrivate | kFieldNotSerialized);
    manager.StaticFieldOf("hardwareBackend", &g_HardwareBackend, TypeRef{hardware.Get()}, kFieldPrivate | kFieldNotSerialized);
    manager.Method<&VirtualInputManager_SwitchInputMethod>("SwitchInputMethod");
    manager.Method<&VirtualInputManager_HasAxis>("HasAxis");
    manager.Method<&VirtualInputManager_HasButton>("HasButton");
    manager.Method<&VirtualInputManager_RegisterAxis>("RegisterAxis");
    manager.Method<&VirtualInputManager_RegisterButton>("RegisterButton");
    manager.Method<&VirtualInputManager_UnregisterAxis>("UnregisterAxis").ParamName(0, "name");
    manager.Method<&VirtualInputManager_UnregisterButton>("UnregisterButton");
    manager.Method<&VirtualInputManager_FindAxis>("FindAxis");
    manager.Method<&VirtualInputManager_GetAxis>("GetAxis");
    manager.Method<&VirtualInputManager_GetAxisRaw>("GetAxisRaw");
    manager.Method<&VirtualInputManager_GetButton>("GetButton");
    manager.Method<&VirtualInputManager_GetButtonDown>("GetButtonDown");
    manager.Method<&VirtualInputManager_GetButtonUp>("GetButtonUp");
    manager.Method<&VirtualInputManager_PressButton>("PressButton");
    manager.Method<&VirtualInputManager_ReleaseButton>("ReleaseButton");
    manager.Method<&VirtualInputManager_SetAxisMax>("SetAxisMax");
    manager.Method<&VirtualInputManager_SetAxisMin>("SetAxisMin");
    manager.Method<&VirtualInputManager_SetAxisCentre>("SetAxisCentre");
    manager.Method<&VirtualInputManager_SetAxis>("SetAxis");
    manager.Method<&VirtualInputManager_GetMousePosition>("GetMousePosition");
    manager.Method<&VirtualInputManager_SetVirtualMouseX>("SetVirtualMouseX");
    manager.Method<&VirtualInputManager_SetVirtualMouseY>("SetVirtualMouseY");
    manager.Method<&VirtualInputManager_SetVirtualMouseZ>("SetVirtualMouseZ");
}
