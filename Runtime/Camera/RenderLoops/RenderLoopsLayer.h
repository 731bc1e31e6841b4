#pragma once
// The render loops' part of the engine's start: the camera services that draw a culled scene and
// describe render nodes' light probes, and the reflection probes' camera and lighting services.
struct CameraServices;
struct LightingServices;

void FillRenderLoopsCameraServices(CameraServices& camera);
// The reflection probe manager's members of both records.
void FillReflectionProbeServices(CameraServices& camera, LightingServices& lighting);
void InstallRenderLoopsLayer();
