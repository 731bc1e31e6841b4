// The start-up debugger dialogs: when they show, and that each shows once.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Misc/DebuggerWait.h"
#include "Runtime/Misc/MiscServices.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
    // A function-local static, built on first use and shared by the recording hook and the tests.
    std::vector<std::string>& Dialogs()
    {
        static std::vector<std::string> dialogs;
        return dialogs;
    }
    // Stands in for the platform dialog. It returns void because ASSERT_NE can only be used in a
    // function without a return value.
    void RecordDialog(const char* message, void (*completion)())
    {
        Dialogs().push_back(message);
        ASSERT_NE(completion, nullptr);
        // Completes at once and on the calling thread, as there is no user here to close a dialog.
        completion();
    }

    class DebuggerWaitTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // A variable inherited from the shell would show the managed dialog and spoil the
            // tests that expect none.
            unsetenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
            ResetDebuggerDialogsShown();
            Dialogs().clear();
            MiscServices services;
            services.showNativeDialog = &RecordDialog;
            InstallMiscServices(services);
        }
        void TearDown() override
        {
            unsetenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
            ResetDebuggerDialogsShown();
            ResetMiscServices();
            // The boot config is global, so options set by one test would otherwise reach the
            // next.
            GetGlobalBootConfig().Clear();
        }
    };

    const char* const kNativeMessage = "You can attach a native debugger now if you want";
    const char* const kManagedMessage = "You can attach a managed debugger now if you want";
}

TEST_F(DebuggerWaitTest, NothingIsShownUnlessAsked)
{
    WaitForNativeDebuggerIfAsked();
    WaitForManagedDebuggerIfAsked();
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_FALSE(WasNativeDebuggerDialogShown());
    EXPECT_FALSE(WasManagedDebuggerDialogShown());
}

TEST_F(DebuggerWaitTest, TheBootOptionsShowEachDialogOnce)
{
    const struct
    {
        const char* value;  // null: the option without a value
        // "On" shows that letter case does not matter, and "maybe" that an unrecognised word
        // counts as off.
        bool shown;
    } kCases[] = {{nullptr, true}, {"1", true}, {"yes", true}, {"On", true}, {"0", false}, {"off", false}, {"maybe", false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(no value)");
        // Without this reset, the dialogs shown for the first case would suppress those of the
        // later ones.
        ResetDebuggerDialogsShown();
        Dialogs().clear();
        GetGlobalBootConfig().Clear();
        GetGlobalBootConfig().Set("wait-for-native-debugger", c.value);
        GetGlobalBootConfig().Set("wait-for-managed-debugger", c.value);
        WaitForNativeDebuggerIfAsked();
        WaitForManagedDebuggerIfAsked();
        // The second round must add nothing: for a shown case the list still holds exactly two
        // messages, native before managed.
        WaitForNativeDebuggerIfAsked();
        WaitForManagedDebuggerIfAsked();
        if (c.shown)
            EXPECT_EQ(Dialogs(), (std::vector<std::string>{kNativeMessage, kManagedMessage}));
        else
            EXPECT_TRUE(Dialogs().empty());
    }
}

TEST_F(DebuggerWaitTest, TheEnvironmentVariableShowsTheManagedDialogWhateverTheOption)
{
    // The value is empty on purpose: the variable only has to be present.
    setenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    // On its own this option would keep the dialog away, as the "0" case above shows.
    GetGlobalBootConfig().Set("wait-for-managed-debugger", "0");
    WaitForNativeDebuggerIfAsked();
    WaitForManagedDebuggerIfAsked();
    WaitForManagedDebuggerIfAsked();
    // One entry after two managed waits, and none from the native wait, which the variable does
    // not affect.
    EXPECT_EQ(Dialogs(), std::vector<std::string>{kManagedMessage});
    EXPECT_TRUE(WasManagedDebuggerDialogShown());
    EXPECT_FALSE(WasNativeDebuggerDialogShown());
}
