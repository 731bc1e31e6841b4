// The connect tests' process: the object model with the connect settings', the cloud services
// manager's and the build, player, quality and graphics settings' classes, the type-tree
// conversions of the safe read, the file system, job system and web-request module the service
// handler needs, and a home folder of its own, under which the persistent data path (and so the
// analytics service folder) lies.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Misc/Settings/SettingsLayer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class ConnectTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            char folder[] = "/tmp/velto-connect-tests-XXXXXX";
            if (mkdtemp(folder) != nullptr)
            {
                m_Home = folder;
                setenv("HOME", folder, 1);
            }
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            if (!IsJobQueueCreated())
                CreateJobSystem();
            InstallWebRequestLayer();
            VeltoWebRequestModuleInitialize();
            RegisterAllConversions();
            ProvideVeltoConnectClassImplementation();
            ProvideCloudWebServicesClassImplementation();
            ProvideSettingsClassImplementations();
        }

        void TearDown() override
        {
            VeltoWebRequestModuleCleanup();
            if (!m_Home.empty())
                (void)std::system(("rm -rf '" + m_Home + "'").c_str());
        }

    private:
        std::string m_Home;
    };
}

VELTO_TEST_ENVIRONMENT(ConnectTestEnvironment);
