// The managed GUI content, settings, skin and GUI class over the module's real internal calls: the
// shared temporaries, the cursor flash speed, a new skin and its style table, the missing-style
// warning, the texture scale modes, the repeat button's press, hold and release, and a group
// without content or style.
#include <gtest/gtest.h>

#include <string>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"

// A named namespace keeps the using-directive out of the other test files of the unity build.
namespace gui_controls_tests
{
using namespace VeltoEngine;

namespace
{
    std::string ControlsText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
        return result;
    }

    // The test's OnGUI: its controls get the same ids in every event (the fixture's control ids).
    class GUIControlsTest : public IMGUIManagedTest
    {
    };
}

TEST_F(GUIControlsTest, TempHandsOutOneSharedContentAndClearingLeavesNoneAlone)
{
    VeltoEngine::GUIContent* first = GUIContent_Temp(managed::StringNew("one"));
    first->m_Tooltip = managed::StringNew("tip");
    VeltoEngine::GUIContent* second = GUIContent_Temp(managed::StringNew("two"));
    EXPECT_EQ(first, second);
    EXPECT_EQ("two", ControlsText(first->m_Text));
    EXPECT_EQ("", ControlsText(first->m_Tooltip));

    VeltoEngine::GUIContent* image = GUIContent_Temp(static_cast<VeltoEngine::Texture*>(nullptr));
    image->m_Tooltip = managed::StringNew("old");
    EXPECT_EQ(image, GUIContent_Temp(static_cast<VeltoEngine::Texture*>(nullptr)));
    EXPECT_EQ("", ControlsText(image->m_Tooltip));
    EXPECT_NE(first, image);

    // The array form shares nothing.
    managed::Array* texts = managed::ArrayNew(managed::GetCoreClass("System", "String"), 2);
    managed::ArraySetRef(texts, 0, managed::StringNew("a"));
    managed::ArraySetRef(texts, 1, managed::StringNew("b"));
    managed::Array* contents = GUIContent_Temp(texts);
    ASSERT_EQ(2u, managed::ArrayGetLength(contents));
    auto* a = static_cast<VeltoEngine::GUIContent*>(managed::ArrayGetRef(contents, 0));
    EXPECT_NE(first, a);
    EXPECT_EQ("a", ControlsText(a->m_Text));
    EXPECT_EQ("b", ControlsText(static_cast<VeltoEngine::GUIContent*>(managed::ArrayGetRef(contents, 1))->m_Text));

    GUIContent_ClearStaticCache();
    EXPECT_EQ(nullptr, first->m_Text);
    EXPECT_EQ("", ControlsText(first->m_Tooltip));
    EXPECT_EQ("", ControlsText(GUIContent_get_none()->m_Text));

    EXPECT_EQ("System.NullReferenceException: ", ManagedRaisedText([] { GUIContent_ctor(GUIContent_New(), static_cast<VeltoEngine::GUIContent*>(nullptr)); })
                                                     .substr(0, 31));
    EXPECT_EQ("System.Runtime.InteropServices.MarshalDirectiveException: Cannot marshal field 'm_Image' of type 'GUIContent': Reference type "
              "field marshaling is not supported.",
              ManagedRaisedText([] { GUIContent_MarshalToNative(GUIContent_New()); }));
}

TEST_F(GUIControlsTest, AFlashSpeedOfZeroMeansNoBlinkingAndANegativeOneThePlatforms)
{
    VeltoEngine::GUISettings* settings = GUISettings_New();
    EXPECT_EQ(-1.0f, settings->m_CursorFlashSpeed);
    EXPECT_TRUE(GUISettings_get_doubleClickSelectsWord(settings));
    EXPECT_EQ(0.5f, GUISettings_get_selectionColor(settings).r);
    const struct
    {
        float stored;
        float read;
    } cases[] = {{0.0f, 0.0f}, {1.5f, 1.5f}, {-1.0f, GUISettings_Internal_GetCursorFlashSpeed()}};
    for (const auto& c : cases)
    {
        settings->m_CursorFlashSpeed = c.stored;
        EXPECT_EQ(c.read, GUISettings_get_cursorFlashSpeed(settings)) << c.stored;
    }
}

// A new skin has one empty custom-style slot, so enabling it logs nothing; its table finds the
// built-in styles by name in any case and the custom ones by their own names.
TEST_F(GUIControlsTest, ANewSkinLogsNothingAndFindsItsStylesByNameInAnyCase)
{
    VeltoEngine::GUISkin* skin = GUISkin_New();
    ASSERT_NE(nullptr, skin);
    GUISkin_OnEnable(skin);
    EXPECT_TRUE(IMGUIManagedLog().empty()) << IMGUIManagedLog().front();
    ASSERT_NE(nullptr, skin->m_CustomStyles);
    EXPECT_EQ(1u, managed::ArrayGetLength(skin->m_CustomStyles));
    EXPECT_EQ(nullptr, managed::ArrayGetRef(skin->m_CustomStyles, 0));
    ASSERT_NE(nullptr, skin->m_Settings);

    for (int i = 0; i < kGUISkinStyleCount; ++i)
    {
        VeltoEngine::GUIStyle* style = skin->m_Styles[i];
        ASSERT_NE(nullptr, style) << GUISkinStyleName(i);
        EXPECT_EQ(GUISkinStyleName(i), ControlsText(GUIStyle_get_name(style)));
        EXPECT_EQ(style, GUISkin_FindStyle(skin, managed::StringNew(GUISkinStyleName(i))));
    }
    EXPECT_EQ(GUISkin_get_button(skin), GUISkin_FindStyle(skin, managed::StringNew("BuTTon")));

    VeltoEngine::GUIStyle* custom = GUIStyle_New();
    GUIStyle_set_name(custom, managed::StringNew("Fancy"));
    managed::Array* customs = managed::ArrayNew(managed::ClassOf<VeltoEngine::GUIStyle>(), 2);
    managed::ArraySetRef(customs, 1, custom);
    GUISkin_set_customStyles(skin, customs);
    EXPECT_EQ(custom, GUISkin_FindStyle(skin, managed::StringNew("fancy")));
    EXPECT_TRUE(IMGUIManagedLog().empty());

    // Without the custom-style array the skin says so and keeps its built-in styles.
    GUISkin_set_customStyles(skin, nullptr);
    EXPECT_TRUE(IMGUIManagedLogContains("no custom styles"));
    EXPECT_EQ(nullptr, GUISkin_FindStyle(skin, managed::StringNew("fancy")));
    EXPECT_NE(nullptr, GUISkin_get_box(skin));
}

TEST_F(GUIControlsTest, GetStyleOfAMissingNameWarnsOnceAndGivesTheErrorStyle)
{
    VeltoEngine::GUISkin* skin = GUISkin_New();
    Object_set_name(skin, managed::StringNew("TestSkin"));
    VeltoEngine::Event* event = EnterGUI(int32_t(EventType::Repaint), 0, 0);
    VeltoEngine::GUIStyle* error = GUISkin_GetStyle(skin, managed::StringNew("nothing"));
    LeaveGUI(event);
    EXPECT_EQ(GUISkin_get_error(), error);
    ASSERT_EQ(1u, IMGUIManagedLog().size());
    EXPECT_NE(std::string::npos, IMGUIManagedLog()[0].find("'nothing'")) << IMGUIManagedLog()[0];
    EXPECT_NE(std::string::npos, IMGUIManagedLog()[0].find("'TestSkin'")) << IMGUIManagedLog()[0];
    EXPECT_NE(std::string::npos, IMGUIManagedLog()[0].find("Repaint")) << IMGUIManagedLog()[0];
    EXPECT_TRUE(GUIStyle_get_stretchHeight(error));
    // A found name is no warning.
    EXPECT_EQ(GUISkin_get_label(skin), GUISkin_GetStyle(skin, managed::StringNew("label")));
    EXPECT_EQ(1u, IMGUIManagedLog().size());
}

TEST_F(GUIControlsTest, ScaleModesPlaceTheImageAsATable)
{
    const struct
    {
        const char* what;
        VeltoEngine::Rect position;
        ScaleMode mode;
        float aspect;
        VeltoEngine::Rect screen;
        VeltoEngine::Rect source;
    } cases[] = {
        {"stretch", {10, 20, 200, 100}, ScaleMode::StretchToFill, 1.0f, {10, 20, 200, 100}, {0, 0, 1, 1}},
        {"fit, narrower image", {10, 20, 200, 100}, ScaleMode::ScaleToFit, 1.0f, {60, 20, 100, 100}, {0, 0, 1, 1}},
        {"fit, wider image", {0, 0, 100, 100}, ScaleMode::ScaleToFit, 2.0f, {0, 25, 100, 50}, {0, 0, 1, 1}},
        {"crop, wider image", {0, 0, 100, 100}, ScaleMode::ScaleAndCrop, 2.0f, {0, 0, 100, 100}, {0.25f, 0, 0.5f, 1}},
        {"crop, narrower image", {0, 0, 200, 100}, ScaleMode::ScaleAndCrop, 1.0f, {0, 0, 200, 100}, {0, 0.25f, 1, 0.5f}},
    };
    for (const auto& c : cases)
    {
        VeltoEngine::Rect screen{}, source{};
        ASSERT_TRUE(GUI_CalcScaledTextureRects(c.position, c.mode, c.aspect, screen, source)) << c.what;
        for (auto [got, want] : {std::pair{screen, c.screen}, std::pair{source, c.source}})
        {
            EXPECT_FLOAT_EQ(want.x, got.x) << c.what;
            EXPECT_FLOAT_EQ(want.y, got.y) << c.what;
            EXPECT_FLOAT_EQ(want.width, got.width) << c.what;
            EXPECT_FLOAT_EQ(want.height, got.height) << c.what;
        }
    }
    VeltoEngine::Rect screen{1, 2, 3, 4}, source{5, 6, 7, 8};
    EXPECT_FALSE(GUI_CalcScaledTextureRects(VeltoEngine::Rect{0, 0, 10, 10}, ScaleMode(3), 1.0f, screen, source));
    EXPECT_EQ(1.0f, screen.x);
    EXPECT_EQ(8.0f, source.height);
}

// Pressed over itself the button takes the hot control and reports nothing; repaints report it held
// while the mouse is over it; the release over it reports true, elsewhere false; a press outside is
// not used.
TEST_F(GUIControlsTest, TheRepeatButtonsPressHoldAndRelease)
{
    const VeltoEngine::Rect button{10, 10, 100, 40};
    VeltoEngine::GUIStyle* none = GUIStyle_get_none();
    auto step = [&](int32_t type, float x, float y, bool* used = nullptr) {
        VeltoEngine::Event* event = EnterGUI(type, x, y);
        const bool result = GUI_DoRepeatButton(button, GUIContent_get_none(), none, FocusType::Passive);
        if (used != nullptr)
            *used = Event_get_type(event) == kInputEventUsed;
        LeaveGUI(event);
        return result;
    };
    bool used = true;
    EXPECT_FALSE(step(kInputEventMouseDown, 200, 200, &used));
    EXPECT_FALSE(used);
    EXPECT_EQ(0, GUIUtility_get_hotControl());

    EXPECT_FALSE(step(kInputEventMouseDown, 50, 20, &used));
    EXPECT_TRUE(used);
    EXPECT_NE(0, GUIUtility_get_hotControl());
    EXPECT_TRUE(step(int32_t(EventType::Repaint), 50, 20));
    EXPECT_FALSE(step(int32_t(EventType::Repaint), 300, 20));
    EXPECT_TRUE(step(kInputEventMouseUp, 50, 20, &used));
    EXPECT_TRUE(used);
    EXPECT_EQ(0, GUIUtility_get_hotControl());
    EXPECT_FALSE(step(int32_t(EventType::Repaint), 50, 20));

    // Released away from the button: no press reported, the hot control let go.
    (void)step(kInputEventMouseDown, 50, 20);
    EXPECT_FALSE(step(kInputEventMouseUp, 300, 20));
    EXPECT_EQ(0, GUIUtility_get_hotControl());
}

// A group of GUIContent.none in GUIStyle.none draws nothing and never marks the mouse used, but still
// clips what follows.
TEST_F(GUIControlsTest, AGroupWithoutContentOrStyleStillClips)
{
    VeltoEngine::Event* event = EnterGUI(kInputEventMouseDown, 50, 50);
    GUIState& state = GetGUIState(0);
    state.mouseUsed = 0;
    GUI_BeginGroup(VeltoEngine::Rect{40, 40, 100, 100}, GUIContent_get_none(), GUIStyle_get_none());
    EXPECT_EQ(0, state.mouseUsed);
    EXPECT_FLOAT_EQ(10.0f, Event_get_mousePosition(event).x);
    GUI_EndGroup();
    EXPECT_FLOAT_EQ(50.0f, Event_get_mousePosition(event).x);

    GUI_BeginGroup(VeltoEngine::Rect{40, 40, 100, 100}, GUIContent_Temp(managed::StringNew("x")), GUIStyle_get_none());
    EXPECT_EQ(1, state.mouseUsed);
    GUI_EndGroup();
    LeaveGUI(event);
}

TEST_F(GUIControlsTest, ControlsOutsideOnGUIRaiseArgumentException)
{
    ASSERT_EQ(0, GetGUIState(0).guiDepth);
    const std::string kOutside = "System.ArgumentException: GUI functions can only be called from inside OnGUI.";
    EXPECT_EQ(kOutside, ManagedRaisedText([] { (void)GUI_Button(VeltoEngine::Rect{0, 0, 10, 10}, managed::StringNew("b")); }));
    EXPECT_EQ(kOutside, ManagedRaisedText([] { GUI_set_skin(nullptr); }));
    EXPECT_EQ(kOutside, ManagedRaisedText([] { GUI_EndGroup(); }));
}
}  // namespace gui_controls_tests
