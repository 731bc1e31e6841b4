#pragma once
// Display lists of the device client: the bytes of a recorded command stream plus the places in them
// where shader values stand, so that each replay overwrites those places with the values of the
// sheet it is given and of the device's built-in values before the worker runs the bytes again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"

class GfxDeviceClient;

// The value patches of a recording: floats, vectors and matrices (element counts in the totals),
// texture bindings and buffer handles; positions are byte offsets in the recorded bytes.
struct DisplayListPatches
{
    ParameterPatchLists lists;
    // The recorded flags word of each texture patch (the sampler's multisample flag).
    std::vector<int32_t> textureFlags;

    void Clear();
    bool Empty() const;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    explicit ThreadedDisplayList(GfxDeviceClient& client);
    // Drops the references on the lists called inside this one.
    ~ThreadedDisplayList() override;
    void Call(const ShaderPropertySheet* properties) override;

    GfxDeviceClient* client;
    std::vector<uint8_t> bytes;  // the recorded commands, ended by the end-of-list command
    DisplayListPatches patches;
    bool shadersSet = false;
    bool stageActive[kShaderStageCount] = {};
    int stencilRef = 0;
    // Lists this one calls: it holds a reference on each for as long as it lives, so every replay
    // finds them alive.
    std::vector<ThreadedDisplayList*> calledLists;
};

// The patch block of one replay: the values of every patch, in patch order (floats, vectors,
// matrices, texture bindings, buffer handles).
size_t GetDisplayListPatchBlockSize(const DisplayListPatches& patches);
void WriteDisplayListPatchBlock(const DisplayListPatches& patches, const ShaderPropertySheet* properties, const BuiltinShaderParamValues& builtins, uint8_t* block);
// Copies a patch block into the list's bytes at each patch's position.
void ApplyDisplayListPatchBlock(ThreadedDisplayList& list, const uint8_t* block);
