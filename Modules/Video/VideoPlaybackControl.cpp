// Playback control of the media loader: play, pause, stop, seeks with tolerances, stepping,
// looping, the requested and the effective rate with the composition's power-of-two scaling, the
// current time, and the item's end and stall notifications.
//
// The end and stall notifications arrive on the kit's thread and seek from there, so the seek and
// rate state (pending time, multiplier, re-scaling flag) is read and written under the control lock.
// Callbacks into the owner run without it.
#include <cmath>

#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Runtime/Logging/LogAssert.h"

void AVFoundationMediaLoader::Play()
{
    if (IsReady())
    {
        if (m_PlaybackRate == 0)
            m_PlaybackRate = 1;
        SetEffectivePlayerRate(m_PlaybackRate);
    }
    m_ShouldStartPlaying = true;
}

void AVFoundationMediaLoader::Pause()
{
    if (m_Session->HasPlayer())
        m_Session->PausePlayer();
    m_ShouldStartPlaying = false;
}

void AVFoundationMediaLoader::Stop()
{
    if (IsReady())
    {
        m_Session->PausePlayer();
        SeekTo(kCMTimeZero, true, nullptr, nullptr, kCMTimeZero, kCMTimeZero);
    }
    m_ShouldStartPlaying = false;
}

bool AVFoundationMediaLoader::IsPlaying() const { return IsReady() && m_Session->PlayerRate() != 0 && m_ShouldStartPlaying; }

void AVFoundationMediaLoader::SetPlaybackRate(float rate)
{
    m_PlaybackRate = rate;
    if (IsReady() && m_ShouldStartPlaying)
        SetEffectivePlayerRate(rate);
}

void AVFoundationMediaLoader::SetEffectivePlayerRate(float rate)
{
    std::lock_guard<std::recursive_mutex> guard(m_ControlLock);
    // The item plays the composition; without one there is nothing to scale.
    if (!m_Session->HasItem())
    {
        m_Session->SetPlayerRate(rate);
        return;
    }
    const int32_t current = m_CompositionRateMultiplier;
    const float magnitude = std::fabs(rate);
    int32_t multiplier = current;
    float playerRate = current != 0 ? rate / float(current) : rate;
    // A new power of two when the rate left the band the current one serves: [m/2, 2m] (below 2
    // only 1 serves). A re-scaling in flight keeps its multiplier until its seek completes.
    if (!m_ChangingCompositionRateMultiplier && ((current >= 2 && magnitude <= float(current / 2)) || magnitude > float(2 * current)))
    {
        const float exponent = std::floor(std::max(magnitude > 0 ? std::log2(magnitude) : 0.0f, 0.0f) + 0.5f);
        multiplier = int32_t(std::exp2(exponent));
        playerRate = rate / float(multiplier);
    }
    if (multiplier == current && m_Session->PlayerRate() == playerRate)
        return;
    m_Session->PausePlayer();
    if (!CMTimeIsValid(m_PendingSeekTime))
        m_PendingSeekTime = CMTimeMultiply(m_Session->ItemCurrentTime(), current);
    if (multiplier != m_CompositionRateMultiplier)
    {
        m_CompositionRateMultiplier = multiplier;
        m_ChangingCompositionRateMultiplier = true;
        m_Session->ScaleComposition(DivideTimeByMultiplier(m_Session->AssetDuration(), multiplier));
        m_Session->SetAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
        m_Session->SetAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    }
    // Half a second of playing, in composition time, on the side the playback moves away from.
    const float toleranceSeconds = magnitude * 0.5f / float(m_CompositionRateMultiplier);
    const CMTime tolerance = CMTimeMakeWithSeconds(toleranceSeconds, GetTimeScale());
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, rate > 0 ? kCMTimeZero : tolerance, rate < 0 ? kCMTimeZero : tolerance);
    m_Session->SetPlayerRate(playerRate);
}

void AVFoundationMediaLoader::SeekTo(CMTime time, bool doCallbacks, SeekCompletedCallback completion, void* completionTarget,
                                     CMTime toleranceBefore, CMTime toleranceAfter)
{
    std::lock_guard<std::recursive_mutex> guard(m_ControlLock);
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completionTarget;
    }
    m_PendingSeekTime = time;
    // Before the player exists the time is only kept: the next rate change seeks there.
    if (!m_Session->HasPlayer())
        return;
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_Session->Seek(DivideTimeByMultiplier(time, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter, [weak, doCallbacks](bool finished) {
        std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
        // A superseded seek reports nothing.
        if (!self || !finished)
            return;
        self->OnMain([self, doCallbacks] {
            SeekCompletedCallback callback = nullptr;
            void* target = nullptr;
            {
                std::lock_guard<std::recursive_mutex> relock(self->m_ControlLock);
                self->m_PendingSeekTime = kCMTimeInvalid;
                if (self->m_ChangingCompositionRateMultiplier)
                {
                    self->m_ChangingCompositionRateMultiplier = false;
                    self->SetEffectivePlayerRate(self->m_PlaybackRate);
                }
                if (doCallbacks)
                {
                    callback = self->m_SeekCompletedCallback;
                    target = self->m_SeekCompletedCallbackTarget;
                }
            }
            if (callback != nullptr)
                callback(target);
        });
    });
}

void AVFoundationMediaLoader::SeekTo(CMTime time) { SeekTo(time, false, nullptr, nullptr, kCMTimeZero, kCMTimeZero); }

bool AVFoundationMediaLoader::CanStep() const { return m_Session->HasItem() && m_Session->ItemCanStepForward(); }

void AVFoundationMediaLoader::StepForwards()
{
    if (CanStep())
        m_Session->ItemStepByCount(1);
}

void AVFoundationMediaLoader::SetLoop(bool loop)
{
    if (!IsReady())
        return;
    std::lock_guard<std::recursive_mutex> guard(m_ControlLock);
    m_Looping = loop;
    m_Session->SetActionAtItemEnd(loop ? AVPlayerActionAtItemEndNone : AVPlayerActionAtItemEndPause);
}

CMTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return kCMTimeZero;
    std::lock_guard<std::recursive_mutex> guard(m_ControlLock);
    // While the composition is re-scaled the item's time belongs to neither scale.
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    const CMTime itemTime = m_Session->HasItem() ? m_Session->ItemCurrentTime() : kCMTimeZero;
    return CMTimeMultiply(itemTime, m_CompositionRateMultiplier);
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_ControlLock);
        // The end of a composition that is being re-scaled is not the clip's end.
        if (m_ChangingCompositionRateMultiplier)
            return;
        if (m_Looping)
            SeekTo(kCMTimeZero);
    }
    std::shared_ptr<AVFoundationMediaLoader> self = shared_from_this();
    OnMain([self] {
        if (self->m_ReachedEndCallback)
            self->m_ReachedEndCallback(self->m_ReachedEndCallbackTarget);
    });
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    std::lock_guard<std::recursive_mutex> guard(m_ControlLock);
    const CMTime now = GetCurrentTime();
    WarningStringFormat("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.", CMTimeGetSeconds(now));
    SeekTo(now);
}
