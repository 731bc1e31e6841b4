// GUILayout over the layout driver and the real controls: the option makers, spaces in rows and
// columns, the toolbar's reserved size and its one-button style, rows without a box, areas and the
// used event, a scroll view's group settings and a mismatched group, and a focused text field's room
// for the composition string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagedApi/CoreModule/RectTransformApi.h"
#include "ManagedApi/CoreModule/SerializationApi.h"
#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/GUI.h"
#include "ManagedApi/IMGUIModule/GUIContent.h"
#include "ManagedApi/IMGUIModule/GUILayout.h"
#include "ManagedApi/IMGUIModule/GUILayoutEntry.h"
#include "ManagedApi/IMGUIModule/GUILayoutUtility.h"
#include "ManagedApi/IMGUIModule/GUISkin.h"
#include "ManagedApi/IMGUIModule/GUIStyle.h"
#include "ManagedApi/IMGUIModule/GUIUtility.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Input/InputEvent.h"

namespace gui_layout_api_tests
{
using namespace VeltoEngine;
using VeltoEngine::GUIContent;
using VeltoEngine::GUIStyle;
using VeltoEngine::Rect;

namespace
{
    // What the styles drew: the content's text and the rectangle.
    struct LayoutAPIDraw
    {
        void* style;
        std::string text;
        Rect position;
    };
    std::vector<LayoutAPIDraw> g_LayoutAPIDraws;
    std::string LayoutAPIText(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string result = utf8 != nullptr ? utf8 : "";
        managed::FreeText(utf8);
        return result;
    }
    std::string LayoutAPIContentText(managed::Object* content)
    {
        return content != nullptr ? LayoutAPIText(static_cast<GUIContent*>(content)->m_Text) : std::string();
    }
    void LayoutAPIRecordDraw(managed::Object* content, const Internal_DrawArguments* arguments)
    {
        g_LayoutAPIDraws.push_back({arguments->target, LayoutAPIContentText(content), arguments->position});
    }
    void LayoutAPIRecordDraw2(void* style, const Rect* position, managed::Object* content, int32_t, int32_t)
    {
        g_LayoutAPIDraws.push_back({style, LayoutAPIContentText(content), *position});
    }
    void LayoutAPIRecordSelectionDraw(managed::Object* content, const Internal_DrawWithTextSelectionArguments*)
    {
        g_LayoutAPIDraws.push_back({nullptr, LayoutAPIContentText(content), Rect{}});
    }
    std::string g_LayoutAPIComposition;
    managed::String* LayoutAPIComposition() { return managed::StringNew(g_LayoutAPIComposition.c_str()); }
    int32_t LayoutAPIDesktopPlatform() { return 13; }  // no on-screen keyboard: text fields take the desktop path
    void LayoutAPISetTextFieldInput(int32_t) {}
    void LayoutAPISetCompositionCursor(const float*) {}
    float LayoutAPIRealtime() { return 0.0f; }
    int32_t LayoutAPIScreenWidth() { return 300; }
    int32_t LayoutAPIScreenHeight() { return 200; }

    const char* const kLayoutAPICalls[] = {
        "VeltoEngine.GUIStyle::Internal_Draw",
        "VeltoEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2",
        "VeltoEngine.GUIStyle::Internal_DrawWithTextSelection",
        "VeltoEngine.Input::get_compositionString",
        "VeltoEngine.Screen::get_width",
        "VeltoEngine.Screen::get_height",
        "VeltoEngine.Application::get_platform",
        "VeltoEngine.GUIUtility::set_textFieldInput",
        "VeltoEngine.Input::INTERNAL_set_compositionCursorPos",
        "VeltoEngine.Time::get_realtimeSinceStartup",
    };
    const void* const kLayoutAPIStandIns[] = {
        reinterpret_cast<const void*>(&LayoutAPIRecordDraw),   reinterpret_cast<const void*>(&LayoutAPIRecordDraw2),
        reinterpret_cast<const void*>(&LayoutAPIRecordSelectionDraw),
        reinterpret_cast<const void*>(&LayoutAPIComposition),  reinterpret_cast<const void*>(&LayoutAPIScreenWidth),
        reinterpret_cast<const void*>(&LayoutAPIScreenHeight), reinterpret_cast<const void*>(&LayoutAPIDesktopPlatform),
        reinterpret_cast<const void*>(&LayoutAPISetTextFieldInput), reinterpret_cast<const void*>(&LayoutAPISetCompositionCursor),
        reinterpret_cast<const void*>(&LayoutAPIRealtime),
    };

    GUIStyle* LayoutAPIStyle(const char* name, float fixedWidth, float fixedHeight, int32_t marginLeft = 0, int32_t marginRight = 0)
    {
        GUIStyle* style = GUIStyle_New();
        GUIStyle_set_name(style, managed::StringNew(name));
        GUIStyle_set_fixedWidth(style, fixedWidth);
        GUIStyle_set_fixedHeight(style, fixedHeight);
        GUIStyle_set_stretchWidth(style, false);
        GUIStyle_set_stretchHeight(style, false);
        RectOffset* margin = GUIStyle_get_margin(style);
        RectOffset_set_left(margin, marginLeft);
        RectOffset_set_right(margin, marginRight);
        RectOffset_set_top(margin, 0);
        RectOffset_set_bottom(margin, 0);
        return style;
    }

    managed::Array* LayoutAPIContents(int count)
    {
        managed::Array* contents = managed::ArrayNew(GUIContentClass(), size_t(count));
        for (int i = 0; i < count; ++i)
            managed::ArraySetRef(contents, size_t(i), GUIContent_New(managed::StringNew(std::to_string(i).c_str())));
        return contents;
    }

    class GUILayoutAPITest : public IMGUIManagedTest
    {
    protected:
        void SetUp() override
        {
            IMGUIManagedTest::SetUp();
            for (size_t i = 0; i < std::size(kLayoutAPICalls); ++i)
            {
                m_Saved[i] = managed::LookupInternalCall(kLayoutAPICalls[i]);
                managed::AddInternalCall(kLayoutAPICalls[i], kLayoutAPIStandIns[i]);
            }
            g_LayoutAPIDraws.clear();
            g_LayoutAPIComposition.clear();
            m_Skin = GUI_Statics().skin;
        }
        void TearDown() override
        {
            GUI_Statics().skin = m_Skin;
            GUIUtility_set_keyboardControl(0);
            g_LayoutAPIComposition.clear();
            for (size_t i = 0; i < std::size(kLayoutAPICalls); ++i)
                if (m_Saved[i] != nullptr)
                    managed::AddInternalCall(kLayoutAPICalls[i], m_Saved[i]);
            IMGUIManagedTest::TearDown();
        }
        // One OnGUI of the owner for an event of the type at the mouse position; the layout event
        // ends with the layout pass.
        void Pass(int32_t type, const std::function<void()>& onGUI, float x = 500, float y = 500)
        {
            VeltoEngine::Event* event = EnterGUI(type, x, y);
            GUILayoutUtility_Begin(kOwner);
            onGUI();
            if (type == int32_t(EventType::Layout))
                GUILayoutUtility_Layout();
            LeaveGUI(event);
        }
        // The layout event, then the repaint.
        void Frame(const std::function<void()>& onGUI)
        {
            Pass(int32_t(EventType::Layout), onGUI);
            Pass(int32_t(EventType::Repaint), onGUI);
        }
        static GUILayoutGroup* Root() { return GUILayoutUtility_SelectLayoutCache(kOwner, false)->topLevel; }
        static GUILayoutEntry* EntryAt(GUILayoutGroup* group, int32_t i) { return GUILayoutGroup_EntryAt(group, i); }

        static constexpr int32_t kOwner = 4201;
        const void* m_Saved[std::size(kLayoutAPICalls)] = {};
        GUISkin* m_Skin = nullptr;
    };

    float LayoutAPIFloat(GUILayoutOption* option) { return *static_cast<float*>(managed::ObjectUnbox(option->value)); }
    int32_t LayoutAPIInt(GUILayoutOption* option) { return *static_cast<int32_t*>(managed::ObjectUnbox(option->value)); }
}

TEST_F(GUILayoutAPITest, OptionMakersBoxTheirValues)
{
    using T = GUILayoutOptionType;
    const struct
    {
        GUILayoutOption* option;
        T type;
        float value;
    } floats[] = {{GUILayout_Width(1.5f), T::fixedWidth, 1.5f},   {GUILayout_Height(2), T::fixedHeight, 2},
                  {GUILayout_MinWidth(3), T::minWidth, 3},         {GUILayout_MaxWidth(4), T::maxWidth, 4},
                  {GUILayout_MinHeight(5), T::minHeight, 5}};
    for (const auto& c : floats)
    {
        EXPECT_EQ(c.type, c.option->type);
        EXPECT_EQ(c.value, LayoutAPIFloat(c.option)) << int32_t(c.type);
    }
    EXPECT_EQ(T::stretchWidth, GUILayout_ExpandWidth(true)->type);
    EXPECT_EQ(1, LayoutAPIInt(GUILayout_ExpandWidth(true)));
    EXPECT_EQ(0, LayoutAPIInt(GUILayout_ExpandWidth(false)));
    EXPECT_EQ(T::stretchHeight, GUILayout_ExpandHeight(false)->type);
    EXPECT_EQ(0, LayoutAPIInt(GUILayout_ExpandHeight(false)));
}

// A space takes only the height in a column and only the width in a row, and never stretches; a
// flexible space stretches with a weight far above any control's.
TEST_F(GUILayoutAPITest, SpacesReserveAlongTheirGroupOnly)
{
    GUIStyle* fixed = LayoutAPIStyle("fixed", 40, 20);
    Frame([&] {
        GUILayout_Space(15);
        GUILayout_BeginHorizontal(nullptr);
        GUILayout_Space(25);
        GUILayout_Box(managed::StringNew("a"), fixed, nullptr);
        GUILayout_FlexibleSpace();
        GUILayout_Box(managed::StringNew("b"), fixed, nullptr);
        GUILayout_EndHorizontal();
    });
    GUILayoutGroup* root = Root();
    ASSERT_EQ(2, GUILayoutGroup_Count(root));
    GUILayoutEntry* columnSpace = EntryAt(root, 0);
    EXPECT_EQ(15.0f, columnSpace->rect.height);
    EXPECT_EQ(0.0f, columnSpace->rect.width);
    EXPECT_EQ(0, columnSpace->stretchWidth);

    auto* row = static_cast<GUILayoutGroup*>(EntryAt(root, 1));
    ASSERT_EQ(4, GUILayoutGroup_Count(row));
    GUILayoutEntry* rowSpace = EntryAt(row, 0);
    EXPECT_EQ(25.0f, rowSpace->rect.width);
    EXPECT_EQ(0, rowSpace->stretchWidth);
    EXPECT_EQ(0, rowSpace->stretchHeight);
    EXPECT_EQ(10000, EntryAt(row, 2)->stretchWidth);

    // The boxes drew after the spaces (the owner's tree is only as wide as it asks, so the flexible
    // space has nothing to take here).
    ASSERT_EQ(2u, g_LayoutAPIDraws.size());
    EXPECT_EQ(25.0f, g_LayoutAPIDraws[0].position.x);
    EXPECT_EQ(15.0f, g_LayoutAPIDraws[0].position.y);
    EXPECT_EQ(65.0f, g_LayoutAPIDraws[1].position.x);
}

// Three buttons of 40, 60 and 50 with gaps of 2, 2 and 0 reserve three times the widest plus the gaps
// at a fixed width, the sum fitted to content; a single button measures and draws with the given style.
TEST_F(GUILayoutAPITest, ToolbarReservesItsButtonsAndOneButtonUsesTheGivenStyle)
{
    GUIStyle* base = LayoutAPIStyle("tb", 33, 20);
    GUIStyle* left = LayoutAPIStyle("tbleft", 40, 20, 0, 2);
    GUIStyle* mid = LayoutAPIStyle("tbmid", 60, 20, 0, 2);
    GUIStyle* right = LayoutAPIStyle("tbright", 50, 20, 0, 0);
    GUISkin* skin = GUISkin_New();
    GUISkin_OnEnable(skin);
    managed::Array* customs = managed::ArrayNew(managed::ClassOf<GUIStyle>(), 3);
    managed::ArraySetRef(customs, 0, left);
    managed::ArraySetRef(customs, 1, mid);
    managed::ArraySetRef(customs, 2, right);
    GUISkin_set_customStyles(skin, customs);
    GUI_Statics().skin = skin;

    const struct
    {
        int count;
        ButtonSizing sizing;
        float width;
    } cases[] = {{3, ButtonSizing::FixedWidth, 184}, {3, ButtonSizing::FitToContent, 154}, {1, ButtonSizing::FixedWidth, 33}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.count);
        g_LayoutAPIDraws.clear();
        managed::Array* contents = LayoutAPIContents(c.count);
        Frame([&] { EXPECT_EQ(0, GUILayout_Toolbar(0, contents, base, c.sizing, nullptr)); });
        GUILayoutEntry* entry = EntryAt(Root(), 0);
        EXPECT_EQ(c.width, entry->minWidth);
        EXPECT_EQ(c.width, entry->maxWidth);
        EXPECT_EQ(20.0f, entry->maxHeight);
        ASSERT_EQ(size_t(c.count), g_LayoutAPIDraws.size());
        if (c.count == 1)
            EXPECT_EQ(base->m_Ptr, g_LayoutAPIDraws[0].style);
        else
            EXPECT_EQ(left->m_Ptr, g_LayoutAPIDraws[2].style);  // the selected first button, last
    }
}

// A row or column draws its box only when it has a style or content.
TEST_F(GUILayoutAPITest, GroupsWithoutStyleOrContentDrawNoBox)
{
    GUIStyle* boxed = LayoutAPIStyle("boxed", 0, 0);
    const struct
    {
        bool vertical;
        GUIContent* content;
        GUIStyle* style;
        size_t draws;
    } cases[] = {
        {false, GUIContent_get_none(), GUIStyle_get_none(), 0},
        {false, GUIContent_get_none(), boxed, 1},
        {true, GUIContent_get_none(), GUIStyle_get_none(), 0},
        {true, GUIContent_New(managed::StringNew("title")), GUIStyle_get_none(), 1},
    };
    for (const auto& c : cases)
    {
        g_LayoutAPIDraws.clear();
        Frame([&] {
            if (c.vertical)
                GUILayout_BeginVertical(c.content, c.style, nullptr);
            else
                GUILayout_BeginHorizontal(c.content, c.style, nullptr);
            GUILayoutUtility_GetRect(10, 10, GUIStyle_get_none(), nullptr);
            GUILayoutUtility_EndLayoutGroup();
        });
        EXPECT_EQ(c.draws, g_LayoutAPIDraws.size()) << c.vertical;
        EXPECT_EQ(c.vertical, static_cast<GUILayoutGroup*>(EntryAt(Root(), 0))->isVertical);
    }
}

// An area lays its content out from its screen position at its size, a flexible space taking the
// surplus of its row; in a used event EndArea leaves
// the group stack as it is.
TEST_F(GUILayoutAPITest, AreasPlaceTheirContentAndUsedEventsLeaveTheStack)
{
    GUIStyle* fixed = LayoutAPIStyle("fixed", 40, 20);
    auto area = [&] {
        GUILayout_BeginArea(Rect{10, 20, 200, 100});
        GUILayout_BeginHorizontal(nullptr);
        GUILayout_FlexibleSpace();
        GUILayout_Box(managed::StringNew("a"), fixed, nullptr);
        GUILayout_EndHorizontal();
    };
    const std::string raised = ManagedRaisedText([&] {
        Frame([&] {
            area();
            GUILayout_EndArea();
        });
    });
    ASSERT_EQ("", raised);
    GUILayoutGroup* windows = GUILayoutUtility_SelectLayoutCache(kOwner, false)->windows;
    ASSERT_EQ(1, GUILayoutGroup_Count(windows));
    const Rect areaRect = EntryAt(windows, 0)->rect;
    EXPECT_EQ(10.0f, areaRect.x);
    EXPECT_EQ(20.0f, areaRect.y);
    EXPECT_EQ(200.0f, areaRect.width);
    EXPECT_EQ(100.0f, areaRect.height);
    ASSERT_EQ(1u, g_LayoutAPIDraws.size());
    EXPECT_EQ(160.0f, g_LayoutAPIDraws[0].position.x);  // inside the area's group

    // A frame's events after its layout event: a used one, then the repaint.
    Pass(int32_t(EventType::Layout), [&] {
        area();
        GUILayout_EndArea();
    });
    EXPECT_EQ("", ManagedRaisedText([&] { Pass(int32_t(EventType::Used), [&] {
        const int32_t depth = GUILayoutCache_GroupDepth(GUILayoutUtility_current());
        GUILayout_BeginArea(Rect{10, 20, 200, 100});
        EXPECT_EQ(depth + 1, GUILayoutCache_GroupDepth(GUILayoutUtility_current()));
        GUILayout_EndArea();
        EXPECT_EQ(depth + 1, GUILayoutCache_GroupDepth(GUILayoutUtility_current()));
        GUIClip_Internal_Pop();
    }); }));
    EXPECT_EQ("", ManagedRaisedText([&] { Pass(int32_t(EventType::Repaint), [&] {
        const int32_t depth = GUILayoutCache_GroupDepth(GUILayoutUtility_current());
        area();
        GUILayout_EndArea();
        EXPECT_EQ(depth, GUILayoutCache_GroupDepth(GUILayoutUtility_current()));
    }); }));
}

// The layout event sets the scroll view's group up from the call; a later event that finds another
// kind of group there raises.
TEST_F(GUILayoutAPITest, ScrollViewGroupsTakeTheirSettingsAndRefuseAnotherGroup)
{
    GUIStyle* horizontal = LayoutAPIStyle("h", 0, 0);
    GUIStyle* vertical = LayoutAPIStyle("v", 0, 0);
    GUIScrollGroup* group = nullptr;
    Pass(int32_t(EventType::Layout), [&] {
        GUILayout_BeginScrollView(Vector2{0, 0}, true, false, horizontal, vertical, GUIStyle_get_none(),
                                  GUILayoutOption_NewArray({GUILayout_Height(120)}));
        // As the call left it, before the layout pass measures the content.
        GUILayoutEntry* entry = GUILayoutUtility_current()->topLevel;
        ASSERT_EQ(GUIScrollGroupClass(), managed::ObjectGetClass(entry));
        group = static_cast<GUIScrollGroup*>(entry);
        EXPECT_TRUE(group->isVertical);
        EXPECT_TRUE(group->resetCoords);
        EXPECT_EQ(1, group->stretchWidth);
        EXPECT_EQ(0, group->stretchHeight);  // the options come after: a fixed height does not stretch
        EXPECT_EQ(horizontal, group->horizontalScrollbar);
        EXPECT_EQ(vertical, group->verticalScrollbar);
        EXPECT_TRUE(group->needsHorizontalScrollbar);
        EXPECT_FALSE(group->needsVerticalScrollbar);
        GUILayoutUtility_GetRect(10, 10, GUIStyle_get_none(), nullptr);
        GUILayout_EndScrollView();
    });
    ASSERT_NE(nullptr, group);
    EXPECT_EQ(group, EntryAt(Root(), 0));
    EXPECT_EQ(120.0f, group->rect.height);

    Pass(int32_t(EventType::Layout), [&] {
        GUILayout_BeginHorizontal(nullptr);
        GUILayout_EndHorizontal();
    });
    std::string raised;
    Pass(int32_t(EventType::Repaint), [&] { raised = ManagedRaisedText([&] {
            GUILayout_BeginScrollView(Vector2{0, 0}, false, false, horizontal, vertical, GUIStyle_get_none(), nullptr);
        }); });
    EXPECT_EQ(0u, raised.rfind("System.InvalidCastException: ", 0)) << raised;
}

// With keyboard focus the field reserves room for the text being composed, but the field is given,
// and gives back, only its text.
TEST_F(GUILayoutAPITest, AFocusedFieldReservesRoomForTheCompositionButDrawsItsText)
{
    UseIMGUITestFont();
    GUISkin* skin = GUISkin_New();
    GUISkin_OnEnable(skin);
    GUISkin_MakeCurrent(skin);
    GUI_Statics().skin = skin;
    GUIStyle* style = GUIStyle_New();
    static_cast<::GUIStyle*>(style->m_Ptr)->m_Font = PPtr<TextRendering::Font>(UseIMGUITestFont()->GetInstanceID());
    GUIStyle_set_stretchWidth(style, false);
    g_LayoutAPIComposition = "xyz";
    managed::String* text = managed::StringNew("ab");
    int32_t id = 0;
    auto field = [&] {
        id = GUIUtility_GetControlID(0, FocusType::Passive) + 1;  // the field's id comes next
        EXPECT_EQ("ab", LayoutAPIText(GUILayout_DoTextField(text, -1, false, style, nullptr)));
    };
    Pass(int32_t(EventType::Layout), field);
    ASSERT_EQ(1, GUILayoutGroup_Count(Root()));
    const float unfocused = EntryAt(Root(), 0)->maxWidth;
    EXPECT_EQ(2 * kIMGUITestFontAdvance, unfocused);

    GUIUtility_set_keyboardControl(id);
    g_LayoutAPIDraws.clear();
    ASSERT_EQ("", ManagedRaisedText([&] { Frame(field); }));
    EXPECT_EQ(unfocused + 3 * kIMGUITestFontAdvance, EntryAt(Root(), 0)->maxWidth);
    // The field drew (its editor shows the composition over the selection) from a content that held
    // only the text: the text it hands back.
    EXPECT_FALSE(g_LayoutAPIDraws.empty());
}
}  // namespace gui_layout_api_tests

namespace gui_layout_api_tests
{
// Scripts reach the layout through the managed classes: every call is declared with its parameter
// count, and a call through the runtime lands in the same code.
TEST_F(GUILayoutAPITest, ScriptsFindTheLayoutAndToolbarMembers)
{
    const struct
    {
        const char* name;
        int parameters;
    } members[] = {
        {"Width", 1},         {"ExpandHeight", 1},     {"Label", 2},      {"Label", 3},       {"Box", 2},          {"Button", 3},
        {"TextField", 3},     {"TextArea", 3},         {"HorizontalSlider", 6}, {"Toolbar", 4}, {"Toolbar", 5},      {"Space", 1},
        {"FlexibleSpace", 0}, {"BeginHorizontal", 3},  {"EndVertical", 0}, {"BeginArea", 3},  {"EndArea", 0},      {"BeginScrollView", 7},
        {"EndScrollView", 1},
    };
    for (const auto& m : members)
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(GUILayoutClass(), m.name, m.parameters)) << m.name << "/" << m.parameters;

    managed::Class* gui = managed::ClassFromName(managed::ClassGetImage(GUILayoutClass()), "VeltoEngine", "GUI");
    ASSERT_NE(nullptr, gui);
    for (const auto& [name, parameters] : {std::pair{"Toolbar", 5}, std::pair{"Toolbar", 6}, std::pair{"FindSegmentStyles", 7}})
        EXPECT_NE(nullptr, managed::ClassGetMethodFromName(gui, name, parameters)) << name << "/" << parameters;

    managed::Method* width = managed::ClassGetMethodFromName(GUILayoutClass(), "Width", 1);
    ASSERT_NE(nullptr, width);
    float value = 42.0f;
    void* arguments[] = {&value};
    managed::Object* exception = nullptr;
    auto* option = static_cast<GUILayoutOption*>(managed::RuntimeInvoke(width, nullptr, arguments, &exception));
    ASSERT_EQ(nullptr, exception);
    ASSERT_NE(nullptr, option);
    EXPECT_EQ(GUILayoutOptionType::fixedWidth, option->type);
    EXPECT_EQ(42.0f, LayoutAPIFloat(option));
}
}  // namespace gui_layout_api_tests
