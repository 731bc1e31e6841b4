// Playback of items: the item's clock, seeks with tolerances, stepping, end and stall
// notifications, the pixel outputs and the player's audio.
#include "Platform/MediaKit/AVPlayer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "Platform/MediaKit/MediaKitAudio.h"
#include "Platform/MediaKit/AVComposition.h"
#include "Platform/MediaKit/MediaKitInternal.h"

namespace
{
    // Player clocks are read in nanoseconds.
    constexpr int32_t kPlayerTimescale = 1000000000;
    // One microsecond of slack for comparing times in seconds, so that rounding between CMTime and
    // double does not turn equal times into different ones.
    constexpr double kPlayerEpsilon = 1e-6;

    // An infinite tolerance stays infinite. Negative and invalid ones become 0, which asks for the
    // exact time.
    double PlayerToleranceSeconds(CMTime tolerance)
    {
        if (CMTimeIsPositiveInfinity(tolerance))
            return std::numeric_limits<double>::infinity();
        return CMTimeIsNumeric(tolerance) ? std::max(0.0, CMTimeGetSeconds(tolerance)) : 0.0;
    }
}

// The item's state and clock, guarded by lock. Methods ending in Locked expect the caller to hold
// it. The lock is not recursive, and the player's UpdateAudio takes it, so calls into the player
// are made after releasing it. The clock is not ticked: its position is worked out from an anchor
// whenever someone asks.
struct AVPlayerItem::Impl
{
    std::weak_ptr<AVPlayerItem> self;
    AVAssetRef asset;
    mutable std::mutex lock;
    AVPlayerItemStatus status = AVPlayerItemStatusUnknown;
    NSErrorRef error;
    // In the source's time; DurationSecondsLocked and ItemDurationLocked apply the scale.
    CMTime duration = kCMTimeInvalid;
    // Null until Prepare has found the asset playable; seeks take their keyframes from it.
    std::shared_ptr<const AVAsset::State> state;
    std::vector<AVPlayerItemTrackRef> tracks;
    std::map<int32_t, bool> enabled;  // by track ID
    AVAudioMixRef mix;
    std::string timePitchAlgorithm = AVAudioTimePitchAlgorithmSpectral;
    // An item over a composition plays its scaled time: item seconds = source seconds x scale.
    AVMutableCompositionRef composition;

    // The clock: the play head was anchorTime at host time anchorHost and moves at clockRate
    // (the player's rate while the item is ready and current, else 0).
    CMTime anchorTime = kCMTimeZero;
    // In seconds of MKHostTimeSeconds, the same clock that is passed to SecondsAtLocked.
    double anchorHost = 0;
    float clockRate = 0;
    // The rate last asked for. It is kept while the item is not ready, so Prepare can start the
    // clock with it, and seeks use it to play on.
    float requestedRate = 0;
    // Raised at each change of the clock. A scheduled edge check carries the number it was made
    // under and does nothing once the two differ.
    uint64_t clockGeneration = 0;
    // Weak, since the player holds its item strongly.
    std::weak_ptr<AVPlayer> player;

    // One counter serves both observer maps, so a token is never used twice within an item.
    int nextToken = 1;
    std::map<int, StatusObserver> statusObservers;
    std::map<int, std::pair<std::string, NotificationObserver>> notificationObservers;

    // Item seconds per source second (1 for an item over a plain asset).
    double Scale() const { return composition ? 1.0 / composition->sourceSecondsPerSecond() : 1.0; }

    // In item time: a 10 s source scaled to 5 s has a scale of 0.5 and lasts 5 s here. An unknown
    // duration counts as infinite, so nothing is clamped at an end and no end check is scheduled.
    double DurationSecondsLocked() const
    {
        return CMTimeIsNumeric(duration) ? CMTimeGetSeconds(duration) * Scale() : std::numeric_limits<double>::infinity();
    }

    // The item's duration in its own (scaled) time.
    CMTime ItemDurationLocked() const
    {
        const double scale = Scale();
        return scale == 1.0 || !CMTimeIsNumeric(duration) ? duration : CMTimeMakeWithSeconds(DurationSecondsLocked(), kPlayerTimescale);
    }

    // Example: anchored at 4 s at host time 100 with rate 2, the play head is at 7 s at host time
    // 101.5. The result stays between zero and the duration, even if the edge check has not run
    // yet.
    double SecondsAtLocked(double host) const
    {
        double seconds = CMTimeGetSeconds(anchorTime);
        if (clockRate != 0)
            seconds += (host - anchorHost) * double(clockRate);
        return std::clamp(seconds, 0.0, DurationSecondsLocked());
    }

    CMTime TimeAtLocked(double host) const
    {
        // A stopped clock returns the anchor itself, so the time given to a seek reads back
        // exactly, in its own timescale.
        if (clockRate == 0)
            return anchorTime;
        return CMTimeMakeWithSeconds(SecondsAtLocked(host), kPlayerTimescale);
    }

    // Re-anchors the clock at time (or where it is now, for an invalid time) with the rate.
    void SetClockLocked(CMTime time, float rate)
    {
        const double host = MKHostTimeSeconds();
        // Read before the host time and rate below are replaced, because TimeAtLocked works from
        // the old ones.
        anchorTime = CMTimeIsValid(time) ? time : TimeAtLocked(host);
        anchorHost = host;
        requestedRate = rate;
        // The clock stands still until the item is ready, whatever rate was asked for.
        clockRate = status == AVPlayerItemStatusReadyToPlay ? rate : 0.0f;
        // Raised before scheduling, so the new check carries the new number and the older ones go
        // stale.
        ++clockGeneration;
        ScheduleEdgeLocked();
    }

    // When the clock moves, a check runs on the kit thread when it reaches the end (or the start,
    // backwards).
    void ScheduleEdgeLocked()
    {
        if (clockRate == 0)
            return;
        const double now = SecondsAtLocked(MKHostTimeSeconds());
        // Host seconds until the edge: at 4 s of 10 s, rate 2 leaves 3 s to the end and rate -2
        // leaves 2 s to the start.
        const double remaining = clockRate > 0 ? (DurationSecondsLocked() - now) / double(clockRate) : now / double(-clockRate);
        if (!std::isfinite(remaining))
            return;
        // Weak, so a waiting check does not keep a dropped item alive.
        std::weak_ptr<AVPlayerItem> weak = self;
        const uint64_t generation = clockGeneration;
        MKKitDispatchAfter(remaining, [weak, generation] {
            if (auto item = weak.lock())
                item->impl().CheckEdge(generation);
        });
    }

    void CheckEdge(uint64_t generation);
    void Prepare();
    void Post(const std::string& name);
    void ReportStall();
    int FirstEnabledVideoStream() const;
    int FirstEnabledVideoStreamLocked() const;
    float TrackVolume(int32_t trackID) const;
    std::vector<int> EnabledAudioStreams() const;
};

namespace
{
    // Declared ahead, because the item's code below calls them while their bodies need
    // AVPlayer::Impl, which is defined further down.
    void PlayerStopAtEdge(const std::shared_ptr<AVPlayer>& player);
    void PlayerTracksChanged(const std::shared_ptr<AVPlayer>& player);
}

// The player's side of playback. lock guards the item, the rate, the observers and the seek
// number; audioLock guards the sound alone. UpdateAudio takes item locks while it holds audioLock,
// so it must not be called with an item's lock held.
struct AVPlayer::Impl
{
    std::weak_ptr<AVPlayer> self;
    mutable std::mutex lock;
    AVPlayerItemRef item;
    float rate = 0;
    // Shared with the audio thread, which never holds the player itself.
    struct Loudness
    {
        std::atomic<float> volume{1.0f};
        std::atomic<bool> muted{false};
    };
    std::shared_ptr<Loudness> loudness = std::make_shared<Loudness>();
    int nextToken = 1;
    std::map<int, CurrentItemObserver> itemObservers;
    // Number of the latest seek; a completion compares it with its own to see whether a newer seek
    // has replaced it.
    uint64_t seekGeneration = 0;
    // Atomic, so the item's edge check can read it under the item's lock without taking the
    // player's lock as well.
    std::atomic<int> actionAtEnd{AVPlayerActionAtItemEndPause};

    std::mutex audioLock;
    std::unique_ptr<MKAudioPlayback> audio;

    // Audio plays while a ready item runs at rate 1 and has enabled audio tracks; every change of
    // rate, time, item or tracks starts it again where the clock is.
    void UpdateAudio()
    {
        AVPlayerItemRef current;
        float currentRate;
        {
            // Copies the item and rate and lets go of the lock, so it is not held while the sound
            // is torn down and started.
            std::lock_guard<std::mutex> guard(lock);
            current = item;
            currentRate = rate;
        }
        std::lock_guard<std::mutex> guard(audioLock);
        // The old sound goes first, so each early return below leaves the player silent.
        audio.reset();
        // Sound is heard at the source's own speed only.
        if (!current || currentRate != 1.0f || current->status() != AVPlayerItemStatusReadyToPlay || current->impl().Scale() != 1.0)
            return;
        const std::vector<int> streams = current->impl().EnabledAudioStreams();
        if (streams.empty())
            return;
        // The callbacks hold the item weakly and the loudness strongly: the sound does not prolong
        // the item's life, and the volume stays readable when the player goes.
        std::weak_ptr<AVPlayerItem> weakItem = current;
        std::shared_ptr<Loudness> shared = loudness;
        // Reads the present values at each call, so volume, mute and mix volume changes need no
        // restart. A player volume of 0.5 and a track volume of 0.4 give 0.2.
        MKAudioPlayback::Volume volumeOf = [weakItem, shared](int32_t trackID) {
            auto item = weakItem.lock();
            if (!item || shared->muted.load())
                return 0.0f;
            return shared->volume.load() * item->impl().TrackVolume(trackID);
        };
        // The taps come from the mix as it is now, and capturing it keeps them alive for as long
        // as the callback exists. The first parameters that name the track and carry a tap win.
        const AVAudioMixRef mix = current->audioMix();
        MKAudioPlayback::Taps tapOf = [mix](int32_t trackID) -> MTAudioProcessingTapRef {
            if (mix)
                for (const AVAudioMixInputParameters& parameters : mix->inputParameters)
                    if (parameters.trackID() == trackID && parameters.audioTapProcessor())
                        return parameters.audioTapProcessor();
            return nullptr;
        };
        // The item's time can be passed as the source's start time because the scale was checked
        // to be 1 above.
        audio = MKAudioPlayback::Start(current->asset()->URL(), streams, CMTimeGetSeconds(current->currentTime()), std::move(volumeOf),
                                       [weakItem] {
                                           if (auto item = weakItem.lock())
                                               item->impl().ReportStall();
                                       },
                                       std::move(tapOf), MKResourceLoaderOf(current->asset().get()));
    }
};

// Stops the clock when it has reached the end, or the start when running backwards, then tells the
// player and the observers. All state changes happen under the lock and all calls outward after
// it.
void AVPlayerItem::Impl::CheckEdge(uint64_t generation)
{
    // Declared outside the locked block on purpose: if this turns out to be the last reference,
    // the player's destructor runs at the end of the method, and it takes this item's lock.
    std::shared_ptr<AVPlayer> owner;
    bool reachedEnd = false;
    bool keepRate = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The clock was changed after this check was scheduled, and that change scheduled its own
        // check if one was needed.
        if (generation != clockGeneration || clockRate == 0)
            return;
        const double host = MKHostTimeSeconds();
        const double now = SecondsAtLocked(host);
        const bool atEnd = clockRate > 0 && now >= DurationSecondsLocked() - kPlayerEpsilon;
        const bool atStart = clockRate < 0 && now <= kPlayerEpsilon;
        if (!atEnd && !atStart)
        {
            ScheduleEdgeLocked();  // woken early
            return;
        }
        // Put exactly on the edge, so currentTime() then returns the item's duration or zero and
        // not a value rounded near it.
        anchorTime = atEnd ? ItemDurationLocked() : kCMTimeZero;
        anchorHost = host;
        clockRate = 0;
        ++clockGeneration;
        owner = player.lock();
        reachedEnd = atEnd;
        // A player that does nothing at the end keeps its rate: the next seek plays on from there.
        keepRate = atEnd && owner && owner->actionAtItemEnd() == AVPlayerActionAtItemEndNone;
        // Keeping requestedRate is what lets the next seek restart the clock, since seekToTime
        // hands that rate to SetClockLocked.
        if (!keepRate)
            requestedRate = 0;
    }
    if (owner && !keepRate)
        PlayerStopAtEdge(owner);
    // Posted for the end only; running back to the start stops without a notification.
    if (reachedEnd)
        Post(AVPlayerItemDidPlayToEndTimeNotification);
}

void AVPlayerItem::Impl::Post(const std::string& name)
{
    std::vector<NotificationObserver> observers;
    {
        // The matching observers are copied under the lock and called without it, so they may call
        // the item or remove themselves. One that is removed in between can still get this call.
        // They run in the order they were added.
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& [token, entry] : notificationObservers)
            if (entry.first == name)
                observers.push_back(entry.second);
    }
    for (const NotificationObserver& observer : observers)
        observer(name);
}

void AVPlayerItem::Impl::ReportStall()
{
    std::weak_ptr<AVPlayerItem> weak = self;
    // Queued instead of done here, because reports come from the sound's callback and from a video
    // output that holds its own lock.
    MKKitDispatch([weak] {
        auto item = weak.lock();
        if (!item)
            return;
        Impl& impl = item->impl();
        std::shared_ptr<AVPlayer> owner;
        {
            std::lock_guard<std::mutex> guard(impl.lock);
            if (impl.clockRate == 0)
                return;  // reported already, or nothing plays
            // Keeps the present position and sets both rates to 0, so further reports of the same
            // stall return above and a later seek does not start playback.
            impl.SetClockLocked(kCMTimeInvalid, 0.0f);
            owner = impl.player.lock();
        }
        if (owner)
            PlayerStopAtEdge(owner);
        impl.Post(AVPlayerItemPlaybackStalledNotification);
    });
}

// Turns the loaded asset into a ready or failed item. It runs on the kit thread, queued by
// playerItemWithAsset, so a new item has an unknown status at first.
void AVPlayerItem::Impl::Prepare()
{
    std::shared_ptr<const AVAsset::State> loaded = asset->loadedState();
    std::vector<StatusObserver> observers;
    AVPlayerItemStatus newStatus;
    std::shared_ptr<AVPlayer> owner;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!loaded)
        {
            status = AVPlayerItemStatusFailed;
            error = asset->loadError();
        }
        else if (!loaded->playable)
        {
            status = AVPlayerItemStatusFailed;
            error = MKMakeError(AVErrorFileFormatNotRecognized, "Cannot Open", MKDisplayURL(asset->URL()) + ": no playable audio or video track");
        }
        else
        {
            state = loaded;
            duration = loaded->duration;
            for (const AVAssetTrackRef& track : loaded->tracks)
            {
                tracks.push_back(std::make_shared<AVPlayerItemTrack>(track, self));
                // Starts with the asset track's own setting; setEnabled changes this entry and not
                // the asset's.
                enabled[track->trackID()] = track->isEnabled();
            }
            // Must come before SetClockLocked, which leaves the clock standing for an item that is
            // not ready.
            status = AVPlayerItemStatusReadyToPlay;
            // Applies what was asked for before the item was ready: a seek left its time in
            // anchorTime and setRate its rate in requestedRate, so playback begins from there.
            SetClockLocked(anchorTime, requestedRate);
        }
        newStatus = status;
        // Copied under the same lock as the status change, so an observer added at the same moment
        // either is in this list or reads the new status when it registers.
        for (const auto& [token, observer] : statusObservers)
            observers.push_back(observer);
        owner = player.lock();
    }
    for (const StatusObserver& observer : observers)
        observer(newStatus);
    if (owner)
        PlayerTracksChanged(owner);
}

int AVPlayerItem::Impl::FirstEnabledVideoStream() const
{
    std::lock_guard<std::mutex> guard(lock);
    return FirstEnabledVideoStreamLocked();
}

// For callers that already hold the lock, such as seekToTime. The first match in track order wins,
// and -1 means that there is no playable, enabled video track.
int AVPlayerItem::Impl::FirstEnabledVideoStreamLocked() const
{
    for (const AVPlayerItemTrackRef& track : tracks)
    {
        const AVAssetTrackRef& assetTrack = track->assetTrack();
        auto found = enabled.find(assetTrack->trackID());
        if (assetTrack->mediaType() == AVMediaTypeVideo && assetTrack->isPlayable() && found != enabled.end() && found->second)
            return assetTrack->streamIndex();
    }
    return -1;
}

// Applies the same tests as the video search, but collects every match, since audio tracks can
// sound together.
std::vector<int> AVPlayerItem::Impl::EnabledAudioStreams() const
{
    std::vector<int> streams;
    std::lock_guard<std::mutex> guard(lock);
    for (const AVPlayerItemTrackRef& track : tracks)
    {
        const AVAssetTrackRef& assetTrack = track->assetTrack();
        auto found = enabled.find(assetTrack->trackID());
        if (assetTrack->mediaType() == AVMediaTypeAudio && assetTrack->isPlayable() && found != enabled.end() && found->second)
            streams.push_back(assetTrack->streamIndex());
    }
    return streams;
}

// A track the mix does not mention, or an item without a mix, plays at full volume. Negative
// volumes count as silence.
float AVPlayerItem::Impl::TrackVolume(int32_t trackID) const
{
    std::lock_guard<std::mutex> guard(lock);
    if (mix)
        for (const AVAudioMixInputParameters& parameters : mix->inputParameters)
            if (parameters.trackID() == trackID)
                return std::max(0.0f, parameters.volume());
    return 1.0f;
}

// ---- item tracks

AVPlayerItemTrack::AVPlayerItemTrack(AVAssetTrackRef track, std::weak_ptr<AVPlayerItem> item) : m_AssetTrack(std::move(track)), m_Item(std::move(item)) {}

// A track can outlive its item, and it then reads as disabled.
bool AVPlayerItemTrack::isEnabled() const
{
    auto item = m_Item.lock();
    if (!item)
        return false;
    std::lock_guard<std::mutex> guard(item->impl().lock);
    auto found = item->impl().enabled.find(m_AssetTrack->trackID());
    return found != item->impl().enabled.end() && found->second;
}

void AVPlayerItemTrack::setEnabled(bool enabled)
{
    auto item = m_Item.lock();
    if (!item)
        return;
    std::shared_ptr<AVPlayer> owner;
    {
        std::lock_guard<std::mutex> guard(item->impl().lock);
        // A reference into the map, so the assignment below changes the stored flag. A track ID
        // without an entry starts as false.
        bool& flag = item->impl().enabled[m_AssetTrack->trackID()];
        // Setting the same value again returns here, so the sound is not restarted for nothing.
        if (flag == enabled)
            return;
        flag = enabled;
        owner = item->impl().player.lock();
    }
    if (owner)
        PlayerTracksChanged(owner);
}

// ---- items

AVPlayerItem::AVPlayerItem(AVAssetRef asset) : m_Asset(std::move(asset)), m_Impl(std::make_unique<Impl>())
{
    m_Impl->asset = m_Asset;
    // Null for a plain asset, which makes Scale() return 1 and item time equal source time.
    m_Impl->composition = MKCompositionOf(m_Asset);
}

AVPlayerItem::~AVPlayerItem() = default;

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const AVAssetRef& asset)
{
    if (!asset)
        return nullptr;
    std::shared_ptr<AVPlayerItem> item(new AVPlayerItem(asset));
    // Set before Prepare is queued, because Prepare hands this pointer to the item's tracks. It
    // cannot be set in the constructor, where no shared pointer exists yet.
    item->m_Impl->self = item;
    // The block holds the item strongly, so the item lives at least until Prepare has run.
    MKKitDispatch([item] { item->m_Impl->Prepare(); });
    return item;
}

std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithURL(const NSURL& url) { return playerItemWithAsset(AVURLAsset::URLAssetWithURL(url)); }

AVPlayerItemStatus AVPlayerItem::status() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->status;
}

NSErrorRef AVPlayerItem::error() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->error;
}

CMTime AVPlayerItem::duration() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->ItemDurationLocked();
}

CMTime AVPlayerItem::currentTime() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->TimeAtLocked(MKHostTimeSeconds());
}

// Size of the first enabled video track, and an empty size before the item is ready or when no
// such track exists.
CGSize AVPlayerItem::presentationSize() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    for (const AVPlayerItemTrackRef& track : m_Impl->tracks)
        if (track->assetTrack()->mediaType() == AVMediaTypeVideo && m_Impl->enabled[track->assetTrack()->trackID()])
            return track->assetTrack()->naturalSize();
    return CGSize{};
}

std::vector<AVPlayerItemTrackRef> AVPlayerItem::tracks() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->tracks;
}

// With initial set, the observer is called at once on the calling thread, after the lock is
// released. Later calls come from Prepare on the kit thread.
int AVPlayerItem::addStatusObserver(StatusObserver observer, bool initial)
{
    AVPlayerItemStatus present;
    int token;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        token = m_Impl->nextToken++;
        m_Impl->statusObservers[token] = observer;
        // Read in the same locked step that registers the observer, so no status change can slip
        // between the two.
        present = m_Impl->status;
    }
    if (initial && observer)
        observer(present);
    return token;
}

void AVPlayerItem::removeStatusObserver(int token)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    m_Impl->statusObservers.erase(token);
}

int AVPlayerItem::addNotificationObserver(const std::string& name, NotificationObserver observer)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    const int token = m_Impl->nextToken++;
    m_Impl->notificationObservers[token] = {name, std::move(observer)};
    return token;
}

void AVPlayerItem::removeNotificationObserver(int token)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    m_Impl->notificationObservers.erase(token);
}

namespace
{
    // The first enabled video track's frame rate and time scale; false without one.
    bool ItemPictureRate(AVPlayerItem::Impl& impl, double* rate, int32_t* timescale)
    {
        for (const AVPlayerItemTrackRef& track : impl.tracks)
        {
            const AVAssetTrackRef& assetTrack = track->assetTrack();
            // Expects the caller to hold the item's lock. A track without a known frame rate is
            // passed over, since stepping divides by the rate.
            if (assetTrack->mediaType() == AVMediaTypeVideo && impl.enabled[assetTrack->trackID()] && assetTrack->nominalFrameRate() > 0)
            {
                *rate = assetTrack->nominalFrameRate();
                *timescale = std::max(assetTrack->naturalTimeScale(), int32_t(600));
                return true;
            }
        }
        return false;
    }
}

// Moves by whole pictures from the one on screen and pauses, for a ready item with a video track
// of known frame rate. The target is worked out as a picture number and turned back into a time,
// so repeated steps do not pile up rounding errors.
void AVPlayerItem::stepByCount(int64_t count)
{
    std::shared_ptr<AVPlayer> owner;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        double rate = 0;
        int32_t timescale = 600;
        if (m_Impl->status != AVPlayerItemStatusReadyToPlay || !ItemPictureRate(*m_Impl, &rate, &timescale))
            return;
        const double now = m_Impl->SecondsAtLocked(MKHostTimeSeconds());
        // Number of the last picture, counted from zero: 10 s at 25 pictures per second gives 250
        // - 1 = 249. The slack keeps a product just above 250 from being rounded up to 251.
        const int64_t last = std::max<int64_t>(0, int64_t(std::ceil(m_Impl->DurationSecondsLocked() * rate - kPlayerEpsilon)) - 1);
        // At 1 s and 25 pictures per second, the picture on screen is number 25, and a step of 1
        // gives 26, which is 1.04 s. The slack keeps a time slightly below a picture's start from
        // counting as the picture before. Steps past either end stay on the first or last picture.
        const int64_t index = std::clamp<int64_t>(int64_t(std::floor(now * rate + kPlayerEpsilon)) + count, 0, last);
        m_Impl->SetClockLocked(CMTimeMakeWithSeconds(double(index) / rate, timescale), 0.0f);
        owner = m_Impl->player.lock();
    }
    // Called without the item's lock, which setRate takes itself. The clock already stands on the
    // new picture, and setRate keeps that position.
    if (owner)
        owner->setRate(0.0f);
}

// Tells whether stepping works on this item at all; the position does not matter, so it is also
// true on the last picture.
bool AVPlayerItem::canStepForward() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    double rate = 0;
    int32_t timescale = 0;
    return m_Impl->status == AVPlayerItemStatusReadyToPlay && ItemPictureRate(*m_Impl, &rate, &timescale);
}

bool AVPlayerItem::canStepBackward() const { return canStepForward(); }

void AVPlayerItem::setAudioMix(AVAudioMixRef mix)
{
    // Lists the tracks that have taps with the tap objects themselves, so two mixes compare equal
    // here when the same taps sit on the same tracks in the same order.
    auto taps = [](const AVAudioMixRef& of) {
        std::vector<std::pair<int32_t, MTAudioProcessingTap*>> found;
        if (of)
            for (const AVAudioMixInputParameters& parameters : of->inputParameters)
                if (parameters.audioTapProcessor())
                    found.emplace_back(parameters.trackID(), parameters.audioTapProcessor().get());
        return found;
    };
    std::shared_ptr<AVPlayer> owner;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        const bool tapsChanged = taps(m_Impl->mix) != taps(mix);
        m_Impl->mix = std::move(mix);
        // Without a change of taps the player is left alone: volumes are read from the stored mix
        // while the sound plays, so a new volume is heard without a restart.
        if (tapsChanged)
            owner = m_Impl->player.lock();
    }
    // Taps are taken when the sound starts: a new set starts it again where the clock is.
    if (owner)
        PlayerTracksChanged(owner);
}

void AVPlayerItem::setAudioTimePitchAlgorithm(const std::string& algorithm)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    m_Impl->timePitchAlgorithm = algorithm;
}

std::string AVPlayerItem::audioTimePitchAlgorithm() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->timePitchAlgorithm;
}

AVAudioMixRef AVPlayerItem::audioMix() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->mix;
}

// ---- players

namespace
{
    void PlayerStopAtEdge(const std::shared_ptr<AVPlayer>& player)
    {
        // The clock stopped itself; the player's rate follows.
        {
            std::lock_guard<std::mutex> guard(player->impl().lock);
            player->impl().rate = 0;
        }
        // Takes the item's lock while it looks at the current item, so callers must have released
        // that lock.
        player->impl().UpdateAudio();
    }

    // Restarting the sound is enough for audio tracks; video outputs look up the enabled track
    // themselves at each request.
    void PlayerTracksChanged(const std::shared_ptr<AVPlayer>& player) { player->impl().UpdateAudio(); }
}

AVPlayer::AVPlayer() : m_Impl(std::make_unique<Impl>()) {}

// Ends the sound, then freezes the item where it is. The item may live on elsewhere, and must
// neither run without a player nor point to this one.
AVPlayer::~AVPlayer()
{
    {
        std::lock_guard<std::mutex> guard(m_Impl->audioLock);
        m_Impl->audio.reset();
    }
    if (m_Impl->item)
    {
        std::lock_guard<std::mutex> guard(m_Impl->item->impl().lock);
        m_Impl->item->impl().SetClockLocked(kCMTimeInvalid, 0.0f);
        m_Impl->item->impl().player.reset();
    }
}

std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(const AVPlayerItemRef& item)
{
    std::shared_ptr<AVPlayer> player(new AVPlayer());
    // Set here because the seek completions and the link from a later item need a weak pointer to
    // the player.
    player->m_Impl->self = player;
    if (item)
    {
        player->m_Impl->item = item;
        std::lock_guard<std::mutex> guard(item->impl().lock);
        item->impl().player = player;
        // The item keeps its position and stands still until setRate is called.
        item->impl().SetClockLocked(kCMTimeInvalid, 0.0f);
    }
    return player;
}

std::shared_ptr<AVPlayer> AVPlayer::playerWithURL(const NSURL& url) { return playerWithPlayerItem(AVPlayerItem::playerItemWithURL(url)); }

// Constant: loading and failure are reported by the status of the item.
AVPlayerStatus AVPlayer::status() const { return AVPlayerStatusReadyToPlay; }

AVPlayerItemRef AVPlayer::currentItem() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->item;
}

// Moves the player to another item, or to none for null. The outgoing item stops at its present
// time and can be given to a player again; the incoming one takes over the player's rate, so a
// playing player plays on with it.
void AVPlayer::replaceCurrentItemWithPlayerItem(const AVPlayerItemRef& item)
{
    AVPlayerItemRef previous;
    float rate;
    std::vector<CurrentItemObserver> observers;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        // The current item again changes nothing: the clock runs on and no observer is called.
        if (m_Impl->item == item)
            return;
        previous = m_Impl->item;
        m_Impl->item = item;
        rate = m_Impl->rate;
        for (const auto& [token, observer] : m_Impl->itemObservers)
            observers.push_back(observer);
    }
    if (previous)
    {
        // The old item's lock is released before the new one's is taken, so two items are never
        // locked together.
        std::lock_guard<std::mutex> guard(previous->impl().lock);
        previous->impl().SetClockLocked(kCMTimeInvalid, 0.0f);
        previous->impl().player.reset();
    }
    if (item)
    {
        std::lock_guard<std::mutex> guard(item->impl().lock);
        item->impl().player = m_Impl->self;
        // If the new item is not ready yet, the rate waits in requestedRate until Prepare starts
        // the clock.
        item->impl().SetClockLocked(kCMTimeInvalid, rate);
    }
    m_Impl->UpdateAudio();
    // The observers run on the kit thread with the list and item as they were at the change, and
    // outside the locks taken here.
    MKKitDispatch([observers, item] {
        for (const CurrentItemObserver& observer : observers)
            observer(item);
    });
}

int AVPlayer::addCurrentItemObserver(CurrentItemObserver observer, bool initial)
{
    AVPlayerItemRef present;
    int token;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        token = m_Impl->nextToken++;
        m_Impl->itemObservers[token] = observer;
        present = m_Impl->item;
    }
    // This first call comes on the calling thread; the calls for later changes come on the kit
    // thread.
    if (initial && observer)
        observer(present);
    return token;
}

void AVPlayer::removeCurrentItemObserver(int token)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    m_Impl->itemObservers.erase(token);
}

float AVPlayer::rate() const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    return m_Impl->rate;
}

void AVPlayer::setRate(float rate)
{
    // A rate of NaN or infinity would spoil the position worked out from it, so it is ignored.
    // Negative rates are accepted and run the clock backwards.
    if (!std::isfinite(rate))
        return;
    AVPlayerItemRef item;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        // The same rate again changes nothing (the sound plays on).
        if (m_Impl->rate == rate)
            return;
        m_Impl->rate = rate;
        item = m_Impl->item;
    }
    if (item)
    {
        std::lock_guard<std::mutex> guard(item->impl().lock);
        // The invalid time means "from where the clock is now", so a change of rate does not move
        // the play head.
        item->impl().SetClockLocked(kCMTimeInvalid, rate);
    }
    m_Impl->UpdateAudio();
}

CMTime AVPlayer::currentTime() const
{
    AVPlayerItemRef item = currentItem();
    return item ? item->currentTime() : kCMTimeZero;
}

// With unlimited tolerances, an item with video lands on the last keyframe at or before the time
// when there is one, which may be well before the time asked for.
void AVPlayer::seekToTime(CMTime time) { seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, nullptr); }

void AVPlayer::seekToTime(CMTime time, SeekCompletion completion)
{
    seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, std::move(completion));
}

// Moves the item's clock, to a keyframe if one lies within the tolerances and otherwise to the
// time itself. Outputs decode the new picture when they are next asked. The clock goes on with the
// requested rate, and completion is called later on the kit thread.
void AVPlayer::seekToTime(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, SeekCompletion completion)
{
    AVPlayerItemRef item;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> guard(m_Impl->lock);
        item = m_Impl->item;
        // Raised even when there is nothing to seek, so that a call always outdates the seeks
        // before it.
        generation = ++m_Impl->seekGeneration;
    }
    if (item && CMTimeIsNumeric(time))
    {
        AVPlayerItem::Impl& impl = item->impl();
        std::lock_guard<std::mutex> guard(impl.lock);
        const double itemTarget = std::clamp(CMTimeGetSeconds(time), 0.0, impl.DurationSecondsLocked());
        // A negative time becomes zero and a time past the end becomes the duration. A time in
        // between is kept as given, in its own timescale, instead of being rebuilt from seconds.
        CMTime landing = CMTimeCompare(time, kCMTimeZero) < 0 ? kCMTimeZero : (itemTarget < CMTimeGetSeconds(time) ? impl.ItemDurationLocked() : time);
        // Keyframes are in the source's time; tolerances and the landing in the item's.
        const double scale = impl.Scale();
        // From item to source time: with a scale of 0.5, item second 3 is source second 6. The
        // tolerances are divided in the same way below.
        const double target = itemTarget / scale;
        const std::vector<double> noKeyframes;
        // Without state or an enabled video track the list is empty, so the landing stays on the
        // requested time.
        const std::vector<double>& keyframes = impl.state && impl.FirstEnabledVideoStreamLocked() >= 0 ? MKAssetKeyframes(*impl.state) : noKeyframes;
        // First keyframe at or after the target, with the slack letting one just below it count as
        // a hit; the entry before it is then the last earlier keyframe.
        auto after = std::lower_bound(keyframes.begin(), keyframes.end(), target - kPlayerEpsilon);
        const bool exact = after != keyframes.end() && std::fabs(*after - target) <= kPlayerEpsilon;
        if (!exact)
        {
            const double before = PlayerToleranceSeconds(toleranceBefore) / scale, beyond = PlayerToleranceSeconds(toleranceAfter) / scale;
            // The earlier keyframe is tried first, even if the later one is nearer. With keyframes
            // at 0, 2 and 4 s and a target of 3 s, tolerances of 0.5 s before and 1 s after land
            // on 4, while unlimited ones land on 2.
            if (after != keyframes.begin() && target - *std::prev(after) <= before)
                landing = CMTimeMakeWithSeconds(*std::prev(after) * scale, kPlayerTimescale);
            else if (after != keyframes.end() && *after - target <= beyond)
                landing = CMTimeMakeWithSeconds(*after * scale, kPlayerTimescale);
        }
        // Uses requestedRate, not clockRate, so a clock that stopped at the end with its rate kept
        // starts again here.
        impl.SetClockLocked(landing, impl.requestedRate);
    }
    // Run after the item's lock is released, and needed so the sound restarts at the new time.
    m_Impl->UpdateAudio();
    std::weak_ptr<AVPlayer> weak = m_Impl->self;
    const bool hadItem = item != nullptr && CMTimeIsNumeric(time);
    MKKitDispatch([weak, generation, hadItem, completion = std::move(completion)] {
        if (!completion)
            return;
        auto player = weak.lock();
        // Reports false when there was no item, the time was not numeric, the player is gone, or a
        // newer seek has begun since.
        bool finished = hadItem && player;
        if (player)
        {
            std::lock_guard<std::mutex> guard(player->m_Impl->lock);
            finished = finished && generation == player->m_Impl->seekGeneration;
        }
        // Called without the player's lock, so the completion may start another seek.
        completion(finished);
    });
}

AVPlayerActionAtItemEnd AVPlayer::actionAtItemEnd() const { return AVPlayerActionAtItemEnd(m_Impl->actionAtEnd.load()); }

void AVPlayer::setActionAtItemEnd(AVPlayerActionAtItemEnd action) { m_Impl->actionAtEnd = int(action); }

float AVPlayer::volume() const { return m_Impl->loudness->volume.load(); }
void AVPlayer::setVolume(float volume)
{
    // Values outside 0 to 1 are pulled to the nearest limit, and NaN and infinity change nothing.
    // The running sound reads the new value by itself.
    if (std::isfinite(volume))
        m_Impl->loudness->volume = std::clamp(volume, 0.0f, 1.0f);
}
bool AVPlayer::isMuted() const { return m_Impl->loudness->muted.load(); }
void AVPlayer::setMuted(bool muted) { m_Impl->loudness->muted = muted; }

// ---- pixel outputs

struct AVPlayerItemVideoOutput::Impl
{
    std::mutex lock;
    std::weak_ptr<AVPlayerItem> item;
    std::unique_ptr<MKVideoDecoder> decoder;
    // The stream the decoder was opened for; a different enabled track makes Find open a new
    // decoder.
    int stream = -1;
    MKDecodedPicture current;
    MKDecodedPicture pending;
    bool hasCurrent = false;
    bool hasPending = false;
    // No more pictures will come from the decoder at its present place, because of its end or a
    // failure.
    bool ended = false;
    // The BGRA form of current, made when first copied and kept for further copies of the same
    // picture.
    CVImageBufferRef currentImage;
    // Source time of the picture last handed out, compared to tell whether the one on screen is
    // new.
    CMTime lastCopied = kCMTimeInvalid;

    // Forgets the pictures but leaves the decoder open, so it also serves before a seek.
    void Reset()
    {
        current = MKDecodedPicture();
        pending = MKDecodedPicture();
        hasCurrent = hasPending = ended = false;
        currentImage = nullptr;
    }

    // Decodes up to the picture on screen at seconds; false when there is none.
    bool Find(const std::shared_ptr<AVPlayerItem>& owner, double seconds)
    {
        const int wanted = owner->impl().FirstEnabledVideoStream();
        if (wanted < 0)
            return false;
        if (!decoder || stream != wanted)
        {
            Reset();
            stream = wanted;
            decoder = std::make_unique<MKVideoDecoder>();
            NSErrorRef error;
            if (!decoder->Open(owner->asset()->URL(), wanted, &error, MKResourceLoaderOf(owner->asset().get())))
            {
                // The decoder object stays, so later calls find the same stream already ended and
                // return false without opening it again.
                ended = true;
                return false;
            }
        }
        bool seek = false;
        if (hasCurrent && seconds < current.seconds - kPlayerEpsilon)
            seek = true;  // backwards: decode again from the keyframe before
        else if (hasCurrent || hasPending)
        {
            // Far ahead, past a keyframe: start there instead of decoding everything between.
            const double from = hasPending ? pending.seconds : current.seconds;
            std::shared_ptr<const AVAsset::State> state = owner->asset()->loadedState();
            // Jumps of up to a second are simply decoded through.
            if (state && seconds - from > 1.0)
            {
                const std::vector<double>& keys = MKAssetKeyframes(*state);
                auto key = std::upper_bound(keys.begin(), keys.end(), seconds + kPlayerEpsilon);
                // The entry before key is the last keyframe at or before the wanted time. With
                // keyframes at 0, 2, 4 and 6 s, going from 1 to 5 s seeks because 4 lies ahead,
                // while going from 2 to 3.5 s decodes on because 2 is not past the present place.
                seek = key != keys.begin() && *std::prev(key) > from + kPlayerEpsilon;
            }
        }
        else if (!ended && seconds > kPlayerEpsilon)
            seek = true;
        if (seek && !decoder->CanSeek())
        {
            // A source read only forward: earlier times keep the picture last decoded.
            if (hasCurrent && seconds < current.seconds - kPlayerEpsilon)
                return true;
            // Later times are reached by decoding everything in between.
            seek = false;
        }
        if (seek)
        {
            // Clears ended as well, so going back after the end decodes again.
            Reset();
            if (!decoder->SeekBefore(seconds))
                ended = true;
        }
        // Moves pending into current while it is due. With pictures at 0, 0.04 and 0.08 s and a
        // wanted time of 0.05 s, the one at 0.04 becomes current and the one at 0.08 waits in
        // pending for a later call.
        for (;;)
        {
            if (!hasPending && !ended)
            {
                NSErrorRef error;
                bool stalled = false;
                const MKVideoDecoder::Result result = decoder->Next(&pending, &error, &stalled);
                hasPending = result == MKVideoDecoder::kPicture;
                // A failure ends decoding just like the end of the track, and the last picture
                // stays on screen.
                ended = !hasPending;
                if (stalled)
                    owner->impl().ReportStall();
            }
            if (hasPending && pending.seconds <= seconds + kPlayerEpsilon)
            {
                current = std::move(pending);
                pending = MKDecodedPicture();
                hasCurrent = true;
                hasPending = false;
                // The kept image belongs to the picture just replaced.
                currentImage = nullptr;
                continue;
            }
            break;
        }
        // False when even the first picture lies after the wanted time.
        return hasCurrent && current.seconds <= seconds + kPlayerEpsilon;
    }
};

AVPlayerItemVideoOutput::AVPlayerItemVideoOutput() : m_Impl(std::make_unique<Impl>()) {}
AVPlayerItemVideoOutput::~AVPlayerItemVideoOutput() = default;

std::shared_ptr<AVPlayerItemVideoOutput> AVPlayerItemVideoOutput::outputWithPixelFormat(FourCharCode pixelFormat)
{
    if (pixelFormat != kCVPixelFormatType_32BGRA)
        return nullptr;
    return std::shared_ptr<AVPlayerItemVideoOutput>(new AVPlayerItemVideoOutput());
}

// Not a mere query: it decodes up to the given time, so a copy for the same time that follows
// finds its picture ready.
bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime itemTime)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    auto owner = m_Impl->item.lock();
    // Dividing by the scale turns item time into source time, which is what Find and the decoder
    // work in.
    if (!owner || !CMTimeIsNumeric(itemTime) || owner->status() != AVPlayerItemStatusReadyToPlay || !m_Impl->Find(owner, CMTimeGetSeconds(itemTime) / owner->impl().Scale()))
        return false;
    return !(m_Impl->current.time == m_Impl->lastCopied);
}

CVImageBufferRef AVPlayerItemVideoOutput::copyPixelBufferForItemTime(CMTime itemTime, CMTime* displayTime)
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    // Set first, so each early return leaves an invalid time and not the caller's old value.
    if (displayTime)
        *displayTime = kCMTimeInvalid;
    auto owner = m_Impl->item.lock();
    if (!owner || !CMTimeIsNumeric(itemTime) || owner->status() != AVPlayerItemStatusReadyToPlay || !m_Impl->Find(owner, CMTimeGetSeconds(itemTime) / owner->impl().Scale()))
        return nullptr;
    if (!m_Impl->currentImage)
    {
        NSErrorRef error;
        // Converted only when a copy is asked for, so pictures that are passed over cost no
        // conversion.
        m_Impl->currentImage = m_Impl->decoder->ToBGRA(m_Impl->current.frame.get(), &error);
        if (!m_Impl->currentImage)
            return nullptr;
    }
    // Marked after the conversion succeeded, so a picture that could not be converted still counts
    // as new.
    m_Impl->lastCopied = m_Impl->current.time;
    if (displayTime)
    {
        // The picture's source time goes back to the caller in item time; unscaled, it is passed
        // on exactly.
        const double scale = owner->impl().Scale();
        *displayTime = scale == 1.0 ? m_Impl->current.time : CMTimeMakeWithSeconds(m_Impl->current.seconds * scale, kPlayerTimescale);
    }
    return m_Impl->currentImage;
}

CMTime AVPlayerItemVideoOutput::itemTimeForHostTime(double hostTimeSeconds) const
{
    std::lock_guard<std::mutex> guard(m_Impl->lock);
    auto owner = m_Impl->item.lock();
    if (!owner)
        return kCMTimeInvalid;
    std::lock_guard<std::mutex> itemGuard(owner->impl().lock);
    // Also works for a host time ahead of now, giving the item time due then at the present rate,
    // within the item's duration.
    return owner->impl().TimeAtLocked(hostTimeSeconds);
}

void AVPlayerItem::addOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output)
{
    if (!output)
        return;
    std::lock_guard<std::mutex> guard(output->impl().lock);
    // The link is held by the output alone and is weak. Adding an output that belongs to another
    // item moves it here.
    output->impl().item = weak_from_this();
    // A decoder from an earlier item reads that item's asset, so it is dropped and Find opens a
    // new one at the next request.
    output->impl().decoder.reset();
    output->impl().Reset();
}

void AVPlayerItem::removeOutput(const std::shared_ptr<AVPlayerItemVideoOutput>& output)
{
    if (!output)
        return;
    std::lock_guard<std::mutex> guard(output->impl().lock);
    // An output that has since been added to another item is left as it is.
    if (output->impl().item.lock().get() == this)
    {
        output->impl().item.reset();
        output->impl().decoder.reset();
        output->impl().Reset();
    }
}
