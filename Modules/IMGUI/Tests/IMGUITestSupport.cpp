#include "Modules/IMGUI/Tests/IMGUITestSupport.h"


void IMGUITestEnvironment::AfterEngineClasses()
{
    ScriptComponentTestEnvironment::AfterEngineClasses();
    RegisterGUIDispatchTestImage();
}

VELTO_TEST_ENVIRONMENT(IMGUITestEnvironment);
