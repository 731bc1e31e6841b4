#pragma once
// The native sides of VeltoEngine.TouchScreenKeyboard: a keyboard record owned by the managed object
// through its first field, and the shell's on-screen keyboard reached through TouchKeyboardShell.
// Calls on a keyboard without record answer defaults ("" text, not active, status 1) and never raise.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// The shell's on-screen keyboard (installed in ExportSystemServices::touchKeyboard).
class TouchKeyboardShell
{
public:
    virtual ~TouchKeyboardShell() = default;
    virtual void SetParams(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* text,
                           const char* placeholder, int32_t characterLimit) = 0;
    virtual void Show() = 0;
    virtual void LostFocus() = 0;
    virtual bool IsActive() = 0;
    virtual int32_t GetStatus() = 0;
    // The current text, valid until the next keyboard call.
    virtual const char* GetText() = 0;
    virtual void SetText(const char* text) = 0;
    virtual void SetInputHidden(bool hidden) = 0;
    virtual void SetCharacterLimit(int32_t limit) = 0;
    virtual bool Exists() = 0;
    virtual void GetSelection(int32_t* start, int32_t* length) = 0;
    virtual void SetSelection(int32_t start, int32_t length) = 0;
};

// The managed constructor's argument record (passed by address, untyped as managed code calls it).
struct TouchKeyboardArguments
{
    int32_t keyboardType;
    int32_t autocorrection;
    int32_t multiline;
    int32_t secure;
    int32_t alert;
    int32_t characterLimit;
};

void RegisterTouchKeyboardCalls();

void TouchKeyboardCall_Construct(ScriptingObjectPtr self, const void* argumentsAddress, const ScriptingStringPtr* text,
                                 const ScriptingStringPtr* placeholder);
void TouchKeyboardCall_Destroy(ScriptingObjectPtr self);
ScriptingStringPtr TouchKeyboardCall_GetText(ScriptingObjectPtr self);
void TouchKeyboardCall_SetText(ScriptingObjectPtr self, const ScriptingStringPtr* text);
void TouchKeyboardCall_SetHideInput(bool hidden);
bool TouchKeyboardCall_GetActive(ScriptingObjectPtr self);
void TouchKeyboardCall_SetActive(ScriptingObjectPtr self, bool active);
int32_t TouchKeyboardCall_GetStatus(ScriptingObjectPtr self);
void TouchKeyboardCall_SetCharacterLimit(ScriptingObjectPtr self, int32_t limit);
bool TouchKeyboardCall_GetCanGetSelection();
void TouchKeyboardCall_GetSelectionInternal(int32_t* start, int32_t* length);
void TouchKeyboardCall_SetSelectionInternal(int32_t start, int32_t length);

// The shell's delivery of engine UI requests: shows the keyboard once when one was opened since the
// last delivery.
void DeliverTouchKeyboardRequests();
