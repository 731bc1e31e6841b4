/*
 * Expands the service-record macro for MaterialsServices, whose accessors the header declares.
 */
#include "Runtime/Shaders/Material/MaterialsServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(MaterialsServices)
