#pragma once
// Two per-particle data streams for the renderer's custom vertex streams: each is off, a vector of
// one to four curves over the particle's lifetime, or a colour (unclamped floats) from a colour
// value. The values land in the store's customData arrays, recomputed from age and seed each step.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/Curves/MinMaxGradient.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Runtime/Memory/MemoryLabels.h"

class ParticleStore;

enum CustomDataMode : int32_t
{
    kCustomDataOff = 0,
    kCustomDataVector = 1,
    kCustomDataColor = 2,
};

class CustomDataModule final : public ParticleSystemModule
{
public:
    static constexpr int kStreamCount = 2;
    static constexpr int kComponentCount = 4;
    // Component c of stream s draws with kVectorRandomOffset + 4s + c, the colour of stream s with
    // kColorRandomOffset - s.
    static constexpr uint32_t kVectorRandomOffset = 0x73A7F7BBu;
    static constexpr uint32_t kColorRandomOffset = 0x73A7F7BAu;

    explicit CustomDataModule(MemLabelId label);
    // Off, both streams off with four components, every curve the constant 0, both colours white.
    void Reset();

    static const char* GetTypeString() { return "CustomDataModule"; }

    // "enabled", then per stream "mode<s>" (0 to 2), "vectorComponentCount<s>" (1 to 4), "color<s>"
    // and "vector<s>_0" to "vector<s>_3", each curve rebuilt after it.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Writes the streams of [from, to) (cut at the store's count) whose arrays the store keeps: a
    // vector stream its first vectorComponentCount components, a colour stream r, g, b, a into x,
    // y, z, w.
    void Update(ParticleStore& store, size_t from, size_t to) const;

    int32_t mode[kStreamCount];
    int32_t vectorComponentCount[kStreamCount];
    MinMaxCurve vector[kStreamCount][kComponentCount];
    MinMaxGradient color[kStreamCount];
};

class CustomDataModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 33;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
