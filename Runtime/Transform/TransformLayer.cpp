/*
 * Registers an installer that wires the transform layer into the object services.
 */
#include "Runtime/Transform/TransformServices.h"

#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

void InstallTransformLayer()
{
    // Working on a copy keeps what other layers already filled in.
    ObjectServices services = GetObjectServices();
    FillTransformLayer(services);
    InstallObjectServices(services);
}

namespace
{
    LayerRegistration s_TransformLayer({"VeltoTransform", &InstallTransformLayer, nullptr, nullptr});
}
