#include "Modules/IMGUI/Tests/IMGUITestSupport.h"

#include "ManagedApi/IMGUIModule/IMGUIModule.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Tests/GUILayoutTestSupport.h"
#include "Modules/TextRendering/Font.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Input/InputEventQueue.h"

namespace
{
    std::vector<std::string> g_IMGUIManagedLog;
    void IMGUITestLog(int32_t, managed::String* const* message, managed::Object*)
    {
        char* text = managed::StringToUtf8(*message);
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
    if (!GUIStatesExist())
        CreateGUIStates();
    if (InputEventQueue* queue = GetInputEventQueue())
        queue->Clear();
}

void IMGUIManagedTest::TearDown()
{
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
