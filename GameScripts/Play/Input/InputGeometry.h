#pragma once
// The arithmetic of the control schemes, apart from the engine so it can be checked on its own: the
// tilt mapping, the swipe rules and tracker, the on-screen stick's radius, pointer look-up, step and
// press walk, and the keyboard's axis rule.
#include <cstdint>
#include <functional>
#include <vector>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"

namespace InputGeometry
{
    using Vector2 = VeltoEngine::Vector2;

    // The screen density the stick's radius is designed for; a dpi of 0 (unknown) counts as this.
    inline constexpr float kDesignDpi = 326.0f;
    // Below this length a drag has no direction.
    inline constexpr float kNoDirection = 0.00001f;

    // One tilt axis: a deviation up to the dead zone gives 0, otherwise clamp(d / range, -range,
    // range) / range (so ±1 is reached at a deviation of range squared).
    float TiltAxis(float deviation, float deadZone, float range);

    enum class Swipe : int32_t
    {
        None = 0,
        Left,
        Right,
        Up,
    };
    // The swipe of a drag by (dx, dy) on a screen of the size. The tilt rule: |dx| above a tenth of
    // the width is horizontal; the stick rule also needs dy < |dx|. Otherwise dy above 0.15 of the
    // height is up; anything else (a downward drag among them) is none.
    Swipe ClassifySwipe(float dx, float dy, int32_t width, int32_t height, bool stickRule);

    // The one tracked swipe of a scheme (its fields, so the scheme keeps its own state).
    struct SwipeTrack
    {
        bool& tracking;
        int32_t& finger;
        Vector2& start;
    };
    struct SwipeRules
    {
        // Whether a touch of the finger begins over UI (such a touch never swipes).
        std::function<bool(int32_t finger)> overUi;
        // The end point of the tracked touch that ended.
        std::function<Vector2(const VeltoEngine::Touch& ended)> endPoint;
        // Called at a tracked start and at its end (the stick logs both); may be empty.
        std::function<void(bool began, Vector2 point)> note;
        bool stickRule = false;
        int32_t width = 0;
        int32_t height = 0;
    };
    // One frame of touches in order: a began touch not over UI replaces the tracked one, starting at
    // the point where it came down (its position less its delta); the tracked finger's end
    // classifies the drag, whatever time it took. Returns the swipes in the order they completed.
    std::vector<Swipe> TrackSwipes(SwipeTrack track, const VeltoEngine::Touch* touches, int32_t count, const SwipeRules& rules);

    // The stick's travel in pixels: base × (dpi / 326 × width), an unknown (0 or negative) dpi
    // counting as 326.
    float StickRadius(float baseRadius, float dpi, int32_t width);
    // The position of the touch of the finger, or the press point when no touch has it this frame.
    Vector2 PointerPoint(const VeltoEngine::Touch* touches, int32_t count, int32_t finger, Vector2 pressPoint);

    struct StickStep
    {
        Vector2 axis;       // length |delta| / radius up to 1, in the drag direction
        Vector2 knobPoint;  // floating: the knob's screen point
        Vector2 knobOffset; // fixed: the knob's anchored position
    };
    StickStep StepStick(Vector2 pressPoint, Vector2 pointerPoint, float radius, Vector2 knobRest);

    // The press's walk over each touch's UI hits (in raycast order): from the last hit to the first,
    // the first that is one of the stick's own objects takes the touch; a later touch that hits
    // overrides an earlier one. The index of the touch taken, -1 when none hit.
    int32_t WalkPressHits(const std::vector<std::vector<const void*>>& hitsPerTouch, const std::vector<const void*>& stickObjects);

    // The keyboard's axis from two held keys: the first wins when both are held.
    float KeyPairAxis(bool first, float firstValue, bool second, float secondValue);
}
