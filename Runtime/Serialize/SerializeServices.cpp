#include "Runtime/Serialize/SerializeServices.h"

namespace
{
    constinit SerializeServices s_SerializeServices{};
}

const SerializeServices& GetSerializeServices() { return s_SerializeServices; }
void InstallSerializeServices(const SerializeServices& services) { s_SerializeServices = services; }
void ResetSerializeServices() { s_SerializeServices = SerializeServices(); }
