#pragma once
// The Metal device's capability record, written once before the device exists from what the GPU
// answers: its name, its feature sets, the sample counts it supports, the system version and three
// protocol questions. The answers are gathered from the device (GatherMetalDeviceAnswers) and the
// record is computed from them alone, so every machine can be stood for by a table of answers.
#include <cstdint>
#include <string>

struct GraphicsCaps;

struct MetalDeviceAnswers
{
    std::string name;
    // Bit n: the device supports feature set n (1 iOS GPU family 2 v1, 4 family 3 v1, 7 family 3 v2).
    uint32_t featureSets = 0;
    // supportsTextureSampleCount: 2, 4 and 8.
    bool sampleCount2 = false;
    bool sampleCount4 = false;
    bool sampleCount8 = false;
    // Major x 10000 + minor x 100 + patch.
    int32_t osVersion = 0;
    // The protocol answers: MTLRenderCommandEncoder declares setVertexBufferOffset:atIndex:,
    // MTLTexture declares newTextureViewWithPixelFormat:textureType:levels:slices:, MTLFunction
    // declares setLabel:.
    bool encoderHasVertexBufferOffset = false;
    bool textureHasSliceViews = false;
    bool functionHasLabel = false;
    // A quarter of the physical memory in MB, rounded up to a power of two.
    float videoMemoryMB = 0.0f;

    bool Supports(int featureSet) const { return (featureSets & (1u << featureSet)) != 0; }
};

// Logs "Initializing Metal device caps: <name>" and writes the Metal values into the record.
void InitializeMetalCaps(GraphicsCaps& caps, const MetalDeviceAnswers& answers);
// Whether text contains word, ignoring case.
bool ContainsIgnoringCase(const std::string& text, const char* word);
