/*
 * Connects managed keyboard objects to the single on-screen keyboard of the shell. Construction
 * sends the settings to the shell, gives the object a native record and raises a pending flag;
 * DeliverTouchKeyboardRequests later turns that flag into one Show. Calls on an object first check
 * that it has a record and that a shell is installed, then act on the shell, which all keyboard
 * objects share. The hide-input and selection calls take no object and need only the shell.
 */
#include "Runtime/Export/System/TouchKeyboardCalls.h"

#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreString.h"

namespace
{
    // Per-object copy of the constructor's settings. Later calls use its presence as the sign that
    // the object has a keyboard.
    struct TouchKeyboardRecord
    {
        int32_t type = 0;
        core::string placeholder;
        bool autocorrection = false;
        bool multiline = false;
        bool secure = false;
        bool alert = false;
        int32_t characterLimit = 0;
    };

    // One flag for all objects: two keyboards constructed before a delivery lead to a single Show.
    bool g_TouchKeyboardShowPending = false;

    // Looked up anew on each call and null when no shell is installed, so callers test it before
    // use.
    TouchKeyboardShell* Shell() { return GetExportSystemServices().touchKeyboard; }

    // The cast is unchecked: it relies on Construct storing a TouchKeyboardRecord and nothing else
    // in this object.
    TouchKeyboardRecord* RecordOf(ScriptingObjectPtr self)
    {
        return static_cast<TouchKeyboardRecord*>(ScriptingObjectGetNativeRecord(self));
    }
}

void TouchKeyboardCall_Construct(ScriptingObjectPtr self, const void* argumentsAddress, const ScriptingStringPtr* text,
                                 const ScriptingStringPtr* placeholder)
{
    const TouchKeyboardArguments* arguments = static_cast<const TouchKeyboardArguments*>(argumentsAddress);
    // The managed object owns this allocation once the record is set below; Destroy frees it.
    TouchKeyboardRecord* record = new TouchKeyboardRecord();
    record->type = arguments->keyboardType;
    record->placeholder = ScriptingStringRefToCoreString(placeholder);
    record->autocorrection = arguments->autocorrection != 0;
    record->multiline = arguments->multiline != 0;
    record->secure = arguments->secure != 0;
    record->alert = arguments->alert != 0;
    record->characterLimit = arguments->characterLimit;
    if (TouchKeyboardShell* shell = Shell())
    {
        // This string ends with the block, so the shell must copy any text it wants to keep after
        // SetParams returns.
        const core::string initial = ScriptingStringRefToCoreString(text);
        shell->SetParams(record->type, record->autocorrection, record->multiline, record->secure, record->alert, initial.c_str(),
                         record->placeholder.c_str(), record->characterLimit);
    }
    // Showing waits for the next delivery. The flag is raised without a shell too, and that
    // delivery then drops it.
    g_TouchKeyboardShowPending = true;
    ScriptingObjectSetNativeRecord(self, record);
}

void TouchKeyboardCall_Destroy(ScriptingObjectPtr self)
{
    // Deleting null does nothing, so an object without a record needs no test here.
    delete static_cast<TouchKeyboardRecord*>(ScriptingObjectTakeNativeRecord(self));
}

ScriptingStringPtr TouchKeyboardCall_GetText(ScriptingObjectPtr self)
{
    if (RecordOf(self) == nullptr || Shell() == nullptr)
        return ScriptingStringNew("");
    // The shell's pointer lasts only until the next keyboard call, so a managed string is made
    // from it at once.
    return ScriptingStringNew(Shell()->GetText());
}

void TouchKeyboardCall_SetText(ScriptingObjectPtr self, const ScriptingStringPtr* text)
{
    if (RecordOf(self) != nullptr && Shell() != nullptr)
        Shell()->SetText(ScriptingStringRefToCoreString(text).c_str());
}

void TouchKeyboardCall_SetHideInput(bool hidden)
{
    if (Shell() != nullptr)
        Shell()->SetInputHidden(hidden);
}

bool TouchKeyboardCall_GetActive(ScriptingObjectPtr self)
{
    return RecordOf(self) != nullptr && Shell() != nullptr && Shell()->IsActive();
}

void TouchKeyboardCall_SetActive(ScriptingObjectPtr self, bool active)
{
    if (RecordOf(self) == nullptr || Shell() == nullptr)
        return;
    // Acts at once, unlike construction, which leaves Show to the delivery.
    if (active)
        Shell()->Show();
    else
        Shell()->LostFocus();
}

int32_t TouchKeyboardCall_GetStatus(ScriptingObjectPtr self)
{
    return RecordOf(self) != nullptr && Shell() != nullptr ? Shell()->GetStatus() : 1;
}

void TouchKeyboardCall_SetCharacterLimit(ScriptingObjectPtr self, int32_t limit)
{
    TouchKeyboardRecord* record = RecordOf(self);
    if (record == nullptr)
        return;
    // The record takes the new limit even when there is no shell to tell.
    record->characterLimit = limit;
    if (Shell() != nullptr)
        Shell()->SetCharacterLimit(limit);
}

bool TouchKeyboardCall_GetCanGetSelection() { return Shell() != nullptr && Shell()->Exists(); }

void TouchKeyboardCall_GetSelectionInternal(int32_t* start, int32_t* length)
{
    // Without a shell both outputs stay untouched, so the caller must set them beforehand.
    if (Shell() != nullptr)
        Shell()->GetSelection(start, length);
}

void TouchKeyboardCall_SetSelectionInternal(int32_t start, int32_t length)
{
    if (Shell() != nullptr)
        Shell()->SetSelection(start, length);
}

void DeliverTouchKeyboardRequests()
{
    if (!g_TouchKeyboardShowPending)
        return;
    // Cleared before Show, so a request raised while Show runs is kept for the next delivery.
    g_TouchKeyboardShowPending = false;
    if (Shell() != nullptr)
        Shell()->Show();
}

void RegisterTouchKeyboardCalls()
{
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper", &TouchKeyboardCall_Construct);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::Destroy", &TouchKeyboardCall_Destroy);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::get_text", &TouchKeyboardCall_GetText);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::set_text", &TouchKeyboardCall_SetText);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::set_hideInput", &TouchKeyboardCall_SetHideInput);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::get_active", &TouchKeyboardCall_GetActive);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::set_active", &TouchKeyboardCall_SetActive);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::get_status", &TouchKeyboardCall_GetStatus);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::set_characterLimit", &TouchKeyboardCall_SetCharacterLimit);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::get_canGetSelection", &TouchKeyboardCall_GetCanGetSelection);
    // Reading and setting a selection share one condition, so both properties use the same
    // function.
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::get_canSetSelection", &TouchKeyboardCall_GetCanGetSelection);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::GetSelectionInternal", &TouchKeyboardCall_GetSelectionInternal);
    RegisterInternalCallFunction("VeltoEngine.TouchScreenKeyboard::SetSelectionInternal", &TouchKeyboardCall_SetSelectionInternal);
}
