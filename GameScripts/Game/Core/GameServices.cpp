/*
 * Expands the service record macro for GameServices, with no other code.
 */
#include "GameScripts/Game/Core/GameServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(GameServices)
