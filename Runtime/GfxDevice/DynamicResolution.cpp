/*
 * Averages measured frame times over short windows and turns each mean into a stepped render
 * scale. UpdateDynamicResolution is the per-frame entry: it brings the shared controller's bounds
 * in line with the quality level, feeds it the frame time and passes the answer to the
 * dynamic-scale manager. Each change of scale goes through Restart, which empties the window so
 * that times measured at different scales are never averaged together. A fixed scale bypasses the
 * measuring altogether.
 */
#include "Runtime/GfxDevice/DynamicResolution.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/DynamicScaleManager.h"

namespace
{
    float ClampScale(float scale) { return std::clamp(scale, DynamicScaleManager::kMinimumScale, 1.0f); }

    // The largest whole step at or below the scale (a hair of rounding error allowed).
    float StepDown(float scale)
    {
        // 0.83 is 16.6 steps and becomes 16, or 0.8. Without the small addition, a quotient that
        // rounding left just under a whole number would lose an entire step.
        const float steps = std::floor(scale / DynamicResolutionController::kScaleStep + 1e-4f);
        return steps * DynamicResolutionController::kScaleStep;
    }
}

DynamicResolutionController::Settings DynamicResolutionController::SettingsForQualityLevel(int level)
{
    static constexpr float kMinimumScales[] = {0.35f, 0.35f, 0.5f, 0.6f, 0.7f, 0.8f};
    constexpr int kLevels = int(sizeof(kMinimumScales) / sizeof(kMinimumScales[0]));
    Settings settings;
    settings.minimumScale = kMinimumScales[std::clamp(level, 0, kLevels - 1)];
    settings.maximumScale = 1.0f;
    return settings;
}

void DynamicResolutionController::SetSettings(const Settings& settings)
{
    // std::clamp would let NaN through, so a bound that is not finite becomes 1 first.
    float low = ClampScale(std::isfinite(settings.minimumScale) ? settings.minimumScale : 1.0f);
    float high = ClampScale(std::isfinite(settings.maximumScale) ? settings.maximumScale : 1.0f);
    if (low > high)
        std::swap(low, high);
    m_Settings.minimumScale = low;
    m_Settings.maximumScale = high;
    // An unusable budget leaves the present one in force, while the bounds above are still taken.
    if (settings.budgetSeconds > 0.0 && std::isfinite(settings.budgetSeconds))
        m_Settings.budgetSeconds = settings.budgetSeconds;
    // A fixed scale is not pulled into new bounds; they matter again once the frames drive the
    // scale.
    if (!IsFixed())
        Restart(std::clamp(m_Scale, low, high));
}

void DynamicResolutionController::SetFixedScale(float scale)
{
    if (scale > 0.0f && std::isfinite(scale))
    {
        m_FixedScale = ClampScale(scale);
        m_Scale = m_FixedScale;
        return;
    }
    m_FixedScale = 0.0f;
    Restart(m_Settings.maximumScale);
}

void DynamicResolutionController::Restart(float scale)
{
    m_Scale = scale;
    m_SkipNext = true;
    m_WindowCount = 0;
    m_WindowSeconds = 0.0;
}

float DynamicResolutionController::Update(double frameSeconds)
{
    if (IsFixed())
        return m_Scale;
    // Written as a negation so that NaN is turned away too; one such value would spoil the whole
    // window's sum.
    if (!(frameSeconds > 0.0) || !std::isfinite(frameSeconds))
        return m_Scale;
    if (m_SkipNext)
    {
        m_SkipNext = false;
        return m_Scale;
    }
    m_WindowSeconds += frameSeconds;
    if (++m_WindowCount < kWindowFrames)
        return m_Scale;

    const double mean = m_WindowSeconds / m_WindowCount;
    const double budget = m_Settings.budgetSeconds;
    m_WindowCount = 0;
    m_WindowSeconds = 0.0;
    // A frame's drawing costs about its pixel count, the square of the scale; the rest of the frame
    // does not shrink with it, so a too-slow frame may take more than one decision to fit.
    float next = m_Scale;
    // Cost goes with the square of the scale, hence the root: at scale 1 with a 20 ms budget and a
    // 30 ms mean, sqrt(20/30) is about 0.816, which steps down to 0.8.
    if (mean > budget)
        next = StepDown(m_Scale * float(std::sqrt(budget / mean)));
    else
    {
        // One step up at a time, when the frame at the larger scale is expected to fit with room.
        const float up = StepDown(m_Scale + kScaleStep);
        // From 0.8 to 0.85 the expected cost grows by about 1.129, so with a 20 ms budget the mean
        // must be at most about 15.06 ms (17 ms / 1.129).
        const double ratio = double(up) / double(m_Scale);
        if (mean * ratio * ratio <= budget * kGrowHeadroom)
            next = up;
    }
    next = std::clamp(next, m_Settings.minimumScale, m_Settings.maximumScale);
    if (next != m_Scale)
        Restart(next);
    return m_Scale;
}

DynamicResolutionController& GetDynamicResolution()
{
    static DynamicResolutionController controller;
    return controller;
}

float UpdateDynamicResolution(double frameSeconds, int qualityLevel)
{
    DynamicResolutionController& controller = GetDynamicResolution();
    if (qualityLevel >= 0)
    {
        const DynamicResolutionController::Settings bounds = DynamicResolutionController::SettingsForQualityLevel(qualityLevel);
        const DynamicResolutionController::Settings& current = controller.GetSettings();
        // The table's minimums all lie inside the range SetSettings clamps to, so they are stored
        // unchanged and this test is false on the next frame. If clamping altered them, the
        // controller would restart every frame and never fill a window.
        if (bounds.minimumScale != current.minimumScale || bounds.maximumScale != current.maximumScale)
        {
            // Starting from a copy of the current settings keeps the budget.
            DynamicResolutionController::Settings next = current;
            next.minimumScale = bounds.minimumScale;
            next.maximumScale = bounds.maximumScale;
            controller.SetSettings(next);
        }
    }
    const float scale = controller.Update(frameSeconds);
    (void)GetDynamicScaleManager().SetScale(scale, scale);
    return scale;
}
