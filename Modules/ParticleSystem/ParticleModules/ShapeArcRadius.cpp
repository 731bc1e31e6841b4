// Where along the circle or the edge a new particle starts: the placement of one emission call by the
// "arc" or "radius" mode (random, loop, ping-pong, burst spread), and the sweep phases that move once
// per simulation step.
#include "Modules/ParticleSystem/Core/PlaybackSettings.h"
#include "Modules/ParticleSystem/Core/PlaybackState.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Math/AnimationCurve.h"

namespace ShapeArcRadius
{
    // Any mode above ping-pong spreads the burst; below random is random.
    int32_t EffectiveMode(int32_t mode)
    {
        if (mode <= MultiModeParameter::kModeRandom)
            return MultiModeParameter::kModeRandom;
        return mode > MultiModeParameter::kModeBurstSpread ? MultiModeParameter::kModeBurstSpread : mode;
    }

    // The divisor of the burst spread: the particle count on a full circle, else the gaps between
    // the first and the last particle (1 for a single particle).
    float BurstDivisor(size_t count, bool fullCircle)
    {
        if (fullCircle)
            return count > 0 ? float(count) : 1.0f;
        return count > 1 ? float(count - 1) : 1.0f;
    }

    ShapeRangePlacement Make(const MultiModeParameter& parameter, float range, float phaseScale, float phase,
                             float phasePrevious, const float timing[2], size_t count, bool fullCircle)
    {
        ShapeRangePlacement p;
        p.mode = EffectiveMode(parameter.mode);
        p.range = range;
        p.step = range * parameter.spread;
        p.phaseScale = phaseScale;
        p.phase = phase;
        p.phasePrevious = phasePrevious;
        p.timingStep = timing[0];
        p.timingOffset = timing[1];
        p.burstScale = range / BurstDivisor(count, fullCircle);
        // The wrap and the fold of the moving modes divide by the range: over an empty range they
        // place at its start, as the burst spread does there.
        if (!(range > 0.0f) && (p.mode == MultiModeParameter::kModeLoop || p.mode == MultiModeParameter::kModePingPong))
        {
            p.mode = MultiModeParameter::kModeBurstSpread;
            p.burstScale = 0.0f;
            p.step = 0.0f;
        }
        return p;
    }

    // The sweep speed at normalised time t with the random value fixed at 1: the upper constant, or
    // the upper curve times the scalar.
    float SpeedAt(const MinMaxCurve& speed, float t)
    {
        if (!speed.UsesMaxCurve())
            return speed.scalar;
        if (speed.IsOptimized())
            return speed.GetMaxOptimized()->Evaluate(t);
        AnimationCurve::Cache cache;
        return speed.GetMaxCurve()->Evaluate(t, &cache) * speed.scalar;
    }
}

ShapeRangePlacement ShapeArcPlacement(const ArcParameter& arc, float phase, float phasePrevious, const float timing[2],
                                      size_t count)
{
    const float range = arc.value * (3.14159265358979f / 180.0f);
    return ShapeArcRadius::Make(arc, range, 2.0f * 3.14159265358979f, phase, phasePrevious, timing, count,
                                arc.value == 360.0f);
}

ShapeRangePlacement ShapeRadiusPlacement(const RadiusParameter& radius, float phase, float phasePrevious,
                                         const float timing[2], size_t count)
{
    return ShapeArcRadius::Make(radius, radius.value, 1.0f, phase, phasePrevious, timing, count, false);
}

void ShapeModule::AdvancePhases(const PlaybackSettings& settings, const PlaybackState& state, float deltaTime)
{
    const float t = state.playbackTime / settings.lengthInSec;
    radiusPhasePrevious = radiusPhase;
    radiusPhase += deltaTime * ShapeArcRadius::SpeedAt(radius.speed, t);
    arcPhasePrevious = arcPhase;
    arcPhase += deltaTime * ShapeArcRadius::SpeedAt(arc.speed, t);
}
