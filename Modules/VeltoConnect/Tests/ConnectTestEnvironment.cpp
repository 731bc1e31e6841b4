// The connect tests' process: the cloud tests' (the object model with the cloud services manager's
// class, the file system, job system and web-request module the service handler needs, and a home
// folder of its own, under which the persistent data path and so the analytics service folder lie)
// with the connect settings' and the build, player, quality and graphics settings' classes and the
// type-tree conversions of the safe read.
#include "Modules/CloudWebServices/Tests/CloudTestEnvironment.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace
{
    class ConnectTestEnvironment : public cloudtest::CloudServicesTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            cloudtest::CloudServicesTestEnvironment::BeforeEngineClasses();
            RegisterAllConversions();
            ProvideVeltoConnectClassImplementation();
            ProvideSettingsClassImplementations();
        }
    };
}

VELTO_TEST_ENVIRONMENT(ConnectTestEnvironment);
