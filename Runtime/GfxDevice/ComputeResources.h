#pragma once
// What a compute dispatch binds besides constant buffers: the kernel's textures, built-in samplers,
// input buffers and output slots (a buffer, or a random-write texture when the bind point's top bit
// is set), each with its bind point and the 8 bytes of device data the device filled when it
// resolved the kernel. The arrays belong to the caller; a device copies what it keeps.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

enum { kComputeOutputTextureBit = 0x80000000u };

struct ComputeBufferResources
{
    int textureCount = 0;
    const TextureID* textures = nullptr;
    const int32_t* textureDimensions = nullptr;
    const int32_t* textureBindPoints = nullptr;
    int builtinSamplerCount = 0;
    const uint32_t* builtinSamplers = nullptr;  // bind point | sampler << 16
    int inputCount = 0;
    const ComputeBufferID* inputBuffers = nullptr;
    const int32_t* inputBindPoints = nullptr;
    const uint8_t (*inputDeviceData)[8] = nullptr;
    int outputCount = 0;
    const ComputeBufferID* outputBuffers = nullptr;
    const TextureID* outputTextures = nullptr;
    const int32_t* outputTextureDimensions = nullptr;
    const uint32_t* outputBindPoints = nullptr;
    const uint8_t (*outputDeviceData)[8] = nullptr;
};

// What a device whose compute programs take their values as loose uniforms (the OpenGL family)
// reports of a program when it resolves it: six words per uniform, the name's property id and then
// kind (0 float, 1 int, 2 unsigned), location, array size, columns and rows. SetComputeUniform
// receives a record from its second word on. The list belongs to the caller.
struct ComputeConstantBuffers
{
    dynamic_array<int32_t>* looseUniforms = nullptr;
};
