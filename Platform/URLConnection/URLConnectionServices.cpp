#include "Platform/URLConnection/URLConnectionServices.h"

namespace
{
    URLConnectionServices s_Services;
}

const URLConnectionServices& GetURLConnectionServices() { return s_Services; }
void InstallURLConnectionServices(const URLConnectionServices& services) { s_Services = services; }
void ResetURLConnectionServices() { s_Services = URLConnectionServices(); }
