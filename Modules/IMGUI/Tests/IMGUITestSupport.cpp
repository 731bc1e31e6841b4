/*
 * Sets up the GUI module's managed tests and lends them a font and a current event. The
 * environment registers class implementations, module images and internal calls around the
 * engine's class setup, and the fixture then resets the shared state for each test. Two file-level
 * variables carry that state: the log lines, which the internal log call appends and SetUp
 * empties, and the test font's instance ID, which UseIMGUITestFont sets and TearDown returns to 0.
 * EnterGUI and LeaveGUI bracket direct calls to controls on GUI state 0.
 */
#include "Modules/IMGUI/Tests/IMGUITestSupport.h"

#include "ManagedApi/IMGUIModule/Event.h"
#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/GUIManagerDrawing.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/GUILayoutTestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputEventQueue.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/PPtr.h"

namespace
{
    std::vector<std::string> g_IMGUIManagedLog;
    // Zero means no test font has been made; keeping the ID rather than a pointer lets each use
    // look the object up again.
    int32_t g_IMGUITestFontID = 0;

    TextRendering::Font* MakeIMGUITestFont()
    {
        TextRendering::Font* font = CreateObjectOfType<TextRendering::Font>();
        font->Reset();
        font->SetFontSize(10);
        font->SetLineSpacing(kIMGUITestFontLineHeight);
        TextRendering::FontState& state = font->GetState();
        state.m_Ascent = 8.0f;
        state.m_Descent = -2.0f;
        // The upper bound is exclusive, so this adds 95 characters. 'A', code 65, gets a uv
        // rectangle starting at x = 65/128, about 0.508, and 1/128 wide.
        for (int code = 32; code < 127; ++code)
        {
            TextRendering::CharacterInfo info;
            info.index = code;
            info.size = 10;
            info.uv = Rectf(float(code) / 128.0f, 0.5f, 1.0f / 128.0f, 0.25f);
            // The negative height runs the glyph from y = 7 down to 0. The space skips this and
            // contributes only its advance.
            if (code != ' ')
                info.vert = Rectf(0.0f, 7.0f, 5.0f, -7.0f);
            info.advance = kIMGUITestFontAdvance;
            state.m_CharacterRects.push_back(info);
        }
        // Runs after the loop because the cache is built from the character rectangles, which were
        // pushed straight into the state.
        state.RebuildCharacterCache();
        return font;
    }
    void IMGUITestLog(int32_t, managed::String* const* message, managed::Object*)
    {
        char* text = managed::StringToUtf8(*message);
        // push_back copies the characters into a std::string, so the UTF-8 buffer can be freed
        // right after. The log type is dropped; only the text is kept.
        g_IMGUIManagedLog.push_back(text);
        managed::FreeText(text);
    }

    class IMGUITestEnvironment : public ScriptComponentTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ScriptComponentTestEnvironment::BeforeEngineClasses();
            ProvideFontClassImplementation();
            ProvideTextureClassImplementations();
            ProvideMeshClassImplementation();
        }
        void AfterEngineClasses() override
        {
            ScriptComponentTestEnvironment::AfterEngineClasses();
            RegisterTextRenderingModuleImage();
            RegisterIMGUIModuleImage();
            RegisterExportInternalCalls();
            ProvideLayoutTestRectOffsets();
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&IMGUITestLog));
        }
    };
}

VELTO_TEST_ENVIRONMENT(IMGUITestEnvironment);

void IMGUIManagedTest::SetUp()
{
    ScriptComponentTest::SetUp();
    g_IMGUIManagedLog.clear();
    // This fixture's TearDown leaves the states in place, so a later test finds them and skips the
    // creation.
    if (!GUIStatesExist())
        CreateGUIStates();
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
}

void IMGUIManagedTest::TearDown()
{
    if (g_IMGUITestFontID != 0)
    {
        // The default style font and the text generator's cache are cleared before the font is
        // deleted, so neither is left referring to a destroyed object.
        SetDefaultStyleFont(nullptr);
        ClearTextMeshGeneratorCache();
        if (Object* font = PPtrResolveInstanceID(g_IMGUITestFontID, TextRendering::Font::GetClassTypeRecord()))
            DeleteEngineObject(font);
        g_IMGUITestFontID = 0;
    }
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
    ScriptComponentTest::TearDown();
}

std::vector<std::string>& IMGUIManagedLog() { return g_IMGUIManagedLog; }

bool IMGUIManagedLogContains(const std::string& part)
{
    for (const std::string& message : g_IMGUIManagedLog)
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}

TextRendering::Font* UseIMGUITestFont()
{
    // An ID whose object no longer resolves falls through, and a new font replaces it.
    if (g_IMGUITestFontID != 0)
        if (Object* font = PPtrResolveInstanceID(g_IMGUITestFontID, TextRendering::Font::GetClassTypeRecord()))
            return static_cast<TextRendering::Font*>(font);
    StartTextRenderingModule();
    TextRendering::Font* font = MakeIMGUITestFont();
    g_IMGUITestFontID = font->GetInstanceID();
    SetDefaultStyleFont(font);
    return font;
}

VeltoEngine::Event* IMGUIManagedTest::EnterGUI(int32_t type, float x, float y, float deltaX, float deltaY)
{
    VeltoEngine::Event* event = VeltoEngine::Event_New(0);
    // This refers to the event's own native data, so the GUI state points into the event until
    // LeaveGUI runs.
    InputEvent& native = *static_cast<InputEvent*>(event->m_Ptr);
    native.type = type;
    native.mousePositionX = x;
    native.mousePositionY = y;
    native.deltaX = deltaX;
    native.deltaY = deltaY;
    GUIState& state = GetGUIState(0);
    // There is one slot for the previous event, so calls must be paired and not nested: a second
    // EnterGUI would overwrite what the first one saved.
    m_PreviousEvent = state.currentEvent;
    state.currentEvent = &native;
    state.BeginOnGUI(m_IDs);
    state.clipState.BeginOnGUI(native);
    state.guiDepth = 1;
    VeltoEngine::Event_set_current(event);
    return event;
}

void IMGUIManagedTest::LeaveGUI(VeltoEngine::Event* event)
{
    GUIState& state = GetGUIState(0);
    // Takes the event EnterGUI returned. The clip state ends before the GUI state, the reverse of
    // how they were begun.
    state.clipState.EndOnGUI(*static_cast<InputEvent*>(event->m_Ptr));
    state.EndOnGUI();
    state.guiDepth = 0;
    state.currentEvent = m_PreviousEvent;
}
