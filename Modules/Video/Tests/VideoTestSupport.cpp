// The scripted media-kit session, the test main queue, the log capture and the tests' environment.
#include "Modules/Video/Tests/VideoTestSupport.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/MiscLayer.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Adds to the shared object-model environment what the video tests need: the class
    // implementations for textures and for the audio sources, and a file system for opening clips.
    class VideoTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            // The audio-track records' sources.
            ProvideTransformClassImplementations();
            ProvideAudioManagerClassImplementation();
        }
        void AfterEngineClasses() override
        {
            // Created only when there is none, so a file system that is already in place is kept.
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
        }
    };

    // A media session without a kit behind it: answers come from the VideoScript and requests are
    // recorded there. The script is shared with the test, which can therefore still read it after
    // the loader has let go of the session. Only the asset's URL and the outcome of the latest key
    // load are kept here.
    class ScriptedVideoSession final : public VideoMediaSession
    {
    public:
        explicit ScriptedVideoSession(std::shared_ptr<VideoScript> script) : m_Script(std::move(script)) {}

        void Note(const std::string& call)
        {
            // The lock covers the list of calls alone, matching VideoScript::Count. The script's
            // other fields have no lock, so a test that fires a callback from another thread has
            // to join it before looking at them.
            std::lock_guard<std::mutex> guard(m_Script->lock);
            m_Script->calls.push_back(call);
        }

        bool CreateAsset(const NSURL& url) override
        {
            // Noted before the scripted failure is looked at, so failed attempts are counted too.
            // The same holds for the item, the player and the video output.
            Note("CreateAsset");
            if (m_Script->createAssetFails)
                return false;
            m_Script->assetURLs.push_back(url);
            m_URL = url;
            m_Script->hasAsset = true;
            return true;
        }
        bool HasAsset() const override { return m_Script->hasAsset; }
        NSURL AssetURL() const override { return m_Script->hasAsset ? m_URL : NSURL(); }
        void ReleaseAsset() override
        {
            // A release counts only when there was something to release, so a second call in a row
            // leaves the number alone. The other Release methods follow the same rule.
            if (m_Script->hasAsset)
                ++m_Script->released["asset"];
            m_Script->hasAsset = false;
        }
        void SetResourceLoaderDelegate(const std::shared_ptr<AVAssetResourceLoaderDelegate>& delegate) override
        {
            Note(delegate ? "SetDelegate" : "ClearDelegate");
            m_Script->delegate = delegate;
        }
        void LoadAssetKeys(const std::vector<std::string>& keys, std::function<void()> completion) override
        {
            Note("LoadAssetKeys");
            m_Script->loadedKeys.push_back(keys);
            // The outcome is settled before the completion runs, because the completion may ask
            // for the key status straight away. The counter falls by one per failed load: with
            // failTracksLoads at 2, two loads fail and the third succeeds.
            m_TracksFailed = m_Script->failTracksLoads > 0;
            if (m_TracksFailed)
                --m_Script->failTracksLoads;
            // Held completions wait in the script until the test calls them. Otherwise the
            // completion runs inside this call, before it returns to the loader.
            if (m_Script->holdLoadCompletions)
                m_Script->heldLoadCompletions.push_back(std::move(completion));
            else
                completion();
        }
        AVKeyValueStatus AssetKeyStatus(const std::string& key) override
        {
            // A failed load overrides whatever the script says about "tracks". Keys the script
            // does not list count as loaded.
            if (key == "tracks" && m_TracksFailed)
                return AVKeyValueStatusFailed;
            auto found = m_Script->keyStatus.find(key);
            return found != m_Script->keyStatus.end() ? found->second : AVKeyValueStatusLoaded;
        }
        bool AssetIsPlayable() override { return m_Script->playable; }
        CMTime AssetDuration() override { return m_Script->assetDuration; }
        std::vector<VideoMediaTrack> AssetTracks(const std::string& mediaType) override
        {
            return mediaType == AVMediaTypeVideo ? m_Script->videoTracks : mediaType == AVMediaTypeAudio ? m_Script->audioTracks : std::vector<VideoMediaTrack>();
        }

        bool CreateComposition() override
        {
            Note("CreateComposition");
            m_Script->hasComposition = true;
            return true;
        }
        // Scaling is only recorded, so this stays the asset's duration whatever ScaleComposition
        // was given.
        CMTime CompositionDuration() override { return m_Script->assetDuration; }
        void ScaleComposition(CMTime toDuration) override { m_Script->scaledTo.push_back(toDuration); }
        void ReleaseComposition() override
        {
            if (m_Script->hasComposition)
                ++m_Script->released["composition"];
            m_Script->hasComposition = false;
        }

        bool CreateItem() override
        {
            Note("CreateItem");
            if (m_Script->createItemFails)
                return false;
            m_Script->hasItem = true;
            // One flag per track, video tracks first and audio tracks after them, in the order of
            // ItemTracks. With one video and two audio tracks, index 1 is the first audio track. A
            // newly created item has all its tracks enabled again.
            m_Script->itemTrackEnabled.assign(m_Script->videoTracks.size() + m_Script->audioTracks.size(), true);
            return true;
        }
        bool HasItem() const override { return m_Script->hasItem; }
        void ReleaseItem() override
        {
            if (m_Script->hasItem)
                ++m_Script->released["item"];
            m_Script->hasItem = false;
        }
        void SetAudioTimePitchAlgorithm(const std::string& algorithm) override { m_Script->pitchAlgorithms.push_back(algorithm); }
        void ObserveItemStatus(std::function<void(AVPlayerItemStatus)> observer) override
        {
            Note("ObserveItemStatus");
            // The observer is stored first and then called at once with the unknown status, so it
            // runs before this method returns. Later statuses come from
            // VideoScript::SetItemStatus.
            m_Script->statusObserver = observer;
            observer(AVPlayerItemStatusUnknown);
        }
        void StopObservingItemStatus() override
        {
            // Noted only while an observer is set, so the count shows observations that really
            // ended and not repeated calls.
            if (m_Script->statusObserver)
                Note("StopObservingItemStatus");
            m_Script->statusObserver = nullptr;
        }
        NSErrorRef ItemError() override { return m_Script->itemError; }
        void ObserveItemNotifications(std::function<void()> reachedEnd, std::function<void()> stalled) override
        {
            // Tests call these two directly to play the end of the clip or a stall. They are empty
            // before this call and after observing stops, and calling an empty std::function
            // throws.
            m_Script->reachedEnd = std::move(reachedEnd);
            m_Script->stalled = std::move(stalled);
        }
        void StopObservingItemNotifications() override
        {
            m_Script->reachedEnd = nullptr;
            m_Script->stalled = nullptr;
        }
        // The time moves only when a test sets it: neither a seek nor a player rate changes it.
        CMTime ItemCurrentTime() override { return m_Script->itemTime; }
        bool ItemCanStepForward() override { return m_Script->hasItem; }
        void ItemStepByCount(int64_t) override { Note("Step"); }
        std::vector<VideoMediaTrack> ItemTracks() override
        {
            std::vector<VideoMediaTrack> tracks = m_Script->videoTracks;
            tracks.insert(tracks.end(), m_Script->audioTracks.begin(), m_Script->audioTracks.end());
            return tracks;
        }
        // An index past the last track reads as disabled, and setting it does nothing.
        bool ItemTrackEnabled(size_t index) override { return index < m_Script->itemTrackEnabled.size() && m_Script->itemTrackEnabled[index]; }
        void SetItemTrackEnabled(size_t index, bool enabled) override
        {
            if (index < m_Script->itemTrackEnabled.size())
                m_Script->itemTrackEnabled[index] = enabled;
        }
        void SetItemAudioMix(const std::vector<VideoMediaMixInput>& inputs) override { m_Script->mixes.push_back(inputs); }

        bool CreatePlayer() override
        {
            Note("CreatePlayer");
            if (m_Script->createPlayerFails)
                return false;
            m_Script->hasPlayer = true;
            return true;
        }
        bool HasPlayer() const override { return m_Script->hasPlayer; }
        void ReleasePlayer() override
        {
            if (m_Script->hasPlayer)
                ++m_Script->released["player"];
            m_Script->hasPlayer = false;
        }
        void ObserveCurrentItem(std::function<void(bool)> observer) override
        {
            // Reports "no item" right away; SetCurrentItem then reports each change from inside
            // its own call.
            m_Script->currentItemObserver = observer;
            observer(false);
        }
        void StopObservingCurrentItem() override { m_Script->currentItemObserver = nullptr; }
        void SetCurrentItem(bool item) override
        {
            Note(item ? "SetCurrentItem" : "ClearCurrentItem");
            if (m_Script->currentItemObserver)
                m_Script->currentItemObserver(item);
        }
        float PlayerRate() override { return m_Script->rate; }
        // Setting a rate is not noted, not even a rate of 0, so counting "Pause" finds PausePlayer
        // calls alone.
        void SetPlayerRate(float rate) override { m_Script->rate = rate; }
        void PausePlayer() override
        {
            Note("Pause");
            m_Script->rate = 0;
        }
        void SetActionAtItemEnd(AVPlayerActionAtItemEnd action) override { m_Script->actionAtEnd = action; }
        void Seek(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion) override
        {
            // The completion is kept and not called. The test decides when a seek ends and whether
            // it finished (true) or was superseded (false), which lets it look at the loader while
            // a seek is still under way.
            m_Script->seeks.push_back({time, toleranceBefore, toleranceAfter, std::move(completion)});
        }

        bool CreateVideoOutput() override
        {
            Note("CreateVideoOutput");
            if (m_Script->createOutputFails)
                return false;
            m_Script->hasOutput = true;
            return true;
        }
        bool HasVideoOutput() const override { return m_Script->hasOutput; }
        void AddVideoOutput() override { m_Script->outputAdded = true; }
        void RemoveVideoOutput() override { m_Script->outputAdded = false; }
        void ReleaseVideoOutput() override
        {
            if (m_Script->hasOutput)
                ++m_Script->released["output"];
            m_Script->hasOutput = false;
        }
        // There is never a picture here: the script serves tests of loading and control, while
        // pictures are tested with the real kit.
        bool HasNewPixelBuffer(CMTime) override { return false; }
        CVImageBufferRef CopyPixelBuffer(CMTime) override { return nullptr; }

    private:
        std::shared_ptr<VideoScript> m_Script;
        NSURL m_URL;
        bool m_TracksFailed = false;
    };
}

VELTO_TEST_ENVIRONMENT(VideoTestEnvironment);

void VideoScript::SetItemStatus(AVPlayerItemStatus status)
{
    // A copy is called because the observer may stop the observation while it runs, which clears
    // statusObserver and would destroy the function being executed. Without an observer the status
    // is dropped.
    std::function<void(AVPlayerItemStatus)> observer = statusObserver;
    if (observer)
        observer(status);
}

size_t VideoScript::Count(const std::string& call)
{
    std::lock_guard<std::mutex> guard(lock);
    // Whole names are compared, so "SetCurrentItem" does not count "ClearCurrentItem". The lock
    // lets this be called while another thread adds calls.
    return size_t(std::count(calls.begin(), calls.end(), call));
}

VideoMediaTrack VideoTestTrack(int width, int height, FourCharCode subtype, int depth, float dataRate, float frameRate)
{
    VideoMediaTrack track;
    // Every track made here has the id 1, so a test that needs to tell several apart must set its
    // own ids.
    track.trackID = 1;
    track.mediaType = AVMediaTypeVideo;
    track.naturalSize = CGSize{double(width), double(height)};
    track.hasFormat = true;
    track.format.mediaType = AVMediaTypeVideo;
    track.format.mediaSubType = subtype;
    track.format.width = width;
    track.format.height = height;
    track.format.depth = depth;
    track.naturalTimeScale = 600;
    // 1800/600 is three seconds, whatever the script's assetDuration says; a test that depends on
    // both has to make them agree.
    track.timeRange = CMTimeRangeMake(kCMTimeZero, CMTimeMake(1800, 600));
    track.nominalFrameRate = frameRate;
    track.estimatedDataRate = dataRate;
    return track;
}

std::unique_ptr<VideoMediaSession> MakeScriptedVideoSession(const std::shared_ptr<VideoScript>& script)
{
    return std::make_unique<ScriptedVideoSession>(script);
}

void VideoTestMainQueue::Dispatch(std::function<void()> work)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Work.push_back(std::move(work));
}

int VideoTestMainQueue::Run()
{
    int ran = 0;
    for (;;)
    {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            // The work is taken out under the lock and run without it, so a piece of work may
            // dispatch more without a deadlock. Such new work runs in the next round: two pieces
            // of which one adds a third give rounds of 2 and 1, and Run returns 3. Work that keeps
            // queuing itself would never let it return.
            batch.swap(m_Work);
        }
        if (batch.empty())
            return ran;
        for (std::function<void()>& work : batch)
            work();
        ran += int(batch.size());
    }
}

size_t VideoTestMainQueue::Pending()
{
    // Tells how much is waiting without running it.
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Work.size();
}

VideoLogCapture::VideoLogCapture()
{
    InstallMiscLayer();
    // The object's address is registered until the destructor takes it out again, so a capture
    // must stay where it was built and sees only what is logged during its life.
    GetGlobalCallbacks().onLogEntry.Register(&VideoLogCapture::OnLogEntry, this);
}

VideoLogCapture::~VideoLogCapture() { GetGlobalCallbacks().onLogEntry.Unregister(&VideoLogCapture::OnLogEntry, this); }

void VideoLogCapture::OnLogEntry(const void* self, const LogEntry& entry, LogType, bool)
{
    // The callback list hands the target over as const; the cast is valid because the constructor
    // registered an object that is not const.
    VideoLogCapture* capture = const_cast<VideoLogCapture*>(static_cast<const VideoLogCapture*>(self));
    // Entries can come from other threads, as in the stall test, so adding to the text and reading
    // it share this mutex.
    std::lock_guard<std::mutex> lock(capture->m_Mutex);
    capture->m_Text += entry.message;
    capture->m_Text += "\n";
}

size_t VideoLogCapture::Count(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t count = 0;
    // The search goes on behind each match, so overlapping ones count once: "aa" is found twice in
    // "aaaa". The text must not be empty, since the position would then never advance.
    for (size_t at = m_Text.find(text); at != std::string::npos; at = m_Text.find(text, at + text.size()))
        ++count;
    return count;
}

std::string VideoLogCapture::Text()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Returns a copy made under the lock, which later entries do not change.
    return m_Text;
}
