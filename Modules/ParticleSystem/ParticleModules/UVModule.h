#pragma once
// The texture sheet animation module: each particle shows one cell of a texture cut into tiles, or
// one sprite of a list, chosen over its lifetime. Its frame stage runs at render time into the
// renderer's per-draw frame buffer (nothing is kept in the store); its renderer hook turns the sprite
// list into the table of sprite rectangles the writers read and hands the sprites' texture to the
// renderer.
#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Curves/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderTypes.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class ParticleStore;
class Renderer;

enum UVModuleMode : int32_t
{
    kUVModuleGrid = 0,
    kUVModuleSprites = 1,
};

enum UVModuleAnimation : int32_t
{
    kUVModuleWholeSheet = 0,
    kUVModuleSingleRow = 1,
};

// One entry of the sprite list. Any object may be referenced; only sprites are drawn.
struct SpriteData
{
    PPtr<Object> sprite;

    static const char* GetTypeString() { return "SpriteData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(sprite, "sprite");
    }
};

class UVModule final : public ParticleSystemModule
{
public:
    // Offsets of the per-particle random values: the frame curve's blend, the start frame's blend
    // and the random row.
    static constexpr uint32_t kFrameRandomOffset = 0x13740583u;
    static constexpr uint32_t kStartFrameRandomOffset = 0x56B3DBB0u;
    static constexpr uint32_t kRowRandomOffset = 0xAF502044u;
    // The last position a frame curve may hold: just below the end of the sheet.
    static constexpr float kLastFramePosition = 0.9999f;

    // The curves and both lists take the label; the list then gets its one null entry from Reset.
    explicit UVModule(MemLabelId label);
    UVModule(const UVModule&) = delete;
    UVModule& operator=(const UVModule&) = delete;

    // Every setting to its default. The sprite list keeps exactly one entry, the first one when it
    // had any; the sprite table and the texture flag stay as they are.
    void Reset();
    // rowIndex into [0, tilesY - 1].
    void CheckConsistency();
    // Both scalars into [0, 0.9999], the optimised form rebuilt after `scalar`.
    static void ClampCurve(MinMaxCurve& curve);

    static const char* GetTypeString() { return "UVModule"; }

    // "enabled", "mode", "frameOverTime", "startFrame", "tilesX", "tilesY", "animationType",
    // "rowIndex", "cycles", "uvChannelMask", "flipU", "flipV", "randomRow" (aligned), "sprites"
    // (aligned); each clamped right after it in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The frame stage: writes every particle's position along the sheet (grid) or the sprite list
    // into `frames`, which holds the particle count raised to a multiple of four; the entries past
    // the count repeat the last particle's value.
    void Update(const ParticleStore& store, float* frames) const;

    // Once per draw preparation, before the tile counts and the sprite table are read. In sprite
    // mode (while on) rebuilds the sprite table and puts the first sprite's texture into the
    // renderer's own property sheet as "_MainTex"; otherwise takes back a texture it had put there
    // by releasing that sheet. True when it released the sheet.
    bool ApplySpritesToRenderer(Renderer& renderer);

    int32_t mode = kUVModuleGrid;
    MinMaxCurve frameOverTime;            // position over the lifetime, a fraction of the sheet
    MinMaxCurve startFrame;               // offset added to it, read at time 0
    int32_t tilesX = 1;                   // at least 1
    int32_t tilesY = 1;                   // at least 1
    int32_t animationType = kUVModuleWholeSheet;
    int32_t rowIndex = 0;                 // the single row without randomRow
    float cycles = 1.0f;                  // runs through the sheet per lifetime, at least 1
    int32_t uvChannelMask = -1;           // the UV channels that receive sheet coordinates
    float flipU = 0.0f;                   // probabilities of mirroring a particle's cell
    float flipV = 0.0f;
    bool randomRow = true;
    dynamic_array<SpriteData> sprites;

    // Run-time state, not stored.
    bool mainTextureSet = false;          // the sprites' texture is in the renderer's sheet
    dynamic_array<SpriteFrameRecord> spriteFrames;
};

class UVModulePropertyBindings : public IParticleSystemModulePropertyBindings
{
public:
    static constexpr uint32_t kPropertyCount = 5;

    void AddBindings(dynamic_array<PropertyBindingEntry>& entries) const override;
    float GetFloatValue(const ParticleSystem& system, uint32_t index) const override;
    void SetFloatValue(ParticleSystem& system, uint32_t index, float value) const override;
};
