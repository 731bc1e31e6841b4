#pragma once
// The OpenGL ES 3 device on the headless context that the drawing benchmarks measure on, and the run
// of a benchmark executable's registered benchmarks with interleaved repetitions.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Platform/EGL/EGLShell.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Memory/MemoryMacros.h"

// The device, with the graphics capabilities read first (the EGL layer is installed by the caller);
// null, with a line saying so, when there is no headless OpenGL ES 3 context.
inline GfxDeviceGLES* CreateHeadlessGLESDevice()
{
    InitializeGraphicsCaps();
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    if (device == nullptr || GetGraphicsCaps().gles.level < 2)
    {
        printf("no headless OpenGL ES 3 context: nothing to measure\n");
        return nullptr;
    }
    return static_cast<GfxDeviceGLES*>(device);
}

// Deletes the device and closes the headless display.
inline void DestroyHeadlessGLESDevice(GfxDevice* device)
{
    VELTO_DELETE(device, kMemGfxDevice);
    ShutdownDisplayForGLES();
}

// Runs the registered benchmarks into the reporter, their repetitions interleaved.
inline void RunInterleavedBenchmarks(int argc, char** argv, BestRateReporter& reporter)
{
    InitializeInterleaved(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
