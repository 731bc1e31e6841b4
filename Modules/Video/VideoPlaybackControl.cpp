// Playback control of the media loader: play, pause, stop, seeks with tolerances, stepping,
// looping, the requested and the effective rate with the composition's power-of-two scaling, the
// current time, and the item's end and stall notifications.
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
    if (!m_Session->HasItem())
    {
        m_Session->SetPlayerRate(rate);
        return;
    }
    const int32_t current = m_CompositionRateMultiplier;
    const float magnitude = std::fabs(rate);
    int32_t multiplier = current;
    float playerRate = current != 0 ? rate / float(current) : rate;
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
    const float toleranceSeconds = magnitude * 0.5f / float(m_CompositionRateMultiplier);
    const CMTime tolerance = CMTimeMakeWithSeconds(toleranceSeconds, GetTimeScale());
    SeekTo(m_PendingSeekTime, false, nullptr, nullptr, rate > 0 ? kCMTimeZero : tolerance, rate < 0 ? kCMTimeZero : tolerance);
    m_Session->SetPlayerRate(playerRate);
}

void AVFoundationMediaLoader::SeekTo(CMTime time, bool doCallbacks, SeekCompletedCallback completion, void* completionTarget,
                                     CMTime toleranceBefore, CMTime toleranceAfter)
{
    if (doCallbacks)
    {
        m_SeekCompletedCallback = completion;
        m_SeekCompletedCallbackTarget = completionTarget;
    }
    m_PendingSeekTime = time;
    if (!m_Session->HasPlayer())
        return;
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_Session->Seek(DivideTimeByMultiplier(time, m_CompositionRateMultiplier), toleranceBefore, toleranceAfter, [weak, doCallbacks](bool finished) {
        std::shared_ptr<AVFoundationMediaLoader> self = weak.lock();
        if (!self || !finished)
            return;
        self->OnMain([self, doCallbacks] {
            self->m_PendingSeekTime = kCMTimeInvalid;
            if (self->m_ChangingCompositionRateMultiplier)
            {
                self->m_ChangingCompositionRateMultiplier = false;
                self->SetEffectivePlayerRate(self->m_PlaybackRate);
            }
            if (doCallbacks && self->m_SeekCompletedCallback)
                self->m_SeekCompletedCallback(self->m_SeekCompletedCallbackTarget);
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
    m_Looping = loop;
    m_Session->SetActionAtItemEnd(loop ? AVPlayerActionAtItemEndNone : AVPlayerActionAtItemEndPause);
}

CMTime AVFoundationMediaLoader::GetCurrentTime() const
{
    if (!IsReady())
        return kCMTimeZero;
    if (m_ChangingCompositionRateMultiplier)
        return m_PendingSeekTime;
    const CMTime itemTime = m_Session->HasItem() ? m_Session->ItemCurrentTime() : kCMTimeZero;
    return CMTimeMultiply(itemTime, m_CompositionRateMultiplier);
}

void AVFoundationMediaLoader::PlayerReachedEnd()
{
    if (m_ChangingCompositionRateMultiplier)
        return;
    if (m_Looping)
        SeekTo(kCMTimeZero);
    std::shared_ptr<AVFoundationMediaLoader> self = shared_from_this();
    OnMain([self] {
        if (self->m_ReachedEndCallback)
            self->m_ReachedEndCallback(self->m_ReachedEndCallbackTarget);
    });
}

void AVFoundationMediaLoader::HandleStallNotification()
{
    const CMTime now = GetCurrentTime();
    WarningStringFormat("Video playback stalled at %.2fs. Forcing resume.\n\nUnable to maintain real-time playback of clip.", CMTimeGetSeconds(now));
    SeekTo(now);
}
