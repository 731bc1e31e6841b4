/*
 * Defines the record that holds the shader asset layer's service callbacks.
 */
#include "Runtime/Shaders/ShaderAsset/ShaderAssetServices.h"

#include "Runtime/Utilities/ServiceRecord.h"

VELTO_DEFINE_SERVICE_RECORD(ShaderAssetServices)
