#include "Runtime/Objects/Core/ObjectServices.h"

namespace
{
    constinit ObjectServices s_ObjectServices{};
}

const ObjectServices& GetObjectServices() { return s_ObjectServices; }
void InstallObjectServices(const ObjectServices& services) { s_ObjectServices = services; }
void ResetObjectServices() { s_ObjectServices = ObjectServices(); }
