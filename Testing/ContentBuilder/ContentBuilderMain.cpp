// Writes the player's sample bundle at build time: VeltoContentBuilder <bundle folder>
// [--script <assembly> <namespace> <class>] (the first scene's behaviour; the sample script without).
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/MessageHandler.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Testing/ContentBuilder/ContentBuilder.h"

int main(int argc, char** argv)
{
    contentbuilder::SampleOptions options;
    if (argc == 6 && std::strcmp(argv[2], "--script") == 0)
    {
        options.scriptAssembly = argv[3];
        options.scriptNamespace = argv[4];
        options.scriptClass = argv[5];
    }
    else if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <bundle folder> [--script <assembly> <namespace> <class>]\n", argv[0]);
        return 2;
    }
    SetMainThreadID(CurrentThreadID());
    GetMemoryManager().InitializeMainThreadAllocators();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    contentbuilder::ProvideBundleClassImplementations();
    RegisterEngineClasses();
    GetTypeRegistry().FinalizeTypes();
    GetMessageHandlerTable().Initialize(TYPEOF(Object));
    BuildManagerTypeTable();
    GetTypeRegistry().CallTypeInitCallbacks();
    contentbuilder::InstallBundleLayerServices();

    std::string error;
    if (!contentbuilder::WriteSampleBundle(argv[1], options, error))
    {
        std::fprintf(stderr, "VeltoContentBuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
