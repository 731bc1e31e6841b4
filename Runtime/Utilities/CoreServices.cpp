#include "Runtime/Utilities/CoreServices.h"

namespace
{
    // Constant-initialised: providers that install during static initialisation (and the memory
    // manager, built on first use) always see a valid record.
    constinit CoreServices s_CoreServices{};
}

const CoreServices& GetCoreServices() { return s_CoreServices; }
void InstallCoreServices(const CoreServices& services) { s_CoreServices = services; }
void ResetCoreServices() { s_CoreServices = CoreServices(); }
