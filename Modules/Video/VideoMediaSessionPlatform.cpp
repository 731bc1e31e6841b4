// The loader's session over the media kit, and the module's main queue.
#include <deque>
#include <mutex>

#include "Modules/Video/VideoMediaKit.h"
#include "Platform/MediaKit/MediaKit.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
    // AssetTracks and ItemTracks both build their entries here, so a track reads the same whether
    // it was reached through the asset or through the item. Of several format descriptions only
    // the first is carried over.
    VideoMediaTrack VideoSessionTrack(const AVAssetTrack& track)
    {
        VideoMediaTrack out;
        out.trackID = track.trackID();
        out.mediaType = track.mediaType();
        out.naturalSize = track.naturalSize();
        // Tested before front() is called, because front() on an empty container is undefined. A
        // track without a description leaves out.format as it was constructed, and hasFormat tells
        // the loader not to read it.
        out.hasFormat = !track.formatDescriptions().empty();
        if (out.hasFormat)
            out.format = track.formatDescriptions().front();
        out.naturalTimeScale = track.naturalTimeScale();
        out.timeRange = track.timeRange();
        out.nominalFrameRate = track.nominalFrameRate();
        out.estimatedDataRate = track.estimatedDataRate();
        out.languageCode = track.languageCode();
        return out;
    }

    // Every method takes the one recursive lock and copes with the object it needs being absent: a
    // query gives a neutral value and a command does nothing. The objects build on each other,
    // asset then composition then item, while the player and the pixel output are made
    // independently and joined to the item by SetCurrentItem and AddVideoOutput.
    class VideoPlatformSession final : public VideoMediaSession
    {
    public:
        // Takes the observers off while the objects they were registered on are still held. An
        // item or player that something else keeps alive would otherwise go on calling them after
        // the session is gone.
        ~VideoPlatformSession() override
        {
            // The three Stop methods take this lock again on the same thread, which only a
            // recursive mutex allows.
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            StopObservingItemStatus();
            StopObservingItemNotifications();
            StopObservingCurrentItem();
        }

        bool CreateAsset(const NSURL& url) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // Asks for an exact duration instead of an estimate. CreateComposition inserts the
            // range from zero to that duration, and the loader works out its re-scaled lengths
            // from it.
            const void* options = AVURLAssetPreferPreciseDurationAndTimingKey;
            m_Asset = AVURLAsset::URLAssetWithURL(url, options);
            return m_Asset != nullptr;
        }
        bool HasAsset() const override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Asset != nullptr; }
        NSURL AssetURL() const override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Asset ? m_Asset->URL() : NSURL(); }
        void ReleaseAsset() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // Loading is cancelled before the pointer is dropped, since resetting this reference
            // alone need not end it: the composition was handed the same asset as its source.
            if (m_Asset)
                m_Asset->cancelLoading();
            m_Asset.reset();
        }
        void SetResourceLoaderDelegate(const std::shared_ptr<AVAssetResourceLoaderDelegate>& delegate) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // The delegate is called on a global high-priority queue, not on the main thread.
            // Without an asset the call is dropped and not remembered, so it has to follow
            // CreateAsset.
            if (m_Asset && m_Asset->resourceLoader())
                m_Asset->resourceLoader()->setDelegate(delegate, MKDispatchQueue::kGlobalHigh);
        }
        void LoadAssetKeys(const std::vector<std::string>& keys, std::function<void()> completion) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // Without an asset the completion is discarded unrun, so a caller that waits for it
            // must have created the asset first.
            if (m_Asset)
                m_Asset->loadValuesAsynchronouslyForKeys(keys, std::move(completion));
        }
        AVKeyValueStatus AssetKeyStatus(const std::string& key) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // The null argument declines the error detail; only the status comes back. A missing
            // asset reads the same as a key whose loading has not begun.
            return m_Asset ? m_Asset->statusOfValueForKey(key, nullptr) : AVKeyValueStatusUnknown;
        }
        bool AssetIsPlayable() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Asset && m_Asset->isPlayable(); }
        // Invalid instead of zero when there is no asset, so that CMTimeIsValid can tell this from
        // a clip of no length.
        CMTime AssetDuration() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Asset ? m_Asset->duration() : kCMTimeInvalid; }
        std::vector<VideoMediaTrack> AssetTracks(const std::string& mediaType) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            std::vector<VideoMediaTrack> out;
            // An empty list therefore means either that there is no asset or that it has no track
            // of this media type.
            if (!m_Asset)
                return out;
            for (const AVAssetTrackRef& track : m_Asset->tracksWithMediaType(mediaType))
                out.push_back(VideoSessionTrack(*track));
            return out;
        }

        // The item plays a composition instead of the asset itself because a composition can be
        // stretched or squeezed in time, which is how the loader reaches rates beyond the player's
        // own.
        bool CreateComposition() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (!m_Asset)
                return false;
            m_Composition = AVMutableComposition::composition();
            NSErrorRef ignored;
            // The whole asset goes in at time zero. If the insertion fails the new composition is
            // dropped, so the method returns false and CreateItem has nothing empty to build over;
            // the error's content is not passed on.
            if (!m_Composition->insertTimeRange(CMTimeRangeMake(kCMTimeZero, m_Asset->duration()), m_Asset, kCMTimeZero, &ignored))
                m_Composition.reset();
            return m_Composition != nullptr;
        }
        CMTime CompositionDuration() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Composition ? m_Composition->duration() : kCMTimeInvalid; }
        // Takes the new total length, not a factor. Squeezing a 10 s clip to 2.5 s lets a player
        // rate of 1 show it at four times its speed.
        void ScaleComposition(CMTime toDuration) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // The source range is the present length, not the asset's, so scalings can follow one
            // another: after 10 s became 2.5 s, a call with 5 s maps the range 0 to 2.5 s onto 5
            // s.
            if (m_Composition)
                m_Composition->scaleTimeRange(CMTimeRangeMake(kCMTimeZero, m_Composition->duration()), toDuration);
        }
        void ReleaseComposition() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); m_Composition.reset(); }

        bool CreateItem() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (!m_Composition)
                return false;
            // Item times are therefore composition times, and the loader multiplies them by its
            // rate multiplier to get the clip's time.
            m_Item = AVPlayerItem::playerItemWithAsset(m_Composition);
            return m_Item != nullptr;
        }
        bool HasItem() const override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Item != nullptr; }
        // Drops this reference only. m_StatusItem and m_NotificationItem hold their own, so the
        // observers stay registered until the two Stop methods run.
        void ReleaseItem() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); m_Item.reset(); }
        void SetAudioTimePitchAlgorithm(const std::string& algorithm) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Item)
                m_Item->setAudioTimePitchAlgorithm(algorithm);
        }
        void ObserveItemStatus(std::function<void(AVPlayerItemStatus)> observer) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // Removing the earlier observer first keeps at most one registered. This happens even
            // without an item, in which case the new observer is dropped.
            StopObservingItemStatus();
            if (m_Item)
            {
                // Kept apart from m_Item so that the token is later handed back to the item that
                // issued it, even if m_Item has been released or replaced by then.
                m_StatusItem = m_Item;
                m_StatusToken = m_Item->addStatusObserver(std::move(observer), true);
            }
        }
        void StopObservingItemStatus() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // A token of 0 means nothing is registered. Both fields are cleared below, so a second
            // call, such as the destructor's, finds nothing to remove.
            if (m_StatusItem && m_StatusToken != 0)
                m_StatusItem->removeStatusObserver(m_StatusToken);
            m_StatusItem.reset();
            m_StatusToken = 0;
        }
        NSErrorRef ItemError() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Item ? m_Item->error() : nullptr; }
        void ObserveItemNotifications(std::function<void()> reachedEnd, std::function<void()> stalled) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            StopObservingItemNotifications();
            if (!m_Item)
                return;
            m_NotificationItem = m_Item;
            // The kit passes the notification's name. The wrapper discards it, because each
            // notification has a registration and a callback of its own.
            m_EndToken = m_Item->addNotificationObserver(AVPlayerItemDidPlayToEndTimeNotification, [reachedEnd](const std::string&) { reachedEnd(); });
            m_StallToken = m_Item->addNotificationObserver(AVPlayerItemPlaybackStalledNotification, [stalled](const std::string&) { stalled(); });
        }
        void StopObservingItemNotifications() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // The item alone is tested here, not the tokens: the two registrations are made
            // together under the lock that also sets this field.
            if (m_NotificationItem)
            {
                m_NotificationItem->removeNotificationObserver(m_EndToken);
                m_NotificationItem->removeNotificationObserver(m_StallToken);
            }
            m_NotificationItem.reset();
            m_EndToken = m_StallToken = 0;
        }
        // In composition time: with a multiplier of 4, an item at 2.5 s stands at 10 s of the
        // clip.
        CMTime ItemCurrentTime() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Item ? m_Item->currentTime() : kCMTimeZero; }
        bool ItemCanStepForward() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Item && m_Item->canStepForward(); }
        void ItemStepByCount(int64_t count) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Item)
                m_Item->stepByCount(count);
        }
        // An entry's place in this list is the index ItemTrackEnabled and SetItemTrackEnabled
        // expect, so no track may be skipped or reordered here.
        std::vector<VideoMediaTrack> ItemTracks() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            std::vector<VideoMediaTrack> out;
            if (m_Item)
                for (const AVPlayerItemTrackRef& track : m_Item->tracks())
                    out.push_back(VideoSessionTrack(*track->assetTrack()));
            return out;
        }
        bool ItemTrackEnabled(size_t index) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (!m_Item)
                return false;
            // The list is fetched once and both tested and indexed, so the bound holds for the
            // very list that is read. An index past its end reads as disabled.
            const std::vector<AVPlayerItemTrackRef> tracks = m_Item->tracks();
            return index < tracks.size() && tracks[index]->isEnabled();
        }
        void SetItemTrackEnabled(size_t index, bool enabled) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (!m_Item)
                return;
            const std::vector<AVPlayerItemTrackRef> tracks = m_Item->tracks();
            // An index past the end is ignored.
            if (index < tracks.size())
                tracks[index]->setEnabled(enabled);
        }
        void SetItemAudioMix(const std::vector<VideoMediaMixInput>& inputs) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (!m_Item)
                return;
            // Each call builds a new mix that takes the place of the previous one. Settings are
            // not merged, so the caller has to pass every input it wants to keep.
            auto mix = std::make_shared<AVAudioMix>();
            for (const VideoMediaMixInput& input : inputs)
            {
                AVAudioMixInputParameters parameters;
                parameters.setTrackID(input.trackID);
                // Without hasVolume the parameters keep their own default volume; the tap is set
                // in either case, an empty one included.
                if (input.hasVolume)
                    parameters.setVolume(input.volume, input.volumeTime);
                parameters.setAudioTapProcessor(input.tap);
                mix->inputParameters.push_back(parameters);
            }
            m_Item->setAudioMix(mix);
        }

        bool CreatePlayer() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // The player starts without an item: the loader makes it current once it observes it.
            m_Player = AVPlayer::playerWithPlayerItem(nullptr);
            return m_Player != nullptr;
        }
        bool HasPlayer() const override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Player != nullptr; }
        void ReleasePlayer() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); m_Player.reset(); }
        void ObserveCurrentItem(std::function<void(bool)> observer) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            StopObservingCurrentItem();
            if (!m_Player)
                return;
            m_ObservedPlayer = m_Player;
            // The observer learns only whether there is a current item, in keeping with
            // SetCurrentItem, which takes a flag instead of an item.
            m_CurrentItemToken = m_Player->addCurrentItemObserver([observer](const AVPlayerItemRef& item) { observer(item != nullptr); }, true);
        }
        void StopObservingCurrentItem() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_ObservedPlayer && m_CurrentItemToken != 0)
                m_ObservedPlayer->removeCurrentItemObserver(m_CurrentItemToken);
            m_ObservedPlayer.reset();
            m_CurrentItemToken = 0;
        }
        void SetCurrentItem(bool item) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // The flag picks the item held here. With true before CreateItem the player is handed
            // null, the same as with false.
            if (m_Player)
                m_Player->replaceCurrentItemWithPlayerItem(item ? m_Item : nullptr);
        }
        // Without a player the rate reads as 0, which the loader's IsPlaying takes as not playing.
        float PlayerRate() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Player ? m_Player->rate() : 0.0f; }
        void SetPlayerRate(float rate) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Player)
                m_Player->setRate(rate);
        }
        void PausePlayer() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Player)
                m_Player->pause();
        }
        void SetActionAtItemEnd(AVPlayerActionAtItemEnd action) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Player)
                m_Player->setActionAtItemEnd(action);
        }
        // Times are in composition time, so the loader divides by its multiplier before calling.
        // Without a player the completion is discarded unrun. A seek overtaken by a newer one
        // completes with finished false, which the loader ignores.
        void Seek(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Player)
                m_Player->seekToTime(time, toleranceBefore, toleranceAfter, std::move(completion));
        }

        bool CreateVideoOutput() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // One packed plane with 8 bits each of blue, green, red and alpha. The output is tied
            // to no item until AddVideoOutput attaches it.
            m_Output = AVPlayerItemVideoOutput::outputWithPixelFormat(kCVPixelFormatType_32BGRA);
            return m_Output != nullptr;
        }
        bool HasVideoOutput() const override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Output != nullptr; }
        void AddVideoOutput() override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Item && m_Output)
                m_Item->addOutput(m_Output);
        }
        void RemoveVideoOutput() override
        {
            // Detaching needs both objects, so it has to come before ReleaseItem and
            // ReleaseVideoOutput; after either of them it does nothing.
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            if (m_Item && m_Output)
                m_Item->removeOutput(m_Output);
        }
        void ReleaseVideoOutput() override { std::lock_guard<std::recursive_mutex> guard(m_Lock); m_Output.reset(); }
        bool HasNewPixelBuffer(CMTime itemTime) override { std::lock_guard<std::recursive_mutex> guard(m_Lock); return m_Output && m_Output->hasNewPixelBufferForItemTime(itemTime); }
        CVImageBufferRef CopyPixelBuffer(CMTime itemTime) override
        {
            std::lock_guard<std::recursive_mutex> guard(m_Lock);
            // The null argument declines the buffer's display time. A null result also stands for
            // there being no output.
            return m_Output ? m_Output->copyPixelBufferForItemTime(itemTime, nullptr) : nullptr;
        }

    private:
        // The loader calls in from the main thread and from the kit's threads (its observers).
        mutable std::recursive_mutex m_Lock;
        std::shared_ptr<AVURLAsset> m_Asset;
        AVMutableCompositionRef m_Composition;
        AVPlayerItemRef m_Item;
        AVPlayerRef m_Player;
        AVPlayerItemVideoOutputRef m_Output;
        // The item that issued m_StatusToken; it may differ from m_Item. m_NotificationItem and
        // m_ObservedPlayer play the same part for their tokens.
        AVPlayerItemRef m_StatusItem;
        int m_StatusToken = 0;
        AVPlayerItemRef m_NotificationItem;
        int m_EndToken = 0;
        int m_StallToken = 0;
        AVPlayerRef m_ObservedPlayer;
        int m_CurrentItemToken = 0;
    };

    // Hands work from any thread to the one that calls Run. The lock covers the list only, never
    // the work itself.
    class VideoModuleMainQueue final : public VideoMainQueue
    {
    public:
        // Only queues, even when called on the main thread, so the work never runs inside the
        // caller's own locks.
        void Dispatch(std::function<void()> work) override
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            m_Work.push_back(std::move(work));
        }
        bool IsMainThread() const override { return CurrentThreadIsMainThread(); }

        int Run()
        {
            std::deque<std::function<void()>> batch;
            {
                std::lock_guard<std::mutex> guard(m_Lock);
                // The list is taken whole under the lock and run after its release, so work may
                // call Dispatch without blocking on this non-recursive mutex. What it queues waits
                // for the next Run: if one of three pieces queues a fourth, this call returns 3
                // and the fourth stays in m_Work.
                batch.swap(m_Work);
            }
            for (std::function<void()>& work : batch)
                work();
            return int(batch.size());
        }

    private:
        std::mutex m_Lock;
        std::deque<std::function<void()>> m_Work;
    };

    VideoModuleMainQueue& VideoModuleQueue()
    {
        // Never deleted, so a kit thread that dispatches while the program's statics are being
        // destroyed still finds a live queue. The language makes the first call's initialisation
        // thread-safe.
        static VideoModuleMainQueue* s_Queue = new VideoModuleMainQueue();
        return *s_Queue;
    }
}

std::unique_ptr<VideoMediaSession> CreatePlatformVideoMediaSession() { return std::make_unique<VideoPlatformSession>(); }

// Returned as the base type, so callers can queue work but can run it only through
// RunVideoMainQueue.
VideoMainQueue& GetVideoMainQueue() { return VideoModuleQueue(); }

int RunVideoMainQueue() { return VideoModuleQueue().Run(); }
