#pragma once
// The process of the cloud service tests and of the tests above them (connect): the object model
// with the services manager's class, the file system, the job system and the web-request module,
// and a home folder of its own, under which the persistent data path (and so every service folder)
// lies. An executable adds it (or a subclass that provides more classes) with VELTO_TEST_ENVIRONMENT.
#include <string>

#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace cloudtest
{
    class CloudServicesTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override;
        void TearDown() override;

    private:
        std::string m_Home;
    };
}
