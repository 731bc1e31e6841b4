/*
 * Gives the test process a temporary HOME of its own, then brings up the engine services the cloud
 * tests need. TearDown cleans up the web-request module and deletes that folder.
 */
#include "Modules/CloudWebServices/Tests/CloudTestEnvironment.h"

#include <cstdlib>
#include <unistd.h>

#include "Modules/CloudWebServices/CloudWebServicesManager.h"
#include "Modules/VeltoWebRequest/WebRequestLayer.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Jobs/Jobs.h"

namespace cloudtest
{
    void CloudServicesTestEnvironment::BeforeEngineClasses()
    {
        // mkdtemp writes the generated name over the six X's, so this has to be a writable array.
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

    void CloudServicesTestEnvironment::TearDown()
    {
        VeltoWebRequestModuleCleanup();
        // m_Home is empty when mkdtemp failed; HOME was then left alone and nothing is deleted.
        if (!m_Home.empty())
            (void)std::system(("rm -rf '" + m_Home + "'").c_str());
    }
}
