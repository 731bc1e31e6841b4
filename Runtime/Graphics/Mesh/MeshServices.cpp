/*
 * Defines, through a single macro, the service record that MeshServices.h declares.
 */
#include "Runtime/Graphics/Mesh/MeshServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(MeshServices)
