#pragma once
// The OpenGL ES device's fixed-function state objects. The engine creates each once and binds it
// many times; equal descriptions share one canonical object, so binding compares pointers and
// issues only the GL values that differ from the bound object.
#include <cstdint>

#include "Runtime/GfxDevice/GLES/TranslateGLES.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct DepthStateGLES
{
    uint8_t write;
    int8_t func;      // engine compare function, 0 disabled
    uint16_t glFunc;  // GL_ALWAYS for a disabled compare
};

struct StencilStateGLES
{
    GLESStencilRecord gl;
};

struct BlendStateGLES
{
    GLESBlendRecord gl;
    uint8_t separateTargets;
    // Write mask of target i: bit 3 red, bit 2 green, bit 1 blue, bit 0 alpha.
    uint8_t WriteMask(int target) const { return gl.descriptor.targets[target][0]; }
};

struct RasterStateGLES
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeDepthBias;
    uint8_t depthClip;
};

// The device interface passes these as its opaque state handles.
inline const DepthStateGLES* ToGLES(const DeviceDepthState* state) { return reinterpret_cast<const DepthStateGLES*>(state); }
inline const StencilStateGLES* ToGLES(const DeviceStencilState* state) { return reinterpret_cast<const StencilStateGLES*>(state); }
inline const BlendStateGLES* ToGLES(const DeviceBlendState* state) { return reinterpret_cast<const BlendStateGLES*>(state); }
inline const RasterStateGLES* ToGLES(const DeviceRasterState* state) { return reinterpret_cast<const RasterStateGLES*>(state); }
inline const DeviceDepthState* ToDevice(const DepthStateGLES* state) { return reinterpret_cast<const DeviceDepthState*>(state); }
inline const DeviceStencilState* ToDevice(const StencilStateGLES* state) { return reinterpret_cast<const DeviceStencilState*>(state); }
inline const DeviceBlendState* ToDevice(const BlendStateGLES* state) { return reinterpret_cast<const DeviceBlendState*>(state); }
inline const DeviceRasterState* ToDevice(const RasterStateGLES* state) { return reinterpret_cast<const DeviceRasterState*>(state); }
