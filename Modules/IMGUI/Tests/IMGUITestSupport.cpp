#include "Modules/IMGUI/Tests/IMGUITestSupport.h"

#include "ManagedApi/IMGUIModule/IMGUIModule.h"


void IMGUITestEnvironment::AfterEngineClasses()
{
    ScriptComponentTestEnvironment::AfterEngineClasses();
    RegisterIMGUIModuleImage();
    RegisterGUIDispatchTestImage();
}

VELTO_TEST_ENVIRONMENT(IMGUITestEnvironment);
