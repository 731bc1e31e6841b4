#pragma once
// The frame budget's resolution: the factor the dynamic-scale surfaces follow (DynamicScaleManager),
// chosen each frame from the frame's measured wall time so that a frame fits the budget, between a
// smallest and a largest scale; or one fixed scale (a run at a fixed frame time draws the same
// frames on any machine). Scales are whole multiples of kScaleStep, so the surfaces are made again
// only when the frame's cost moves by a step.

class DynamicResolutionController
{
public:
    struct Settings
    {
        float minimumScale = 0.35f;
        float maximumScale = 1.0f;
        double budgetSeconds = 0.020;  // 50 frames a second
    };

    static constexpr float kScaleStep = 0.05f;
    // Frames measured for one decision; the frame after a change (it makes the surfaces again) is
    // not among them.
    static constexpr int kWindowFrames = 8;
    // A larger scale is taken only when the frame measured at the present one would, scaled up,
    // stay within this share of the budget.
    static constexpr double kGrowHeadroom = 0.85;

    DynamicResolutionController() = default;

    // The bounds a quality level gives (levels 0 "Very Low" to 5 "Ultra"; a level outside them
    // takes the nearest): the lower the level, the further the frame may shrink to hold its budget;
    // from level 2 up the scene keeps at least half the screen's resolution, at "Ultra" four fifths.
    // Every level may draw at the full screen.
    static Settings SettingsForQualityLevel(int level);

    // The bounds are clamped to [DynamicScaleManager::kMinimumScale, 1] and put in order; the scale
    // moves into them.
    void SetSettings(const Settings& settings);
    const Settings& GetSettings() const { return m_Settings; }

    // scale > 0: every frame answers that scale (clamped to [DynamicScaleManager::kMinimumScale, 1]),
    // whatever the frames measure; scale <= 0: the measured frames drive the scale again, from the
    // largest.
    void SetFixedScale(float scale);
    bool IsFixed() const { return m_FixedScale > 0.0f; }

    // One frame's wall time in seconds; answers the scale for the frames that follow. A time that
    // is not a number above 0 is not counted.
    float Update(double frameSeconds);
    float GetScale() const { return m_Scale; }

private:
    void Restart(float scale);

    Settings m_Settings;
    float m_FixedScale = 0.0f;
    float m_Scale = 1.0f;
    bool m_SkipNext = true;
    int m_WindowCount = 0;
    double m_WindowSeconds = 0.0;
};

// The player's controller.
DynamicResolutionController& GetDynamicResolution();
// Feeds the player's controller one frame's wall time and sets the answered scale (both factors) on
// the dynamic-scale manager; answers the scale. With a quality level (0 and up), the controller
// first takes that level's bounds when they are not the ones it has (a level chosen in the options
// applies from the next frame on).
float UpdateDynamicResolution(double frameSeconds, int qualityLevel = -1);
