/*
 * Defines the service record through which the component rules reach scripts.
 */
#include "Runtime/Misc/ComponentRules/ComponentRulesServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ComponentRulesServices)
