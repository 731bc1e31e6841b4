#include <cstring>

#include <gtest/gtest.h>

#include "Runtime/Utilities/LayerRegistry.h"

// The module takes part in the engine's start through its one layer registration.
TEST(ParticleSystemLayer, RegistersItsInstallerInTheLayerTable)
{
    bool found = false;
    for (size_t i = 0; i < GetRegisteredLayerCount(); ++i)
        found = found || std::strcmp(GetRegisteredLayer(i).library, "VeltoParticleSystem") == 0;
    EXPECT_TRUE(found);
    EXPECT_GE(GetLayerTableIndex("VeltoParticleSystem"), 0);
}
