// The texture sheet animation module: its settings and stored form with their limits, the frame
// stage the renderer's colour pass runs, the renderer hook that builds the sprite table, and the
// animated properties.
#include "Modules/ParticleSystem/ParticleModules/UVModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Curves/ClampedTransfers.h"
#include "Modules/ParticleSystem/ParticleModules/ModuleCurveSampler.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleModuleBlock.h"
#include "Modules/ParticleSystem/ParticleModules/ParticleSystemPropertyBinding.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Particles handled per run of the frame stage (the run's values live on the stack).
    constexpr size_t kUVRunLength = 64;
    // The largest float below 1: a wrapped position never reaches the end of the sheet.
    constexpr float kUVBelowOne = 0.99999994f;

    inline int32_t UVAtLeastOne(int32_t v) { return v > 0 ? v : 1; }
    inline int32_t UVClampZeroOne(int32_t v) { return ClampIntRange(v, 1); }
    // NaN becomes 1 as well.
    inline float UVCyclesClamp(float v) { return v >= 1.0f ? v : 1.0f; }

    enum UVRowKind
    {
        kUVRowWholeSheet,
        kUVRowFixed,
        kUVRowRandom,
    };

    // What single-row animation needs: the height of one row as a fraction of the sheet, the start
    // of the fixed row and the row count.
    struct UVRowSettings
    {
        float width = 1.0f;
        float fixedStart = 0.0f;
        float rows = 1.0f;
    };

    // x wrapped into [0, 1): negative positions wrap upward; a value that would round up to 1
    // stays on the last frame.
    inline float UVWrap(float x)
    {
        const float f = x - std::floor(x);
        return f < kUVBelowOne ? f : kUVBelowOne;
    }

    // The frame value of one particle from its frame position F, start offset S and, for a random
    // row, its seed.
    template<int kRowKind>
    inline float UVFrameValue(float F, float S, float cycles, const UVRowSettings& row, uint32_t seed)
    {
        const float f = UVWrap(S + cycles * F);
        if constexpr (kRowKind == kUVRowWholeSheet)
        {
            (void)row;
            (void)seed;
            return f;
        }
        else
        {
            float s = row.fixedStart;
            if constexpr (kRowKind == kUVRowRandom)
            {
                // A random value of exactly 1 would name the row past the last one.
                const float r = std::min(std::floor(row.rows * ParticleRandom01(seed, UVModule::kRowRandomOffset)), row.rows - 1.0f);
                s = r * row.width;
            }
            else
                (void)seed;
            const float e = row.width + s;
            return s + f * (e - s);
        }
    }

    // The whole stage for one row kind: the curves are read run by run, each by the kind of
    // evaluation chosen once for the call; the start frame always at time 0.
    template<int kRowKind>
    void UVWriteFrames(const ParticleStore& store, size_t count, const ModuleCurveSampler& overTime, const ModuleCurveSampler& start,
                       float cycles, const UVRowSettings& row, float* frames)
    {
        static const float kZeroTimes[kUVRunLength] = {};
        float positions[kUVRunLength];
        float offsets[kUVRunLength];
        float randoms[kUVRunLength];
        for (size_t first = 0; first < count; first += kUVRunLength)
        {
            const size_t n = std::min(kUVRunLength, count - first);
            const uint32_t* seeds = store.randomSeed.data() + first;
            overTime.FillAtAges(store, first, n, UVModule::kFrameRandomOffset, positions);
            for (size_t k = 0; k < n && start.UsesRandoms(); ++k)
                randoms[k] = ParticleRandom01(seeds[k], UVModule::kStartFrameRandomOffset);
            start.Fill(kZeroTimes, randoms, offsets, n);
            for (size_t k = 0; k < n; ++k)
                frames[first + k] = UVFrameValue<kRowKind>(positions[k], offsets[k], cycles, row, seeds[k]);
        }
    }

    // The id of "_MainTex", registered on first use.
    int32_t UVMainTexPropertyID()
    {
        static int32_t s_ID = -1;
        if (s_ID < 0)
            s_ID = ShaderPropertyNameToID("_MainTex");
        return s_ID;
    }

    inline bool UVSameFrames(const dynamic_array<SpriteFrameRecord>& a, const dynamic_array<SpriteFrameRecord>& b)
    {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(SpriteFrameRecord)) == 0);
    }

    // The table entry of one sprite, its sizes relative to the first sprite's width w0. A texture
    // that does not resolve has no size to measure the rectangle by, and a first width of 0 none to
    // measure the sizes by: those parts keep the fallback entry's values.
    SpriteFrameRecord UVSpriteFrame(const Sprite& sprite, const Texture2D* texture, float w0)
    {
        const SpriteRenderData& rd = sprite.GetRenderData();
        const Rectf& rect = rd.textureRect;
        SpriteFrameRecord frame = {};
        const float W = texture != nullptr ? float(texture->GetDataWidth()) : 0.0f;
        const float H = texture != nullptr ? float(texture->GetDataHeight()) : 0.0f;
        if (W > 0.0f && H > 0.0f)
        {
            frame.uvMin[0] = rect.x / W;
            frame.uvMin[1] = rect.y / H;
            frame.uvMax[0] = (rect.x + rect.width) / W;
            frame.uvMax[1] = (rect.y + rect.height) / H;
        }
        const Vector2f& pivot = sprite.GetPivot();
        frame.pivotOffset[0] = 0.5f - pivot.x;
        frame.pivotOffset[1] = 0.5f - pivot.y;
        frame.sizeFactor[0] = w0 > 0.0f ? rect.width / w0 : 1.0f;
        frame.sizeFactor[1] = w0 > 0.0f ? rect.height / w0 : 1.0f;
        return frame;
    }

    SpriteFrameRecord UVFallbackFrame()
    {
        SpriteFrameRecord frame = {};
        frame.sizeFactor[0] = 1.0f;
        frame.sizeFactor[1] = 1.0f;
        return frame;
    }
}

// ---- settings -----------------------------------------------------------------------------------

UVModule::UVModule(MemLabelId label) : frameOverTime(label), startFrame(label), sprites(label), spriteFrames(label)
{
    Reset();
}

void UVModule::Reset()
{
    enabled = false;
    mode = kUVModuleGrid;
    frameOverTime.Reset(kMinMaxCurveCurve, kLastFramePosition);
    startFrame.Reset(kMinMaxCurveScalar, 0.0f);
    tilesX = 1;
    tilesY = 1;
    animationType = kUVModuleWholeSheet;
    rowIndex = 0;
    cycles = 1.0f;
    uvChannelMask = -1;
    flipU = 0.0f;
    flipV = 0.0f;
    randomRow = true;
    // The first sprite survives a reset.
    if (sprites.empty())
        sprites.emplace_back();
    else
        sprites.resize_uninitialized(1);
}

void UVModule::CheckConsistency()
{
    rowIndex = std::max(0, std::min(rowIndex, tilesY - 1));
}

void UVModule::ClampCurve(MinMaxCurve& curve)
{
    ClampCurveScalars(curve, 0.0f, kLastFramePosition);
}

template<class TransferFunction>
void UVModule::Transfer(TransferFunction& transfer)
{
    TransferEnabled(transfer);
    TransferAndClamp(mode, "mode", transfer, UVClampZeroOne);
    transfer.Transfer(frameOverTime, "frameOverTime");
    ClampCurve(frameOverTime);
    transfer.Transfer(startFrame, "startFrame");
    ClampCurve(startFrame);
    TransferIntAtLeastOne(tilesX, "tilesX", transfer);
    TransferIntAtLeastOne(tilesY, "tilesY", transfer);
    TransferAndClamp(animationType, "animationType", transfer, UVClampZeroOne);
    // The row is checked against the row count once both are known (CheckConsistency).
    transfer.Transfer(rowIndex, "rowIndex");
    TransferAndClamp(cycles, "cycles", transfer, UVCyclesClamp);
    transfer.Transfer(uvChannelMask, "uvChannelMask");
    TransferClamped01Float(flipU, "flipU", transfer);
    TransferClamped01Float(flipV, "flipV", transfer);
    TransferBoolField(randomRow, "randomRow", transfer);
    transfer.Align();
    transfer.Transfer(sprites, "sprites");
    transfer.Align();
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(UVModule)

// ---- frame stage --------------------------------------------------------------------------------

void UVModule::Update(const ParticleStore& store, float* frames) const
{
    const size_t count = store.GetParticleCount();
    if (frames == nullptr || count == 0)
        return;
    const size_t padded = (count + 3) & ~size_t(3);

    UVRowKind kind = kUVRowWholeSheet;
    UVRowSettings row;
    if (mode == kUVModuleGrid && animationType == kUVModuleSingleRow)
    {
        kind = randomRow ? kUVRowRandom : kUVRowFixed;
        const int32_t across = UVAtLeastOne(tilesX);
        const int32_t down = UVAtLeastOne(tilesY);
        row.width = float(across) * (1.0f / (float(across) * float(down)));
        row.rows = float(down);
        // The row's start is its number of row heights: going through the row count again would
        // round some rows (row 5 of 25) down onto the row above.
        const int32_t fixedRow = rowIndex < 0 ? 0 : std::min(rowIndex, down - 1);
        row.fixedStart = float(fixedRow) * row.width;
    }

    const ModuleCurveSampler overTime(frameOverTime);
    const ModuleCurveSampler start(startFrame);
    if (overTime.GetKind() == ModuleCurveSampler::kConstant && start.GetKind() == ModuleCurveSampler::kConstant && kind != kUVRowRandom)
    {
        // One value for every particle.
        const float value = kind == kUVRowWholeSheet ? UVFrameValue<kUVRowWholeSheet>(frameOverTime.scalar, startFrame.scalar, cycles, row, 0)
                                                     : UVFrameValue<kUVRowFixed>(frameOverTime.scalar, startFrame.scalar, cycles, row, 0);
        std::fill(frames, frames + padded, value);
        return;
    }
    switch (kind)
    {
        case kUVRowWholeSheet: UVWriteFrames<kUVRowWholeSheet>(store, count, overTime, start, cycles, row, frames); break;
        case kUVRowFixed: UVWriteFrames<kUVRowFixed>(store, count, overTime, start, cycles, row, frames); break;
        case kUVRowRandom: UVWriteFrames<kUVRowRandom>(store, count, overTime, start, cycles, row, frames); break;
    }
    std::fill(frames + count, frames + padded, frames[count - 1]);
}

// ---- renderer hook ------------------------------------------------------------------------------

bool UVModule::ApplySpritesToRenderer(Renderer& renderer)
{
    if (enabled && mode == kUVModuleSprites)
    {
        dynamic_array<SpriteFrameRecord> table(kMemTempAlloc);
        const Sprite* first = nullptr;
        const Texture2D* firstTexture = nullptr;
        float w0 = 0.0f;
        bool sameTexture = true;
        for (const SpriteData& entry : sprites)
        {
            // Only sprites (and classes derived from them) are drawn; anything else is skipped.
            const Sprite* sprite = PPtr<Sprite>(entry.sprite.GetInstanceID()).Resolve();
            if (sprite == nullptr)
                continue;
            const SpriteRenderData& rd = sprite->GetRenderData();
            const Texture2D* texture = rd.texture.Resolve();
            if (first == nullptr)
            {
                first = sprite;
                firstTexture = texture;
                w0 = rd.textureRect.width;
            }
            else if (rd.texture.GetInstanceID() != first->GetRenderData().texture.GetInstanceID())
                sameTexture = false;
            table.push_back(UVSpriteFrame(*sprite, texture, w0));
        }
        if (table.empty())
            table.push_back(UVFallbackFrame());
        else if (!sameTexture)
        {
            // One texture is drawn: every frame shows the first sprite.
            for (size_t i = 1; i < table.size(); ++i)
                table[i] = table[0];
        }
        // Geometry jobs of an earlier pass may still read the table: it is only written when it
        // changes, after they finished.
        if (!UVSameFrames(table, spriteFrames))
        {
            ParticleSystem::SyncRenderFences();
            spriteFrames.assign(table.begin(), table.end());
        }

        if (first != nullptr)
        {
            if (ShaderPropertySheet* sheet = renderer.GetOrCreateCustomProperties())
            {
                const int32_t textureID = firstTexture != nullptr ? int32_t(firstTexture->GetTextureID().id) : 0;
                sheet->SetTextureParams(UVMainTexPropertyID(), textureID, kTexDim2D, 0);
                sheet->ComputeHash();
                mainTextureSet = true;
            }
            return false;
        }
    }
    // Without a sprite texture of its own the renderer draws with its material's texture again.
    if (!mainTextureSet)
        return false;
    renderer.ReleaseCustomProperties();
    mainTextureSet = false;
    return true;
}

// ---- property bindings --------------------------------------------------------------------------

namespace
{
    constexpr ParticlePropertyPath kUVBindingPaths[UVModulePropertyBindings::kPropertyCount] = {
        {"UVModule.enabled", true},
        {"UVModule.frameOverTime.scalar", false},
        {"UVModule.frameOverTime.minScalar", false},
        {"UVModule.startFrame.scalar", false},
        {"UVModule.startFrame.minScalar", false},
    };

    template<class Module, class Curve>
    Curve* UVBoundCurve(Module& module, uint32_t index)
    {
        switch (index)
        {
            case 1: case 2: return &module.frameOverTime;
            case 3: case 4: return &module.startFrame;
            default: return nullptr;
        }
    }

    inline bool UVIsMinScalarKey(uint32_t index) { return index == 2 || index == 4; }
}

void UVModulePropertyBindings::AddBindings(dynamic_array<PropertyBindingEntry>& entries) const
{
    AppendParticlePropertyBindings(entries, *this, kUVBindingPaths, kPropertyCount);
}

float UVModulePropertyBindings::GetFloatValue(const ParticleSystem& system, uint32_t index) const
{
    const UVModule& module = system.GetModules().uv;
    if (index == 0)
        return ParticleSwitchToFloat(module.enabled);
    if (const MinMaxCurve* curve = UVBoundCurve<const UVModule, const MinMaxCurve>(module, index))
        return UVIsMinScalarKey(index) ? curve->minScalar : curve->scalar;
    return 0.0f;
}

void UVModulePropertyBindings::SetFloatValue(ParticleSystem& system, uint32_t index, float value) const
{
    UVModule& module = system.GetModules().uv;
    if (index == 0)
    {
        system.SyncJobs(true);
        module.enabled = ParticleFloatToSwitch(value);
        return;
    }
    MinMaxCurve* curve = UVBoundCurve<UVModule, MinMaxCurve>(module, index);
    if (curve == nullptr)
        return;
    system.SyncJobs(true);
    if (UVIsMinScalarKey(index))
        curve->minScalar = value;
    else
    {
        curve->scalar = value;
        curve->RebuildOptimized();
    }
    system.SyncJobs(true);
    UVModule::ClampCurve(*curve);
}
