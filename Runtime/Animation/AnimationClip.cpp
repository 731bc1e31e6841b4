/*
 * Implements a clip that holds authored curves, events and an optional baked muscle constant, and
 * answers playback queries from them. Duration, speeds and looping are read from the constant and
 * are zero or false without one, while the time range is merged from constant, curves and events
 * and then cached until the next load. FireEventsInWindow uses duration and looping to turn a
 * playback window into event deliveries through a service hook. Before deletion the clip must
 * unlink its states and notify its users while the user list still exists. The end of the code
 * connects the clip to the transfer types and registers the animation classes.
 */
#include "Runtime/Animation/AnimationClip.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/LegacyAnimation.h"

#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationClipTransfer.h"
#include "Runtime/Animation/AnimationServices.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Objects/Core/EngineMessages.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/CRC32.h"

namespace jorvane
{
    namespace
    {
        constexpr float kInfinity = std::numeric_limits<float>::infinity();

        // The pair (infinity, -infinity) is the empty range: widening it by (0, 2) gives (0, 2),
        // and widening (0, 2) by it changes nothing.
        void Widen(std::pair<float, float>& range, std::pair<float, float> other)
        {
            range.first = std::min(range.first, other.first);
            range.second = std::max(range.second, other.second);
        }

        // The float curve names of root motion before version 5, and their names since.
        const char* const kOldRootMotionNames[][2] = {
            {"MotionT.x", "RootT.x"}, {"MotionT.y", "RootT.y"}, {"MotionT.z", "RootT.z"}, {"MotionQ.x", "RootQ.x"},
            {"MotionQ.y", "RootQ.y"}, {"MotionQ.z", "RootQ.z"}, {"MotionQ.w", "RootQ.w"},
        };
    }

    // Empties the user list, so a derived class that wants to notify its users has to do so before
    // calling this.
    void Motion::CleanupBeforeDelete()
    {
        m_Users.Clear();
        NamedObject::CleanupBeforeDelete();
    }

    AnimationClip::AnimationClip(MemLabelId label, ObjectCreationMode mode) : Motion(label, mode), m_ClipAllocator(4096, label)
    {
        // The list is circular with this member as its head; an empty list is a head linked to
        // itself.
        m_AnimationStates.previous = &m_AnimationStates;
        m_AnimationStates.next = &m_AnimationStates;
    }

    AnimationClip::~AnimationClip()
    {
        // The constant lives inside the clip allocator, so it is not deleted on its own; FreeAll
        // releases its memory.
        m_MuscleClip = nullptr;
        m_MuscleClipSize = 0;
        m_ClipAllocator.FreeAll();
    }

    void AnimationClip::AwakeAfterLoad(AwakeFromLoadMode mode)
    {
        Motion::AwakeAfterLoad(mode);
        NotifyUsers(kOnDidModifyMotionMessage);
        // The empty range marks the cache as not computed, so the next GetTimeRange call gathers
        // it again. Curves or events changed later are not counted until this runs again.
        m_CachedRange = std::make_pair(kInfinity, -kInfinity);
        if (GetAnimationServices().clipStatesChanged != nullptr)
            GetAnimationServices().clipStatesChanged(this, m_AnimationStates);
    }

    void AnimationClip::CleanupBeforeDelete()
    {
        // The hook gets the list while its links are still intact; the loop below then takes it
        // apart.
        if (GetAnimationServices().clipStatesChanged != nullptr)
            GetAnimationServices().clipStatesChanged(nullptr, m_AnimationStates);
        AnimationStateLink* link = m_AnimationStates.next;
        while (link != nullptr && link != &m_AnimationStates)
        {
            // Read before the link is cleared, as the walk could not go on otherwise. The links
            // are only detached, not freed, since the list does not own them.
            AnimationStateLink* next = link->next;
            link->previous = nullptr;
            link->next = nullptr;
            link = next;
        }
        m_AnimationStates.previous = &m_AnimationStates;
        m_AnimationStates.next = &m_AnimationStates;
        // Has to come before the base cleanup, which clears the list of users this message goes
        // to.
        NotifyUsers(kOnDidDeleteMotionMessage);
        Motion::CleanupBeforeDelete();
    }

    void AnimationClip::SetName(const char* name)
    {
        // Copied before the base call replaces the name, so the comparison sees the old text. Null
        // counts as an empty name, and setting the same name again notifies nobody.
        const core::string before(GetName());
        Motion::SetName(name);
        if (before != core::string(name != nullptr ? name : ""))
            NotifyUsers(kOnDidModifyMotionMessage);
    }

    float AnimationClip::GetCycleDuration()
    {
        const ClipMuscleConstant* constant = GetMuscleConstant();
        return constant != nullptr ? constant->m_StopTime - constant->m_StartTime : 0.0f;
    }

    float AnimationClip::GetMeanAngularSpeed()
    {
        const ClipMuscleConstant* constant = GetMuscleConstant();
        return constant != nullptr ? constant->m_AverageAngularSpeed : 0.0f;
    }

    Vector3f AnimationClip::GetMeanVelocity()
    {
        const ClipMuscleConstant* constant = GetMuscleConstant();
        if (constant == nullptr)
            return Vector3f(0, 0, 0);
        return Vector3f(constant->m_AverageSpeed.x, constant->m_AverageSpeed.y, constant->m_AverageSpeed.z);
    }

    // Raises the linear speed by the square of half the angular speed: a speed of 2 with an
    // angular speed of 1 gives 2 * (1 + 0.25) = 2.5. A clip with no mean velocity gives 0 however
    // fast it turns.
    float AnimationClip::GetPerceivedSpeed()
    {
        const Vector3f v = GetMeanVelocity();
        const float s = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        const double w = double(GetMeanAngularSpeed()) * 0.5;
        return float(double(s) * (1.0 + w * w));
    }

    bool AnimationClip::UsesHumanoidCurves()
    {
        // When there is a constant, it alone decides; the authored float curves are examined only
        // without one.
        if (const ClipMuscleConstant* constant = GetMuscleConstant())
            return ClipMuscleConstantHasHumanoidCurves(*constant);
        int32_t (*find)(uint32_t) = GetAnimationServices().findHumanCurveSlot;
        if (find == nullptr)
            return false;
        for (const FloatCurve& curve : m_FloatCurves)
        {
            if (curve.classID != TYPEOF(Animator))
                continue;
            // Slots are looked up by the CRC of the attribute name, so the exact spelling matters.
            // One Animator curve in slot 14 or above is enough, while slots up to 13 do not count.
            const uint32_t crc = CRCDone(CRCFeed(CRCBegin(), curve.attribute.c_str(), curve.attribute.size()));
            if (find(crc) > 13)
                return true;
        }
        return false;
    }

    bool AnimationClip::LoopsTime()
    {
        const ClipMuscleConstant* constant = GetMuscleConstant();
        return constant != nullptr && constant->m_LoopTime;
    }

    dynamic_array<PPtr<AnimationClip>> AnimationClip::CollectAnimationClips()
    {
        dynamic_array<PPtr<AnimationClip>> clips(kMemAnimation);
        clips.push_back(PPtr<AnimationClip>(this));
        return clips;
    }

    std::pair<float, float> AnimationClip::GetTimeRange()
    {
        if (!(m_CachedRange.first == kInfinity && m_CachedRange.second == -kInfinity))
            return m_CachedRange;
        std::pair<float, float> range(kInfinity, -kInfinity);
        const ClipMuscleConstant* constant = GetMuscleConstant();
        // The constant's times are the starting point only for a clip that is not legacy; a legacy
        // clip is measured by its curves and events alone. The curves below can still widen the
        // constant's range.
        if (!m_Legacy && constant != nullptr)
            range = std::make_pair(constant->m_StartTime, constant->m_StopTime);
        for (const QuaternionCurve& curve : m_RotationCurves)
            Widen(range, curve.curve.GetRange());
        for (const Vector3Curve& curve : m_EulerCurves)
            Widen(range, curve.curve.GetRange());
        for (const Vector3Curve& curve : m_PositionCurves)
            Widen(range, curve.curve.GetRange());
        for (const Vector3Curve& curve : m_ScaleCurves)
            Widen(range, curve.curve.GetRange());
        for (const FloatCurve& curve : m_FloatCurves)
            Widen(range, curve.curve.GetRange());
        // The last object key is held for one sample, so it adds to the length: keys at 0 and 1
        // with a sample rate of 60 give a range of 0 to about 1.017. Taking the first and last key
        // relies on keys sorted by time.
        for (const PPtrCurve& curve : m_PPtrCurves)
            if (!curve.curve.empty())
                Widen(range, std::make_pair(curve.curve.front().time, curve.curve.back().time + 1.0f / m_SampleRate));
        // Only the first and last event are looked at, which relies on events sorted by time. A
        // time that is infinite or not a number is ignored.
        if (!m_Events.empty())
        {
            if (std::isfinite(m_Events.front().time))
                range.first = std::min(range.first, m_Events.front().time);
            if (std::isfinite(m_Events.back().time))
                range.second = std::max(range.second, m_Events.back().time);
        }
        // With nothing to measure, the clip counts as one second long. This also keeps the empty
        // range out of the cache, where it would mean not computed.
        if (range.first == kInfinity && range.second == -kInfinity)
            range = std::make_pair(0.0f, 1.0f);
        m_CachedRange = range;
        return range;
    }

    // Plays the window forward or backward depending on which time is larger, laying the events
    // out once per pass of a looping clip. The end at the current time is included and the end at
    // the previous time is not, so windows that follow each other do not deliver an event twice.
    // Events must be sorted by time, because the inner loops stop early.
    void AnimationClip::FireEventsInWindow(const AnimationEventWindow& window, Object* target)
    {
        const float current = window.currentTime;
        const float previous = window.previousTime;
        if (current == previous || m_Events.empty())
            return;
        // A window that is not a number or infinite passes over nothing that could be told.
        if (!std::isfinite(current) || !std::isfinite(previous))
            return;
        const float d = GetCycleDuration();
        int64_t passes = 1;
        // A clip that does not loop, has no duration or has not reached its end gets one pass.
        // With a duration of 1 and a current time of 2.3, floor(2.3) + 1 gives 3 passes, starting
        // at 0, 1 and 2.
        if (current >= d && d != 0.0f && LoopsTime())
        {
            const double count = std::floor(double(float(current / d))) + 1.0;
            // Keeps the conversion to int64_t in range; the negated test also rejects a count that
            // is not a number.
            if (!(count < 9.0e18))
                return;
            passes = int64_t(count);
        }
        // A negative duration can bring the count to zero or below.
        if (passes < 1)
            return;
        void (*deliver)(AnimationEvent&, Object*, void*, void*, void*) = GetAnimationServices().deliverAnimationEvent;
        auto fire = [&](AnimationEvent& event) {
            if (deliver != nullptr)
                deliver(event, target, nullptr, window.stateInformation, window.clipInformation);
        };
        if (previous < current)
        {
            // The sign bit is tested, so a speed of -0.0 also stops a forward window.
            if (std::signbit(window.speed))
                return;
            // Passes that end before the window starts deliver nothing: begin shortly before the
            // first one that can reach into it.
            int64_t first = 0;
            if (passes > 1)
            {
                // The last event is the one that reaches furthest into the window, so it decides
                // what can be skipped. With a duration of 1, that event at 0.25 and a previous
                // time of 10.5, floor(10.25) - 1 starts at pass 9, whose event at 9.25 is still
                // too early. The extra pass subtracted is a margin.
                const double skip = std::floor((double(previous) - double(m_Events.back().time)) / double(d)) - 1.0;
                // A skip at or beyond the pass count is replaced by that count, which leaves the
                // loop nothing to do and avoids converting an oversized value.
                if (skip > 0.0)
                    first = skip < double(passes) ? int64_t(skip) : passes;
            }
            for (int64_t i = first; i < passes; ++i)
            {
                const float offset = d * float(i);
                for (size_t e = 0; e < m_Events.size(); ++e)
                {
                    AnimationEvent& event = m_Events[e];
                    // In the last of several passes, an event at exactly 0 is delivered only if
                    // loopStart is set. With a duration of 1 and a window from 0.8 to 1.2, such an
                    // event falls at 1.0 in the second pass, so the flag decides.
                    if (i == passes - 1 && passes >= 2 && !window.loopStart && event.time == 0.0f)
                        continue;
                    const float t = offset + event.time;
                    if (t > current)
                        break;
                    if (previous < t)
                        fire(event);
                }
            }
        }
        else
        {
            for (int64_t i = 0; i < passes; ++i)
            {
                const float offset = d * float(i);
                // Later passes lie further back still.
                if (m_Events.back().time - offset < current)
                    break;
                // Walks from the last event to the first, so delivery follows backward time. For
                // events at 0.2 and 0.6 and a window from 0.7 back to 0.2, 0.6 is delivered first
                // and then 0.2, since the current end is included.
                for (size_t e = m_Events.size(); e-- > 0;)
                {
                    AnimationEvent& event = m_Events[e];
                    const float t = event.time - offset;
                    if (current <= t && t < previous)
                        fire(event);
                    if (t <= current)
                        break;
                }
            }
        }
    }

    void AnimationClip::CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& out)
    {
        out.resize(m_RotationCurves.size());
        bool warned = false;
        for (size_t i = 0; i < m_RotationCurves.size(); ++i)
        {
            const QuaternionCurve& curve = m_RotationCurves[i];
            // Only the first key is tested, with a small tolerance for rounding around zero. The
            // flag limits the message to one per call, and the curve is compressed either way.
            if (!warned && curve.curve.GetKeyCount() > 0 && curve.curve.GetKey(0).time < -0.00001f)
            {
                warned = true;
                PostLogMessageFormat("", 2633, kLogModeLog, GetInstanceID(),
                                     "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!",
                                     GetName());
            }
            CompressedAnimationCurve::CompressQuaternionCurve(out[i], curve);
        }
    }

    void AnimationClip::DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed, const char* file)
    {
        m_RotationCurves.resize(compressed.size());
        for (size_t i = 0; i < compressed.size(); ++i)
        {
            core::string problem;
            if (CompressedAnimationCurve::DecompressQuaternionCurve(compressed[i], m_RotationCurves[i], &problem))
                continue;
            PostLogMessageFormat(file, 0, kLogModeError, GetInstanceID(),
                                 "Animation clip '%s' in '%s': compressed rotation curve '%s' (m_CompressedRotationCurves[%u]) is damaged (%s); the curve is left empty",
                                 GetName(), file, compressed[i].m_Path.c_str(), unsigned(i), problem.c_str());
            // Replaces whatever the failed attempt left behind, path included. The entry stays in
            // the array, so later curves keep the index of their compressed record.
            m_RotationCurves[i] = QuaternionCurve();
        }
    }

    void AnimationClip::CheckReadMuscleConstant(const char* file)
    {
        if (m_MuscleClip == nullptr)
            return;
        core::string problem;
        if (ValidateClipMuscleConstant(*m_MuscleClip, problem))
            return;
        PostLogMessageFormat(file, 0, kLogModeError, GetInstanceID(), "Animation clip '%s' in '%s': %s; the clip has no muscle constant",
                             GetName(), file, problem.c_str());
        // The pointer and size are cleared before the memory beneath them is freed. From here on
        // the clip answers like one without a constant, for example with a duration of 0.
        m_MuscleClip = nullptr;
        m_MuscleClipSize = 0;
        m_ClipAllocator.FreeAll();
    }

    void AnimationClip::RenameOldRootMotionCurves()
    {
        for (FloatCurve& curve : m_FloatCurves)
        {
            // The old names are replaced only on Animator curves; a "MotionT.x" attribute on
            // another class keeps its name. UsesHumanoidCurves hashes the attribute, so the rename
            // also changes which slot it looks up.
            if (curve.classID != TYPEOF(Animator))
                continue;
            for (const auto& names : kOldRootMotionNames)
                if (curve.attribute == names[0])
                {
                    curve.attribute = names[1];
                    break;
                }
        }
    }

    // Explicit instantiations let code that sees only the declaration of Transfer link against it.
    // A further transfer type needs its own line here.
    template void AnimationClip::Transfer<StreamWriteTransfer>(StreamWriteTransfer&);
    template void AnimationClip::Transfer<StreamReadTransfer>(StreamReadTransfer&);
    template void AnimationClip::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
    template void AnimationClip::Transfer<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&);
    template void AnimationClip::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
}

// The virtual entry points for the transfer types all pass the whole clip to TransferRoot, which
// is given the concrete type.
void jorvane::AnimationClip::TransferStreamedWrite(StreamWriteTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimationClip::TransferStreamedRead(StreamReadTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimationClip::TransferRemapPPtrs(PPtrRemapTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimationClip::TransferTypeTree(TypeTreeGenerateTransfer& transfer) { TransferRoot(transfer, *this); }
void jorvane::AnimationClip::TransferSafeRead(TypeTreeReadTransfer& transfer) { TransferRoot(transfer, *this); }

// Has to run before objects of these classes are created through the registration.
void ProvideAnimationClassImplementations()
{
    EngineClassImplementation motion;
    // An abstract class is registered with its size but with a factory that produces no object.
    motion.factory = &ProduceNothing;
    motion.size = int32_t(sizeof(jorvane::Motion));
    ProvideEngineClassImplementation(ClassID::Motion, motion);
    ProvideEngineClassImplementation(ClassID::AnimationClip, ConcreteClassImplementation<jorvane::AnimationClip>());
    ProvideEngineClassImplementation(ClassID::Avatar, ConcreteClassImplementation<jorvane::Avatar>());
    EngineClassImplementation controllerBase;
    controllerBase.factory = &ProduceNothing;
    controllerBase.size = int32_t(sizeof(jorvane::RuntimeAnimatorController));
    ProvideEngineClassImplementation(ClassID::RuntimeAnimatorController, controllerBase);
    // The two controller classes also pass an initializer for the class itself, which the clip and
    // the avatar do not need.
    ProvideEngineClassImplementation(ClassID::AnimatorController,
                                     ConcreteClassImplementation<jorvane::AnimatorController>(&jorvane::InitializeAnimatorControllerClass));
    ProvideEngineClassImplementation(ClassID::AnimatorOverrideController,
                                     ConcreteClassImplementation<jorvane::AnimatorOverrideController>(&jorvane::InitializeAnimatorOverrideControllerClass));
    ProvideLegacyAnimationClassImplementation();
    ProvideAnimatorClassImplementation();
}
