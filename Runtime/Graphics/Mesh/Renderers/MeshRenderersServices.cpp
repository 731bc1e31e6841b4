/*
 * Defines, through one macro, the service record the header declares.
 */
#include "Runtime/Graphics/Mesh/Renderers/MeshRenderersServices.h"
#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(MeshRenderersServices)
