#pragma once
// The render loops' part of the engine's start: the camera services that draw a culled scene and
// describe render nodes' light probes.
struct CameraServices;

void FillRenderLoopsCameraServices(CameraServices& camera);
void InstallRenderLoopsLayer();
