/*
 * Defines the service record through which particle systems read wind sources.
 */
#include "Modules/ParticleSystem/ParticleSystemServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ParticleSystemServices)
