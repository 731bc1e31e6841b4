/*
 * Instantiates the service record through which the settings managers call out.
 */
#include "Runtime/Misc/Settings/SettingsServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(SettingsServices)
