/*
 * Computes axes, swipes and stick positions from values passed in, without calling the engine.
 * State is held by the caller: TrackSwipes writes through the references in its track, and the
 * other functions depend on their arguments alone. Stick points and radius must share one unit,
 * pixels, which StickRadius yields.
 */
#include "GameScripts/Play/Input/InputGeometry.h"

#include <algorithm>
#include <cmath>

namespace InputGeometry
{
    namespace
    {
        float GeometryLength(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
        Vector2 GeometryNormalised(Vector2 v)
        {
            const float length = GeometryLength(v);
            // Avoids dividing by a zero or tiny length; the zero vector then makes the stick's
            // axis 0.
            if (length <= kNoDirection)
                return Vector2{0.0f, 0.0f};
            return Vector2{v.x / length, v.y / length};
        }
    }

    float TiltAxis(float deviation, float deadZone, float range)
    {
        if (std::fabs(deviation) <= deadZone)
            return 0.0f;
        // With a range of 0.5, a deviation of 0.2 gives 0.4 / 0.5 = 0.8, and 0.25 reaches 1. The
        // range must be above 0, as it is both divisor and clamp bound. Output does not start from
        // 0 at the dead zone's edge.
        return std::clamp(deviation / range, -range, range) / range;
    }

    Swipe ClassifySwipe(float dx, float dy, int32_t width, int32_t height, bool stickRule)
    {
        // On a 1000 by 2000 screen, a drag of (120, 350) is Right by the tilt rule. The stick rule
        // rejects it as horizontal, since 350 is not below 120, and it becomes Up because 350
        // exceeds 300.
        const bool horizontal = std::fabs(dx) > 0.1f * float(width) && (!stickRule || dy < std::fabs(dx));
        if (horizontal)
            return dx > 0.0f ? Swipe::Right : Swipe::Left;
        if (dy > 0.15f * float(height))
            return Swipe::Up;
        return Swipe::None;
    }

    // The track is passed by value, but its members are references, so a drag begun in one call
    // can end in a later one.
    std::vector<Swipe> TrackSwipes(SwipeTrack track, const VeltoEngine::Touch* touches, int32_t count, const SwipeRules& rules)
    {
        std::vector<Swipe> swipes;
        for (int32_t i = 0; i < count; ++i)
        {
            const VeltoEngine::Touch& touch = touches[i];
            if (touch.m_Phase == 0)
            {
                // Skips before touching the track, so a press on the UI leaves a drag by another
                // finger running.
                if (rules.overUi && rules.overUi(touch.m_FingerId))
                    continue;
                track.tracking = true;
                track.finger = touch.m_FingerId;
                // Where the finger came down: a quick swipe has moved on within the frame it began
                // (its movement is that frame's delta), and one that ended in that frame too is
                // published as began with its end point, then as ended at the same point.
                track.start = Vector2{touch.m_Position.x - touch.m_PositionDelta.x, touch.m_Position.y - touch.m_PositionDelta.y};
                if (rules.note)
                    rules.note(true, track.start);
            }
            else if (touch.m_Phase == 3 && track.tracking && touch.m_FingerId == track.finger)
            {
                // Cleared first, so a second end record for this finger cannot classify the drag
                // again.
                track.tracking = false;
                const Vector2 end = rules.endPoint ? rules.endPoint(touch) : touch.m_Position;
                if (rules.note)
                    rules.note(false, end);
                const Swipe swipe = ClassifySwipe(end.x - track.start.x, end.y - track.start.y, rules.width, rules.height, rules.stickRule);
                if (swipe != Swipe::None)
                    swipes.push_back(swipe);
            }
        }
        return swipes;
    }

    float StickRadius(float baseRadius, float dpi, int32_t width)
    {
        // With a base of 0.1 and a width of 1000, a dpi of 652 gives 200 pixels and an unknown one
        // gives 100.
        const float known = dpi > 0.0f ? dpi : kDesignDpi;
        return baseRadius * (known / kDesignDpi * float(width));
    }

    Vector2 PointerPoint(const VeltoEngine::Touch* touches, int32_t count, int32_t finger, Vector2 pressPoint)
    {
        for (int32_t i = 0; i < count; ++i)
            if (touches[i].m_FingerId == finger)
                return touches[i].m_Position;
        // Returning the press point makes the drag zero, so StepStick yields axis 0 and the
        // resting knob.
        return pressPoint;
    }

    StickStep StepStick(Vector2 pressPoint, Vector2 pointerPoint, float radius, Vector2 knobRest)
    {
        const Vector2 delta{pointerPoint.x - pressPoint.x, pointerPoint.y - pressPoint.y};
        const Vector2 direction = GeometryNormalised(delta);
        const float length = GeometryLength(delta);
        StickStep step{};
        float factor = 1.0f;
        // With radius 100, a drag of (30, 40) has length 50 and gives axis (0.3, 0.4). A drag of
        // (300, 400) is cut to a knob offset of (60, 80) from the press, with axis (0.6, 0.8).
        if (length * length > radius * radius)
        {
            step.knobPoint = Vector2{pressPoint.x + direction.x * radius, pressPoint.y + direction.y * radius};
            step.knobOffset = Vector2{direction.x * radius + knobRest.x, direction.y * radius + knobRest.y};
        }
        else
        {
            step.knobPoint = pointerPoint;
            step.knobOffset = Vector2{delta.x + knobRest.x, delta.y + knobRest.y};
            // The test avoids dividing by a radius of 0.
            factor = radius > 0.0f ? length / radius : 0.0f;
        }
        step.axis = Vector2{direction.x * factor, direction.y * factor};
        return step;
    }

    int32_t WalkPressHits(const std::vector<std::vector<const void*>>& hitsPerTouch, const std::vector<const void*>& stickObjects)
    {
        int32_t taken = -1;
        for (size_t touch = 0; touch < hitsPerTouch.size(); ++touch)
        {
            const std::vector<const void*>& hits = hitsPerTouch[touch];
            // Tests before decrementing, so the unsigned index stops at 0 and an empty list is
            // skipped.
            for (size_t i = hits.size(); i-- > 0;)
            {
                // Null hits are passed over even if the stick's list holds a null.
                if (hits[i] != nullptr && std::find(stickObjects.begin(), stickObjects.end(), hits[i]) != stickObjects.end())
                {
                    taken = int32_t(touch);
                    break;
                }
            }
        }
        return taken;
    }

    float KeyPairAxis(bool first, float firstValue, bool second, float secondValue)
    {
        // Opposite keys do not cancel out: 1 and -1 held together give the first value, not 0.
        if (first)
            return firstValue;
        if (second)
            return secondValue;
        return 0.0f;
    }
}
