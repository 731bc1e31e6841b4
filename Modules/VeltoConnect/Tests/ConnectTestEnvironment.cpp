// The connect tests' process: the object model with the connect settings' class, the type-tree
// conversions of the safe read, and the file system and read manager the serialized-file reader
// needs.
#include "Modules/VeltoConnect/VeltoConnectSettings.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    class ConnectTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            RegisterAllConversions();
            ProvideVeltoConnectClassImplementation();
        }
    };
}

VELTO_TEST_ENVIRONMENT(ConnectTestEnvironment);
