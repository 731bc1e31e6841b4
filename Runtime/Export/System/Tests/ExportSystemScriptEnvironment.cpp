// The system calls that need a script manager, engine objects with managed wrappers and files: the
// export layer's environment with the resource manager's class and the system calls registered as
// the runtime starts.
#include "Runtime/Export/System/ExportSystemLayer.h"
#include "Runtime/Export/Tests/ExportTestSupport.h"
#include "Runtime/Misc/Assets/ResourceManager.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Testing/Harness/EngineTestEnvironment.h"

namespace
{
    class ExportSystemScriptEnvironment : public ExportTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ExportTestEnvironment::BeforeEngineClasses();
            ProvideResourceManagerClassImplementation();
            ProvidePreloadDataClassImplementation();
        }
        void AfterEngineClasses() override
        {
            InstallExportSystemLayer();
            ExportTestEnvironment::AfterEngineClasses();
        }
    };
}

VELTO_TEST_ENVIRONMENT(ExportSystemScriptEnvironment);
