#pragma once
// The mesh layer's installer: a loaded mesh uploads its geometry to the device when it wakes.
struct MeshServices;

void FillMeshServices(MeshServices& services);
void InstallMeshLayer();
