/*
 * Gives the depth, temporal and debug effects shorthand for property ids, render target
 * identifiers and texture settings, and one null-tolerant way to ask which debug view is selected.
 */
#pragma once
// Small helpers the depth, temporal and debug components share.
#include "GameScripts/Effects/Post/DepthTemporalComponents.h"

namespace PostProcessing::depthfx
{
    inline int32_t ID(const char* name) { return PostPropertyID(name); }
    inline constexpr int32_t kPoint = 0, kBilinear = 1, kClamp = 1;
    inline constexpr int32_t kReadWriteDefault = 0, kReadWriteLinear = 1;

    inline ve::Rendering::RenderTargetIdentifier CameraTarget()
    {
        return ve::Rendering::RenderTargetIdentifier_FromBuiltin(ve::BuiltinRenderTextureType::CameraTarget);
    }
    inline ve::Rendering::RenderTargetIdentifier Temporary(int32_t id) { return ve::Rendering::RenderTargetIdentifier_FromNameID(id); }
    inline ve::Matrix4x4 Identity()
    {
        ve::Matrix4x4 m{};
        // Steps of 5 reach elements 0, 5, 10 and 15, the diagonal whether the matrix is stored by
        // rows or by columns.
        for (int i = 0; i < 4; ++i)
            m.m[i * 5] = 1.0f;
        return m;
    }
    // A missing model counts as mode 0, so callers can compare modes without a null test.
    inline int32_t ModeOf(BuiltinDebugViewsModel* model) { return model != nullptr ? model->m_Settings.mode : 0; }
    // The debug-view mode of the context's profile (0 without one).
    inline int32_t ProfileDebugMode(PostProcessingContext* context)
    {
        return context != nullptr && context->profile != nullptr ? ModeOf(context->profile->debugViews) : 0;
    }
}
