#pragma once
// What the GUI module's in-process tests share: the script component's world with the managed
// runtime, the core module and "VeltoEngine.IMGUIModule.dll", every internal call registered and
// the eight GUI states made. IMGUIManagedTest is the fixture base (ManagedRaisedText of the script
// component's support reads what a call raised); IMGUIManagedLog holds what managed code logged;
// UseIMGUITestFont gives styles a font to measure and lay out text with.
#include <functional>
#include <string>
#include <vector>

#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"

struct InputEvent;

namespace TextRendering
{
    class Font;
}
namespace VeltoEngine
{
    class Event;
}

class IMGUIManagedTest : public ScriptComponentTest
{
protected:
    IMGUIManagedTest() : ScriptComponentTest({"VeltoEngine.IMGUIModule.dll"}) {}
    void SetUp() override;
    void TearDown() override;

    // An event of the type at the mouse position, with the mouse delta, made current on display 0
    // inside OnGUI (the GUI state's current event, begun with the test's control ids and clip, at GUI
    // depth 1), so that a control called directly sees it as a script's OnGUI would; LeaveGUI ends
    // it and puts the state's previous event back.
    VeltoEngine::Event* EnterGUI(int32_t type, float x, float y, float deltaX = 0.0f, float deltaY = 0.0f);
    void LeaveGUI(VeltoEngine::Event* event);

    ControlIDList m_IDs{kMemDynamicArray};
    InputEvent* m_PreviousEvent = nullptr;
};

// What managed code logged through VeltoEngine.Debug since the test began (the engine's log handler
// lives in the system layer, which the tests do not link).
std::vector<std::string>& IMGUIManagedLog();
bool IMGUIManagedLogContains(const std::string& part);

// Makes a static font in memory the font of every style without one (the text module started, so
// styles measure, lay out and place cursors with the real text generator) and returns it; the
// fixture's TearDown destroys it and leaves styles without a font again. Size 10, line spacing 12,
// ascent 8, descent -2; the printable ASCII characters 32 to 126 and nothing else, each with the
// advance kIMGUITestFontAdvance (the space too) and a 5 x 7 glyph, so in a style without padding the
// cursor before character i of a line sits 7 * i points right of its left edge, and any character
// outside ASCII is one the font lacks. Calling it again within a test returns the same font.
inline constexpr float kIMGUITestFontAdvance = 7.0f;
inline constexpr float kIMGUITestFontLineHeight = 12.0f;
TextRendering::Font* UseIMGUITestFont();
