#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Only the module's static declarations (TerrainStatics.cpp, TreeStatics.cpp) run in this
    // player: the registration makes it one of the player's modules.
    LayerRegistration s_TerrainLayer({"VeltoTerrain", nullptr, nullptr, nullptr});
}
