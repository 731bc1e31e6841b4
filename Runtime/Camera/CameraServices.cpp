/*
 * Supplies the CameraServices record through the shared service-record macro.
 */
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(CameraServices)
