/*
 * Holds one process-wide table of service functions, which stays at its null defaults until a
 * layer installs its own.
 */
#include "Modules/VeltoWebRequest/Public/WebRequestServices.h"

namespace
{
    WebRequestServices s_Services;
}

const WebRequestServices& GetWebRequestServices() { return s_Services; }
void InstallWebRequestServices(const WebRequestServices& services) { s_Services = services; }
void ResetWebRequestServices() { s_Services = WebRequestServices(); }
