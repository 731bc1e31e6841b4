/*
 * Keeps the single record of clipboard callbacks; installing copies over it, and resetting
 * restores the null defaults.
 */
#include "ManagedApi/IMGUIModule/IMGUIServices.h"

namespace
{
    IMGUIServices s_IMGUIServices{};
}

const IMGUIServices& GetIMGUIServices() { return s_IMGUIServices; }

void InstallIMGUIServices(const IMGUIServices& services) { s_IMGUIServices = services; }

void ResetIMGUIServices() { s_IMGUIServices = IMGUIServices(); }
