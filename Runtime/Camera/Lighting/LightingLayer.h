#pragma once
// The lighting library's part of the engine's start: lights and the render settings serve the
// cameras' per-frame light update, light culling and scene capture, and the graphics settings' light
// colour refresh.
struct CameraServices;
struct SettingsServices;

void FillLightingCameraServices(CameraServices& camera);
void FillLightingSettingsServices(SettingsServices& settings);
void InstallLightingLayer();
// The Light and RenderSettings classes (after the built-in texture callbacks are provided).
void ProvideLightingClassImplementations();
