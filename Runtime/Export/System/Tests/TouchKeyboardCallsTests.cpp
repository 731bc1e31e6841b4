/*
 * Runs the touch keyboard calls against a shell that writes down what it is told. Managed objects
 * are constructed, destroyed and queried through the calls, while DeliverTouchKeyboardRequests
 * brings pending show requests to the shell. The order and number of recorded lines then show
 * which calls got through, and the shell's fixed answers differ from the defaults of a destroyed
 * keyboard.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Export/System/ExportSystemServices.h"
#include "Runtime/Export/System/Tests/ExportSystemTestSupport.h"
#include "Runtime/Export/System/TouchKeyboardCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/CoreString.h"
#include "Testing/Harness/ScopedServices.h"

namespace
{
    // Commands are appended to calls as text, and queries give fixed answers. SetInputHidden and
    // SetSelection leave no trace, so a test can't see them in the list.
    class RecordingKeyboard : public TouchKeyboardShell
    {
    public:
        void SetParams(int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* text, const char* placeholder,
                       int32_t limit) override
        {
            // Each flag is printed as 0 or 1 in the order autocorrection, multiline, secure,
            // alert, so "1010" means autocorrection and secure.
            calls.push_back("params " + std::to_string(type) + " " + std::to_string(autocorrection) + std::to_string(multiline) +
                            std::to_string(secure) + std::to_string(alert) + " " + text + "/" + placeholder + " " + std::to_string(limit));
        }
        void Show() override { calls.push_back("show"); }
        void LostFocus() override { calls.push_back("lost focus"); }
        bool IsActive() override { return true; }
        int32_t GetStatus() override { return 0; }
        const char* GetText() override { return "typed"; }
        void SetText(const char* text) override { calls.push_back(std::string("text ") + text); }
        void SetInputHidden(bool) override {}
        void SetCharacterLimit(int32_t limit) override { calls.push_back("limit " + std::to_string(limit)); }
        bool Exists() override { return true; }
        void GetSelection(int32_t* start, int32_t* length) override { *start = 1, *length = 2; }
        void SetSelection(int32_t, int32_t) override {}

        std::vector<std::string> calls;
    };

    std::string KeyboardText(ScriptingStringPtr string)
    {
        // The converted string is a local that owns the characters, so they are copied out, with
        // their explicit size, before it goes.
        const core::string text = ScriptingStringToCoreString(string);
        return std::string(text.c_str(), text.size());
    }
}

TEST(TouchKeyboardCalls, RecordShellAndDefaults)
{
    // Declared before the scope, so it is destroyed after it, and the installed services don't
    // point at a dead shell.
    RecordingKeyboard shell;
    ExportSystemServices services = GetExportSystemServices();
    services.touchKeyboard = &shell;
    ScopedServices<ExportSystemServices, GetExportSystemServices, InstallExportSystemServices> scope(services);

    managed::Object* keyboard = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    // Type 4, four flags and limit 12. The flags are integers and any non-zero value counts as
    // true: 7 reaches the shell as 1.
    const TouchKeyboardArguments arguments{ 4, 7, 0, 1, 0, 12 };
    ScriptingStringPtr text = ScriptingStringNew("hi");
    ScriptingStringPtr placeholder = ScriptingStringNew("name");
    managed::Object* earlier = managed::ObjectNew(exportsystemtests::g_NativeOwnerClass);
    TouchKeyboardCall_Construct(earlier, &arguments, &text, &placeholder);
    TouchKeyboardCall_Destroy(earlier);
    EXPECT_EQ(nullptr, ScriptingObjectGetNativeRecord(earlier));
    // A second destroy finds the native record already null and must do nothing.
    TouchKeyboardCall_Destroy(earlier);
    TouchKeyboardCall_Construct(keyboard, &arguments, &text, &placeholder);

    // Opened twice before a delivery: shown once.
    DeliverTouchKeyboardRequests();
    DeliverTouchKeyboardRequests();
    // Both constructions pass their parameters on, including the one destroyed before delivery, so
    // the line appears twice. The show requests merge into one, and the second delivery finds
    // nothing left to show.
    EXPECT_EQ(2, std::count(shell.calls.begin(), shell.calls.end(), "params 4 1010 hi/name 12"));
    EXPECT_EQ(1, std::count(shell.calls.begin(), shell.calls.end(), "show"));

    EXPECT_EQ("typed", KeyboardText(TouchKeyboardCall_GetText(keyboard)));
    EXPECT_TRUE(TouchKeyboardCall_GetActive(keyboard));
    EXPECT_EQ(0, TouchKeyboardCall_GetStatus(keyboard));
    TouchKeyboardCall_SetActive(keyboard, false);
    TouchKeyboardCall_SetCharacterLimit(keyboard, 5);
    // Both commands reach the shell at once, without a delivery, and in call order. The earlier
    // params lines ensure that size() - 2 doesn't wrap around.
    EXPECT_EQ("lost focus", shell.calls[shell.calls.size() - 2]);
    EXPECT_EQ("limit 5", shell.calls.back());

    // A destroyed keyboard answers the defaults and reaches no shell call.
    TouchKeyboardCall_Destroy(keyboard);
    const size_t before = shell.calls.size();
    EXPECT_EQ("", KeyboardText(TouchKeyboardCall_GetText(keyboard)));
    EXPECT_FALSE(TouchKeyboardCall_GetActive(keyboard));
    // The shell itself would answer "typed", true and 0, so "", false and 1 can't have come from
    // it.
    EXPECT_EQ(1, TouchKeyboardCall_GetStatus(keyboard));
    TouchKeyboardCall_SetActive(keyboard, true);
    TouchKeyboardCall_SetCharacterLimit(keyboard, 3);
    ScriptingStringPtr other = ScriptingStringNew("x");
    TouchKeyboardCall_SetText(keyboard, &other);
    EXPECT_EQ(before, shell.calls.size());

    int32_t start = 0, length = 0;
    // The selection calls take no keyboard object, so they still answer from the shell after the
    // destroy. length starts at 0, so the 2 was written by the call.
    EXPECT_TRUE(TouchKeyboardCall_GetCanGetSelection());
    TouchKeyboardCall_GetSelectionInternal(&start, &length);
    EXPECT_EQ(2, length);
}
