#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // The texture download module has no start-up or clean-up work and fills no service record.
    LayerRegistration s_VeltoWebRequestTextureLayer({"VeltoWebRequestTexture", nullptr, nullptr, nullptr});
}
