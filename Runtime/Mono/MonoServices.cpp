/*
 * Expands the shared service-record macro for MonoServices, the engine's callback table.
 */
#include "Runtime/Mono/MonoServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(MonoServices)
