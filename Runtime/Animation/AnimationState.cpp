/*
 * Keeps one playing clip's time, weight and fade for the legacy animation, and fires the clip's
 * events as time moves. UpdateTime advances the unwrapped time, maps it into the clip's range by
 * wrap mode, sends the crossed stretch through RunEventPasses and FireEvents, and lastly steps the
 * fade, which may stop the state. An event cursor remembers its place between updates; setting the
 * time or changing direction normally marks it for a new search. Callbacks may alter the state or
 * its clip in mid-pass, so FireEvents checks after each delivery. OnClipChanged reaches the states
 * through a ring headed by their clip.
 */
#include "Runtime/Animation/AnimationState.h"

#include <cmath>
#include <cstddef>
#include <limits>

#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace jorvane
{
    namespace
    {
        constexpr float kStateInfinity = std::numeric_limits<float>::infinity();

        int SpeedSign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }

        // Valid only for links embedded in a state; the clip's list head is a bare link and must
        // not be passed.
        AnimationState* StateOfLink(AnimationStateLink* link)
        {
            return static_cast<AnimationState::ClipLink*>(link)->owner;
        }
    }

    double LegacyAnimationGlobalTime()
    {
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetCurTime() : 0.0;
    }

    AnimationState::AnimationState() { m_ClipLink.owner = this; }

    AnimationState::~AnimationState()
    {
        m_Clip = nullptr;
        m_MixingTransforms.clear();
        ReleaseCurveTable();
        UnlinkFromClip();
        if (m_ScriptingHandle.HasTarget())
        {
            // A script holding the wrapper sees a dead state from now on.
            if (ScriptingObjectPtr wrapper = GetScriptingGCHandleTarget(m_ScriptingHandle))
                *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + kScriptingWrapperCachedPtrOffset) = nullptr;
            ReleaseAndClearScriptingGCHandle(m_ScriptingHandle);
        }
    }

    // Appends the state at the end of the clip's ring, just before the head. head.previous is used
    // without a test, so an empty list must point at itself.
    void AnimationState::LinkToClip(AnimationClip* clip)
    {
        UnlinkFromClip();
        if (clip == nullptr)
            return;
        AnimationStateLink& head = clip->GetAnimationStates();
        m_ClipLink.previous = head.previous;
        m_ClipLink.next = &head;
        head.previous->next = &m_ClipLink;
        head.previous = &m_ClipLink;
    }

    void AnimationState::UnlinkFromClip()
    {
        if (m_ClipLink.next != nullptr && m_ClipLink.previous != nullptr)
        {
            m_ClipLink.previous->next = m_ClipLink.next;
            m_ClipLink.next->previous = m_ClipLink.previous;
        }
        m_ClipLink.previous = nullptr;
        m_ClipLink.next = nullptr;
    }

    void AnimationState::Init(const core::string& name, AnimationClip* clip, int32_t wrapMode, bool isClone, double globalTime)
    {
        m_Clip = clip;
        SetFlag(kIsClone, isClone);
        if (clip != nullptr)
        {
            const std::pair<float, float> range = clip->GetTimeRange();
            m_ClipStartTime = range.first;
            m_ClipStopTime = range.second;
        }
        LinkToClip(clip);
        m_Name = name;
        SetFlag(kHasEvents, clip != nullptr && !clip->GetEvents().empty());
        m_BlendMode = kBlendModeBlend;
        m_Weight = 0.0f;
        m_WrappedTime = 0.0f;
        m_FadeOutLength = 0.0f;
        m_EventIndex = -1;
        m_Time = 0.0;
        m_LastGlobalTime = globalTime;
        m_Layer = 0;
        m_Speed = 1.0f;
        m_SyncedSpeed = 1.0f;
        // Clears the playback flags but leaves kIsClone, kHasEvents and the curve table's
        // ownership as they are. The cursor bits go too, so the cursor state is set afterwards.
        m_Flags = uint16_t(m_Flags & ~(kFading | kEnabled | kStopWhenFaded | kAutoCleanup | kAutoFadeOutStarted | kMarkedForDeletion | kCursorMask));
        SetCursorState(kCursorReseek);
        SetWrapMode(wrapMode);
        m_Time = 0.0;
        m_WrappedTime = WrapTime(0.0f);
        m_DirtyMask = kDirtyBindings | kDirtySort;
    }

    // Default and once end at the clip's edge in the playing direction; the other modes run
    // without end, shown as infinity. The result depends on speed and wrap mode, so both setters
    // call it.
    void AnimationState::UpdateStopTime()
    {
        if (m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce)
            m_StopTime = m_Speed >= 0.0f ? m_ClipStopTime : m_ClipStartTime;
        else
            m_StopTime = m_Speed < 0.0f ? -kStateInfinity : kStateInfinity;
    }

    void AnimationState::SetWrapMode(int32_t mode)
    {
        m_WrapMode = mode;
        m_WrappedTime = WrapTime(float(m_Time));
        UpdateStopTime();
    }

    void AnimationState::SetTime(float t)
    {
        m_Time = t;
        m_WrappedTime = WrapTime(t);
        SetCursorState(kCursorReseek);
    }

    void AnimationState::SetRawTime(double t)
    {
        m_Time = t;
        m_WrappedTime = WrapTime(float(t));
        SetCursorState(kCursorReseek);
    }

    // Numbers the passes through the clip from its start. With a range of 0 to 2, t = 5 gives 2.5
    // and cycle 2; t = -1 gives -0.5, shifted to about -1.5 and cut to -1. Without the shift both
    // sides of the start would be cycle 0, and a ping-pong turn there would be missed.
    int AnimationState::CycleOf(double t) const
    {
        const double len = double(m_ClipStopTime) - double(m_ClipStartTime);
        float c = float((t - double(m_ClipStartTime)) / len);
        if (c < 0.0f)
            c -= 0.99999994f;
        // A zero-length clip divides by zero and huge times do not fit an int; both count as cycle
        // 0.
        if (!std::isfinite(c) || std::fabs(c) > 2.0e9f)
            return 0;
        return int(c);
    }

    void AnimationState::SetSpeed(float s)
    {
        // The event paused on has already fired, so resuming moves the cursor one past it in the
        // direction the clip will be read. On odd ping-pong cycles that is the reverse of the
        // speed's sign.
        if (GetCursorState() == kCursorPausedAtEvent && s != 0.0f)
        {
            int direction = s > 0.0f ? 1 : -1;
            if (m_WrapMode == kWrapPingPong && (CycleOf(m_Time) % 2) != 0)
                direction = -direction;
            SetCursorState(kCursorValid);
            m_EventIndex += direction;
        }
        else if (SpeedSign(m_Speed) != SpeedSign(s))
            SetCursorState(kCursorReseek);
        m_Speed = s;
        m_SyncedSpeed = s;
        UpdateStopTime();
    }

    void AnimationState::SetEnabled(bool on)
    {
        // Time spent disabled must not count: without this the next UpdateTime would jump by the
        // whole gap.
        if (on && !IsEnabled())
            m_LastGlobalTime = LegacyAnimationGlobalTime();
        SetFlag(kEnabled, on);
    }

    void AnimationState::SetWeightImmediate(float w, bool stopWhenFaded)
    {
        m_Weight = w;
        m_Flags = uint16_t(m_Flags & ~(kFading | kStopWhenFaded | kAutoFadeOutStarted));
        SetFlag(kStopWhenFaded, stopWhenFaded);
    }

    // Sets up a linear fade in weight per unit of time; StepFade moves the weight. Lengths up to
    // 0.001 get a speed high enough to finish in practically one step.
    void AnimationState::FadeTo(float target, float length, bool stopWhenFaded)
    {
        const float newSpeed = length > 0.001f ? (target - m_Weight) / length : (target - m_Weight) * 100000.0f;
        // A fade already heading for the same target faster keeps its speed. At weight 0.5 and -2
        // per second toward 0, a new call with length 1 would ask for -0.5 and slow it down.
        const bool keepFaster = HasFlag(kFading) && std::fabs(m_TargetWeight - target) <= 0.0001f && std::fabs(m_FadeSpeed) > std::fabs(newSpeed);
        if (!keepFaster)
            m_FadeSpeed = newSpeed;
        // A fade ends by passing its target, which a speed near zero would hardly do; the large
        // one ends it on the next step that has time in it.
        if (std::fabs(m_FadeSpeed) <= 0.0001f)
            m_FadeSpeed = 100000.0f;
        m_TargetWeight = target;
        m_Flags = uint16_t(m_Flags & ~(kFading | kStopWhenFaded | kAutoFadeOutStarted));
        SetFlag(kStopWhenFaded, stopWhenFaded);
        SetFlag(kFading, true);
    }

    void AnimationState::Stop()
    {
        if (HasFlag(kEnabled) && HasFlag(kAutoCleanup))
            SetFlag(kMarkedForDeletion, true);
        m_Flags = uint16_t(m_Flags & ~(kEnabled | kFading | kStopWhenFaded));
        m_Time = 0.0;
        m_WrappedTime = WrapTime(0.0f);
        SetCursorState(kCursorReseek);
    }

    // Times in the half-open range from start to stop come back as they are, so under loop the
    // stop time itself becomes the start. Default mode also returns times outside unchanged.
    float AnimationState::WrapTime(float t) const
    {
        const float start = m_ClipStartTime;
        const float stop = m_ClipStopTime;
        if (start <= t && t < stop)
            return t;
        const float len = stop - start;
        switch (m_WrapMode)
        {
            case kWrapOnce:
            case kWrapClampForever:
                return t >= stop ? stop : start;
            case kWrapLoop:
                // Floor rather than truncation keeps times before the start in range: with 0 to 2,
                // t = 5 gives 1 and t = -0.5 gives 1.5.
                return start + ((t - start) - len * std::floor((t - start) / len));
            case kWrapPingPong:
            {
                // Folds over a period of two lengths. With 0 to 2, t = 3 gives d = 3, then 1, and
                // the result 2 - 1 = 1, on the way back.
                float d = (t - start) - 2.0f * len * std::floor((t - start) / (2.0f * len));
                d = d - len;
                return start + (len - std::fabs(d));
            }
            default:
                return t;
        }
    }

    // Returns true only if the fade's end also stopped the state. The weight must pass the target,
    // not just reach it, unless complete forces the end; it is then set to the target exactly.
    bool AnimationState::StepFade(bool complete, float dt)
    {
        m_Weight += m_FadeSpeed * dt;
        const bool ended = complete || (m_FadeSpeed > 0.0f && m_Weight > m_TargetWeight) || (m_FadeSpeed <= 0.0f && m_Weight < m_TargetWeight);
        if (!ended)
            return false;
        m_Weight = m_TargetWeight;
        m_Flags = uint16_t(m_Flags & ~(kFading | kAutoFadeOutStarted));
        if (!HasFlag(kStopWhenFaded))
            return false;
        // Saved before Stop rewinds the time, so that BeginFinalSample can bring back the moment
        // the fade ended on.
        m_SavedWrappedTime = m_WrappedTime;
        Stop();
        return true;
    }

    bool AnimationState::UpdateFading(float dt)
    {
        bool stopped = false;
        if ((m_WrapMode == kWrapDefault || m_WrapMode == kWrapOnce) && !HasFlag(kAutoFadeOutStarted))
        {
            // How far playback is already into the fade-out stretch. With stop time 2, fade length
            // 0.5 and time 1.7 it is 0.2, so the first step takes a weight of 1 to 0.6 at -2 per
            // second.
            const double over = m_Speed >= 0.0f ? m_Time - double(m_StopTime - m_FadeOutLength) : double(m_StopTime + m_FadeOutLength) - m_Time;
            if (over > 0.0)
            {
                FadeTo(0.0f, m_FadeOutLength, true);
                // Set after FadeTo, which clears it; while it is set the fade-out is not started
                // again.
                SetFlag(kAutoFadeOutStarted, true);
                stopped = StepFade(m_FadeOutLength == 0.0f, float(over));
            }
        }
        if (HasFlag(kFading))
            stopped = StepFade(false, dt);
        return stopped;
    }

    // Fades use the plain elapsed time, not the speed, so they go on while the speed is 0. Returns
    // true when a fade stopped the state.
    bool AnimationState::UpdateTime(Object* owner, double globalTime)
    {
        const float dt = float(globalTime - m_LastGlobalTime);
        m_LastGlobalTime = globalTime;
        const float delta = dt * m_SyncedSpeed;
        if (delta != 0.0f)
        {
            const double oldTime = m_Time;
            m_Time += delta;
            const float provisional = m_WrappedTime + delta;
            const float start = m_ClipStartTime;
            const float stop = m_ClipStopTime;
            const double len = double(stop) - double(start);
            float w = provisional;
            bool known = true;
            switch (m_WrapMode)
            {
                case kWrapDefault:
                    break;
                case kWrapOnce:
                case kWrapClampForever:
                    w = std::fmin(std::fmax(float(m_Time), start), stop);
                    break;
                case kWrapLoop:
                    if (!(provisional >= start && provisional < stop))
                        w = float(double(start) + ((m_Time - start) - len * std::floor((m_Time - start) / len)));
                    break;
                case kWrapPingPong:
                    w = WrapTime(float(m_Time));
                    break;
                default:
                    ErrorString("Unknown wrapMode");
                    known = false;
                    break;
            }
            // The event pass starts from the old m_WrappedTime, so the new value is stored only
            // afterwards, and only if no callback or turn at an event has moved it.
            const float wrappedBefore = m_WrappedTime;
            if (known && HasFlag(kHasEvents) && m_Clip != nullptr)
                RunEventPasses(owner, oldTime, provisional, w);
            if (m_WrappedTime == wrappedBefore)
                m_WrappedTime = w;
        }
        return UpdateFading(dt);
    }

    // Splits the step into stretches that run in one direction without a jump. timeBase is the
    // running time paired with clip time wrapBase, from which FireEvents sets m_Time when playback
    // turns at an event. A second pass runs only if the first was not cut short.
    void AnimationState::RunEventPasses(Object* owner, double oldTime, float provisional, float w)
    {
        const float start = m_ClipStartTime;
        const float stop = m_ClipStopTime;
        const float len = stop - start;
        const bool fwd = m_SyncedSpeed >= 0.0f;
        const double T = m_Time;
        const int count = int(m_Clip->GetEvents().size());
        switch (m_WrapMode)
        {
            case kWrapDefault:
                FireEvents(owner, fwd, provisional, start, start, false);
                return;
            case kWrapOnce:
            case kWrapClampForever:
                FireEvents(owner, fwd, float(T), start, start, false);
                return;
            case kWrapLoop:
                if (provisional >= start && provisional < stop)
                    FireEvents(owner, fwd, w, start, T - double(w - start), false);
                else if (provisional >= stop)
                {
                    // Running time at the start of the cycle being left. With 0 to 2, T = 2.2 and
                    // w = 0.2 it is 0; the second pass, from the first event on, uses 2.
                    const double base = T - double(w - start) - len;
                    if (FireEvents(owner, fwd, stop, start, base, false))
                    {
                        m_EventIndex = 0;
                        SetCursorState(kCursorValid);
                        FireEvents(owner, fwd, w, start, base + len, false);
                    }
                }
                else
                {
                    // Running time at the clip's start: T = -0.3 and w = 1.7 in 0 to 2 give 0, and
                    // the second pass, entering from the stop, uses -2.
                    const double base = T + double(stop - w);
                    if (FireEvents(owner, fwd, start, start, base, false))
                    {
                        m_EventIndex = count - 1;
                        SetCursorState(kCursorValid);
                        FireEvents(owner, fwd, w, start, base - len, false);
                    }
                }
                return;
            case kWrapPingPong:
            {
                const int oldCycle = CycleOf(oldTime);
                const int newCycle = CycleOf(T);
                const bool d = (newCycle % 2) == 0 ? fwd : !fwd;
                if (oldCycle == newCycle)
                    FireEvents(owner, d, w, start, T - double(w - start), false);
                else if (d)
                {
                    // Turned at the start.
                    const double base = fwd ? T - double(w - start) : T + double(w - start);
                    if (FireEvents(owner, false, start, start, base, fwd))
                    {
                        // An event exactly at the start belonged to the pass before the turn, so
                        // this one begins behind it.
                        m_EventIndex = (count > 0 && m_Clip->GetEvents()[0].time == start) ? 1 : 0;
                        SetCursorState(kCursorValid);
                        FireEvents(owner, true, w, stop, base, !fwd);
                    }
                }
                else
                {
                    // Turned at the stop.
                    const double base = fwd ? T - double(stop - w) : T + double(stop - w);
                    if (FireEvents(owner, true, stop, stop, base, !fwd))
                    {
                        // The same at the stop. With a single event there the index is -1, and
                        // FireEvents returns without firing.
                        m_EventIndex = (count > 0 && m_Clip->GetEvents()[size_t(count - 1)].time == stop) ? count - 2 : count - 1;
                        SetCursorState(kCursorValid);
                        FireEvents(owner, false, w, start, base, fwd);
                    }
                }
                return;
            }
            default:
                return;
        }
    }

    // Fires the events from the cursor up to and including end. Returns true when the stretch is
    // finished, false when a callback changed playback and the rest of the step must be dropped.
    // With negate the running time grows as clip time falls.
    bool AnimationState::FireEvents(Object* owner, bool forward, float end, float wrapBase, double timeBase, bool negate)
    {
        AnimationClip* clip = m_Clip;
        if (clip == nullptr)
            return true;
        const float from = m_WrappedTime;
        int count = int(clip->GetEvents().size());
        // The search counts on events sorted by time. With events at 0.5, 1 and 1.5, from 1.2
        // forward finds index 2 and backward index 1; an event exactly at from is found both ways.
        if (GetCursorState() == kCursorReseek)
        {
            int found = -1;
            if (forward)
            {
                for (int i = 0; i < count && found < 0; ++i)
                    if (clip->GetEvents()[size_t(i)].time >= from)
                        found = i;
            }
            else
            {
                for (int i = count - 1; i >= 0 && found < 0; --i)
                    if (clip->GetEvents()[size_t(i)].time <= from)
                        found = i;
            }
            if (found >= 0)
            {
                m_EventIndex = found;
                SetCursorState(kCursorValid);
            }
            else
                SetCursorState(kCursorExhausted);
        }
        // Nothing lies ahead in this direction.
        if (GetCursorState() == kCursorExhausted || m_EventIndex < 0)
            return true;
        const int startSign = SpeedSign(m_SyncedSpeed);
        void (*deliver)(AnimationEvent&, Object*, void*, void*, void*) = GetAnimationServices().deliverAnimationEvent;
        while (m_EventIndex < count)
        {
            AnimationEvent& event = clip->GetEvents()[size_t(m_EventIndex)];
            const float t = event.time;
            if (forward ? t > end : t < end)
                return true;
            const float wrappedBefore = m_WrappedTime;
            if (deliver != nullptr)
                deliver(event, owner, this, nullptr, nullptr);
            // A callback that destroyed the clip or changed its events ends the pass.
            if (m_Clip != clip)
                return false;
            count = int(clip->GetEvents().size());
            // A callback that set the time or changed the speed's sign left the cursor on reseek;
            // otherwise just step to the next event.
            if (GetCursorState() != kCursorReseek)
            {
                m_EventIndex += forward ? 1 : -1;
                if (m_EventIndex < 0)
                    return true;
                continue;
            }
            // The direction is unchanged, so the callback moved the time, and its new time stands.
            if (SpeedSign(m_SyncedSpeed) == startSign)
                return false;
            if (m_WrappedTime != wrappedBefore)
                return false;
            // Playback turns (or stops) at this event.
            m_Time = negate ? timeBase - double(t - wrapBase) : timeBase + double(t - wrapBase);
            m_WrappedTime = t;
            // A paused state stays on the event until SetSpeed steps off it; a reversed one moves
            // back by one, so the event just fired is not fired again.
            if (m_SyncedSpeed == 0.0f)
                SetCursorState(kCursorPausedAtEvent);
            else
            {
                SetCursorState(kCursorValid);
                m_EventIndex += forward ? -1 : 1;
            }
            return false;
        }
        return true;
    }

    void AnimationState::AllocateCurveTable(size_t count)
    {
        ReleaseCurveTable();
        if (count == 0)
            return;
        m_CurveTable = static_cast<const void**>(VELTO_MALLOC_ALIGNED(kMemAnimation, count * sizeof(void*), alignof(void*)));
        for (size_t i = 0; i < count; ++i)
            m_CurveTable[i] = nullptr;
        SetFlag(kOwnsCurveTable, true);
    }

    void AnimationState::ReleaseCurveTable()
    {
        // A shared table belongs to another state and is only forgotten here.
        if (HasFlag(kOwnsCurveTable) && m_CurveTable != nullptr)
            VELTO_FREE(kMemAnimation, m_CurveTable);
        m_CurveTable = nullptr;
        SetFlag(kOwnsCurveTable, false);
    }

    // Borrows the pointer, so the source must keep its table while this state uses it.
    void AnimationState::ShareCurveTable(const AnimationState& source)
    {
        ReleaseCurveTable();
        m_CurveTable = source.m_CurveTable;
        SetFlag(kOwnsCurveTable, false);
    }

    // Without a list the state drives every transform. An entry flagged true covers the children
    // of its transform and matches nothing if that no longer resolves; an unflagged one matches by
    // instance ID alone.
    bool AnimationState::ShouldMixTransform(Transform& transform) const
    {
        if (m_MixingTransforms.empty())
            return true;
        for (const auto& entry : m_MixingTransforms)
        {
            if (entry.second)
            {
                Transform* mix = PPtr<Transform>(entry.first).Resolve();
                if (mix != nullptr && transform.IsChildOf(*mix))
                    return true;
            }
            else if (entry.first == transform.GetInstanceID())
                return true;
        }
        return false;
    }

    // Lets a state that just stopped count for one more sample, at the time saved in StepFade and
    // with a tiny weight. Sets the flag directly, since SetEnabled would reset the last global
    // time. EndFinalSample must follow to undo the changes.
    void AnimationState::BeginFinalSample()
    {
        std::swap(m_WrappedTime, m_SavedWrappedTime);
        m_SavedWeight = m_Weight;
        m_Weight = 0.0001001000055f;
        SetFlag(kEnabled, true);
    }

    void AnimationState::EndFinalSample()
    {
        m_Weight = m_SavedWeight;
        std::swap(m_WrappedTime, m_SavedWrappedTime);
        SetFlag(kEnabled, false);
    }

    // Walks the ring until it is back at the head. With a null clip the states drop their pointer,
    // which also makes a FireEvents pass in progress stop. Either way the bindings are marked
    // dirty.
    void AnimationState::OnClipChanged(AnimationClip* clip, AnimationStateLink& states)
    {
        for (AnimationStateLink* link = states.next; link != nullptr && link != &states; link = link->next)
        {
            AnimationState* state = StateOfLink(link);
            if (clip != nullptr)
            {
                const std::pair<float, float> range = clip->GetTimeRange();
                state->m_ClipStartTime = range.first;
                state->m_ClipStopTime = range.second;
                state->SetFlag(kHasEvents, !clip->GetEvents().empty());
            }
            else
            {
                state->m_Clip = nullptr;
                state->SetFlag(kHasEvents, false);
            }
            state->m_DirtyMask |= kDirtyBindings;
        }
    }
}
