#pragma once
// The render state of a runtime pass: blending, depth, culling, depth bias and stencil, each number
// either a constant or read from a shader property; its six programs; and the device state objects
// made from it, one set per combination of the property values it reads (a state variant, keyed by
// the hash a material computes). A pass that reads a property its shader does not declare makes its
// states anew at every application, so that global values reach it.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/ShaderAsset/PrismProgram.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Threads/SpinLockWord.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class ShaderPropertySheet;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

namespace Prism
{
    // A constant, or (property id other than -1) the float of that property.
    struct FloatVal
    {
        float value = 0.0f;
        int32_t propertyId = -1;
    };

    // A float toward zero, saturated to the 32-bit range (NaN gives 0).
    int32_t FloatToIntSaturated(float value);

    // The float of a state value: its constant, else the property from the local sheet, the global
    // sheet or the device's built-ins (0 when none has it).
    float ResolveFloatVal(const FloatVal& value, const ShaderPropertySheet* local, const ShaderPropertySheet* global);

    struct BlendRecord
    {
        FloatVal srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colMask;
    };

    struct StencilOpRecord
    {
        FloatVal comp, pass, fail, zFail;
        StencilOpRecord() { comp.value = 8.0f; }
        // comp 8, pass, fail and zFail 0, all constants.
        bool IsUnset() const;
    };

    struct StateVariant
    {
        uint32_t key = 0;
        const DeviceBlendState* blend = nullptr;
        const DeviceDepthState* depth = nullptr;
        const DeviceRasterState* raster = nullptr;
        const DeviceStencilState* stencil = nullptr;
    };

    // What a selection of a pass's sub-programs ended with.
    enum SubProgramSelection
    {
        kSelectionChosen = 0,
        // The error shader's programs were given; the shader must be rechecked (variants failed).
        kSelectionErrorRecheck = 1,
        // The error shader's programs were given; the shader must draw with the error shader.
        kSelectionErrorShader = 2,
    };

    class PassState
    {
    public:
        PassState();
        ~PassState();
        PassState(const PassState&) = delete;
        PassState& operator=(const PassState&) = delete;

        // Nothing for null. A usable program is kept (one more reference) with its failed sets merged;
        // an unusable one marks the state broken.
        void AttachProgram(int stage, Program* program);
        Program* GetProgram(int stage) const { return m_Programs[stage]; }
        void MergeFailedKeywords(const Program& program);
        bool HasFailedVariants() const;
        void RemoveFailedVariants();
        bool IsBroken() const { return m_Broken; }

        // The device descriptors the state resolves to against the sheets (values clamped into the
        // device's ranges).
        void ResolveDescriptors(const ShaderPropertySheet* local, const ShaderPropertySheet* global, GfxBlendState& blend, GfxDepthState& depth,
                                GfxRasterState& raster, GfxStencilState& stencil) const;
        void CreateDeviceStates(GfxDevice& device, const ShaderPropertySheet* local, const ShaderPropertySheet* global, StateVariant& out) const;
        // False when a variant of the key exists; else one is made and appended.
        bool AddStateVariant(GfxDevice& device, uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
        // The states to draw with: made anew when the state reads an undeclared property, else the
        // variant of the key, or the first variant.
        StateVariant SelectStates(GfxDevice& device, uint32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
        size_t GetStateVariantCount() const { return m_StateVariants.size(); }

        // Collects the user property ids the state reads (the stencil reference excepted) into the
        // pass and into the shader's list; an id the default sheet has no float for makes the state
        // dynamic.
        void CollectPropertyIds(const ShaderPropertySheet& defaultSheet, dynamic_array<int32_t>& shaderList);
        const dynamic_array<int32_t>& GetPropertyIds() const { return m_PropertyIds; }
        bool HasDynamicState() const { return m_HasDynamicState; }

        // The six sub-programs to draw with for the keywords. Variants the device refuses are failed
        // and the next best tried (ten tries at most); when nothing can draw the error shader's
        // programs (the first variant of each of `errorPrograms`, null entries for missing stages) are
        // given and the result says how the shader must be queued.
        SubProgramSelection SelectSubPrograms(const ShaderKeywordSet& keywords, SubProgram* outPrograms[kShaderStageSlotCount],
                                              Program* const errorPrograms[kShaderStageSlotCount]);

        FloatVal m_StencilRef;
        BlendRecord m_Blend[8];
        FloatVal m_AlphaToMask;
        bool m_SeparateBlend = false;
        FloatVal m_ZWrite, m_ZTest;
        FloatVal m_Culling, m_OffsetUnits, m_OffsetFactor, m_ZClip;
        FloatVal m_StencilReadMask, m_StencilWriteMask;
        StencilOpRecord m_StencilOp, m_StencilOpFront, m_StencilOpBack;

    private:
        bool HasFailedVariantsLocked() const;

        dynamic_array<StateVariant> m_StateVariants;
        Program* m_Programs[kShaderStageSlotCount] = {};
        bool m_Broken = false;
        dynamic_array<int32_t> m_PropertyIds;
        bool m_HasDynamicState = false;
        dynamic_array<ShaderKeywordSet> m_FailedKeywords;
        mutable SpinLockWord m_Lock;
    };

    // A material's state key: 0 for no ids, else the hash of each id's resolved float bits in order.
    uint32_t ComputeStateKey(const dynamic_array<int32_t>& propertyIds, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
}
