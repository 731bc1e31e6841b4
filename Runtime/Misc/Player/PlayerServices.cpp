/*
 * Defines the PlayerServices record through the shared service-record macro.
 */
#include "Runtime/Misc/Player/PlayerServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(PlayerServices)
