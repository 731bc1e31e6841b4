/*
 * Applies the service-record macro to PhysicsServices, the physics module's callback table.
 */
#include "Modules/Physics/PhysicsServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(PhysicsServices)
