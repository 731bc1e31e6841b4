/*
 * Defines the transform service record through the shared service-record macro.
 */
#include "Runtime/Transform/TransformServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(TransformServices)
