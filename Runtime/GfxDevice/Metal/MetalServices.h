#pragma once
// What the Metal device needs from the application shell above it: the Metal device and framework
// bundle the shell chose, the main display's command queue, surfaces and drawables, the frame's
// start and end notices, and the frame statistics report. Every member may be null; its comment
// names the default.
#include "Platform/Metal/MetalLayer.h"

struct RenderSurfaceBase;

struct MetalServices
{
    // The Metal device chosen at start-up. Null: no device (the Metal device is not created).
    // Filled by VeltoAppShell.
    mtl::DeviceRef (*getMetalDevice)() = nullptr;
    // The loaded Metal framework bundle. Null: the process's bundle (mtl::MetalBundle).
    // Filled by VeltoAppShell.
    mtl::BundleRef (*getMetalBundle)() = nullptr;
    // Adds the capability methods old systems lack to the device's classes. Null: nothing.
    // Filled by VeltoAppShell.
    void (*addMetalCapabilityShims)(const mtl::DeviceRef& device) = nullptr;
    // Sends initRendering to the main display, once before the device is taken. Null: nothing.
    // Filled by VeltoAppShell.
    void (*initMainDisplayRendering)() = nullptr;
    // The system version, major x 10000 + minor x 100 + patch. Null: the Metal device's answer.
    // Filled by VeltoAppShell.
    int (*getOSVersionPacked)() = nullptr;
    // A quarter of the physical memory in MB rounded up to a power of two. Null: 256.
    // Filled by VeltoAppShell.
    float (*estimateVideoMemoryMB)() = nullptr;
    // The main display surface's command queue; every command buffer comes from it. Null: none
    // (no command buffer is made).
    // Filled by VeltoAppShell.
    mtl::CommandQueueRef (*mainDisplayCommandQueue)() = nullptr;
    // The main display's colour and depth render surfaces, made the back buffer at each frame
    // start. Null: the device's default back-buffer records.
    // Filled by VeltoAppShell.
    RenderSurfaceBase* (*mainDisplayColorSurface)() = nullptr;
    // Filled by VeltoAppShell.
    RenderSurfaceBase* (*mainDisplayDepthSurface)() = nullptr;
    // The next drawable's texture of a display surface (the drawable source of a surface), or
    // null. Null: no drawable.
    // Filled by VeltoAppShell.
    mtl::TextureRef (*metalNextDrawable)(void* displaySurface) = nullptr;
    // The display manager's frame notices: rendering of the frame ended (the shell presents its
    // drawable on GetMetalPresentCommandBuffer), and rendering of the next frame starts. Null:
    // nothing.
    // Filled by VeltoAppShell.
    void (*endFrameRendering)() = nullptr;
    // Filled by VeltoAppShell.
    void (*startFrameRendering)() = nullptr;
    // Hands the frame's device statistics to the shell when the device presents. Null: nothing.
    // Filled by VeltoAppShell.
    void (*reportGfxDeviceStatsToAppShell)() = nullptr;
    // Makes the main display surface the engine's back buffer again (before a screenshot). Null:
    // the back buffer stays as it is.
    // Filled by VeltoAppShell.
    void (*rebindMainDisplayBackBuffer)() = nullptr;
    // Whether the player asked for wide colour (the default render-texture format follows it).
    // Null: not asked.
    // Filled by VeltoAppShell.
    bool (*getWideColorRequested)() = nullptr;
};

const MetalServices& GetMetalServices();
void InstallMetalServices(const MetalServices& services);
void ResetMetalServices();
