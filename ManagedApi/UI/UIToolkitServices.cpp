/*
 * Keeps one constant-initialised services record, ready before dynamic initialisers run, read by
 * reference and overwritten whole on install or reset.
 */
#include "ManagedApi/UI/UIToolkitServices.h"

namespace
{
    constinit UIToolkitServices s_UIToolkitServices{};
}

const UIToolkitServices& GetUIToolkitServices() { return s_UIToolkitServices; }

void InstallUIToolkitServices(const UIToolkitServices& services) { s_UIToolkitServices = services; }

void ResetUIToolkitServices() { s_UIToolkitServices = UIToolkitServices(); }
