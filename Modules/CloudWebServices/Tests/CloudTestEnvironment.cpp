// The cloud service tests' process: the object model with the services manager's class, the file
// system, the job system and the web-request module, and a home folder of its own, under which
// the persistent data path (and so every service folder) lies.
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Jobs/Jobs.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class CloudTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            char folder[] = "/tmp/velto-cloud-tests-XXXXXX";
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
            ProvideCloudWebServicesClassImplementation();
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

VELTO_TEST_ENVIRONMENT(CloudTestEnvironment);
