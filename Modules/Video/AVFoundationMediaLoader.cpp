// The video media loader: opening, preparation of the item and player, the observations, the
// pixel-buffer output, errors and closing; the custom scheme's answers from the data provider.
#include "Modules/Video/AVFoundationMediaLoader.h"

#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/VideoDataProvider.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
    // Lowers ASCII letters by hand, so the answer does not depend on the locale: "HTTPS" counts as
    // a network scheme, and an empty scheme does not.
    bool VideoLoaderIsNetworkScheme(const std::string& scheme)
    {
        std::string lowered = scheme;
        for (char& c : lowered)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return lowered == "http" || lowered == "https";
    }

    // The scheme as written (NSURL's own answer is lowered).
    std::string VideoLoaderRawScheme(const std::string& text)
    {
        const size_t colon = text.find(':');
        if (colon == std::string::npos || colon == 0)
            return std::string();
        for (size_t i = 0; i < colon; ++i)
        {
            const char c = text[i];
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
            if (!ok)
                return std::string();
        }
        return text.substr(0, colon);
    }

    // Percent escapes for the bytes a URL cannot hold as they are (UTF-8 text).
    std::string VideoLoaderPercentEscape(const std::string& text)
    {
        static const char* kHex = "0123456789ABCDEF";
        std::string out;
        // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127 and indexes the digit
        // table correctly.
        for (unsigned char c : text)
        {
            // '%', '?' and '#' are not kept, so a file name holding them cannot start an escape, a
            // query or a fragment: "a b%.mp4" becomes "a%20b%25.mp4".
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              std::string_view("-._~/:!$&'()*+,;=@").find(char(c)) != std::string_view::npos;
            if (keep)
                out += char(c);
            else
            {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 15];
            }
        }
        return out;
    }

    std::string VideoLoaderURLText(VideoMediaSession& session) { return session.AssetURL().absoluteString(); }
}

// Divides a time by raising its timescale, which leaves the value exact: 600/600 (1 s) with
// multiplier 2 becomes 600/1200 (0.5 s).
CMTime DivideTimeByMultiplier(CMTime time, int32_t multiplier)
{
    CMTime scaled = time;
    scaled.timescale = int32_t(int64_t(time.timescale) * multiplier);
    // Comparing in 64 bits finds a product that does not fit the 32-bit timescale: 1500000000
    // times 2 is cut off, so the division goes through floating point instead.
    if (int64_t(time.timescale) * multiplier == int64_t(scaled.timescale) && CMTimeIsValid(scaled) && scaled.timescale > 0)
        return scaled;
    if (multiplier != 0)
        return CMTimeMultiplyByFloat64(time, 1.0 / double(multiplier));
    // Multiplier 0 ends here and follows division by zero: 0 gives an invalid time, other numeric
    // times an infinity of their sign. Times that are not numeric come back unchanged.
    if (CMTimeIsNumeric(time))
    {
        if (time.value == 0)
            return kCMTimeInvalid;
        return ((time.value > 0) == (time.timescale > 0)) ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    }
    return time;
}

// Read size for the resource loader: data rate over frame rate, rounded to the nearer power of two
// (the upper one on a tie) and held between 131072 and 16777216. For 24000000 / 30 = 800000 the
// neighbours are 524288 and 1048576, at distances 275712 and 248576, so the result is 1048576.
uint64_t VideoReadChunkSizeFor(float estimatedDataRate, float nominalFrameRate)
{
    constexpr uint64_t kSmallest = 131072, kLargest = 16777216;
    const double quotient = double(estimatedDataRate) / double(nominalFrameRate);
    // A frame rate of 0 makes the quotient infinite or NaN. This must be caught before the
    // conversion to an integer, which is undefined for such values.
    if (!std::isfinite(quotient) || quotient <= 0)
        return kSmallest;
    const uint32_t n = quotient >= 4294967295.0 ? 0xffffffffu : uint32_t(quotient);
    // The smallest power of two not below n, in 32 bits (0 for n = 0 or above 2^31).
    uint32_t p = n == 0 ? 0 : n - 1;
    // The shifts copy the highest set bit into every lower one, so adding 1 gives a power of two.
    // Starting from n - 1 keeps an exact power as it is.
    p |= p >> 1;
    p |= p >> 2;
    p |= p >> 4;
    p |= p >> 8;
    p |= p >> 16;
    p += 1;
    const uint32_t half = p / 2;
    uint64_t chunk = (uint32_t(n - half) < uint32_t(p - n)) ? half : p;
    return std::clamp<uint64_t>(chunk, kSmallest, kLargest);
}

// Judges alpha by the track's format. Two subtypes always count as having it; 'ap4h' counts only
// with depth 32, and a track without a format counts as opaque.
bool VideoTrackHasAlpha(const VideoMediaTrack& track)
{
    if (!track.hasFormat)
        return false;
    const FourCharCode subtype = track.format.mediaSubType;
    if (subtype == 32 || subtype == kCVPixelFormatType_32BGRA)
        return true;
    if (subtype == MKFourCharCode('a', 'p', '4', 'h'))
        return track.format.depth == 32;
    return false;
}

// The loader must live in a shared_ptr, since opening and dispatching call shared_from_this. A
// null session or queue selects the platform's own; passing them lets a caller supply its own.
std::shared_ptr<AVFoundationMediaLoader> AVFoundationMediaLoader::Create(PlayerPriv* playerPriv, bool hasSplitAlpha,
                                                                         std::unique_ptr<VideoMediaSession> session, VideoMainQueue* mainQueue)
{
    // Ranges of files are read through the kit's resource loaders under this scheme.
    static const bool s_SchemeRegistered = (MKRegisterResourceLoaderScheme(kVideoDataScheme), true);
    (void)s_SchemeRegistered;
    if (!session)
        session = CreatePlatformVideoMediaSession();
    return std::shared_ptr<AVFoundationMediaLoader>(
        new AVFoundationMediaLoader(playerPriv, hasSplitAlpha, std::move(session), mainQueue ? *mainQueue : GetVideoMainQueue()));
}

AVFoundationMediaLoader::AVFoundationMediaLoader(PlayerPriv* playerPriv, bool hasSplitAlpha, std::unique_ptr<VideoMediaSession> session,
                                                 VideoMainQueue& mainQueue)
    : m_Session(std::move(session)), m_MainQueue(mainQueue), m_HasSplitAlpha(hasSplitAlpha), m_PlayerPriv(playerPriv)
{
}

// Close runs here after the last shared reference is gone, so nothing in it may call
// shared_from_this or weak-lock the loader.
AVFoundationMediaLoader::~AVFoundationMediaLoader() { Close(); }

// The queued job holds a strong reference, so the loader outlives it. Termination is tested when
// the job runs, not when it is queued: work queued before termination is then dropped without
// notice to the caller.
void AVFoundationMediaLoader::OnMain(std::function<void()> work)
{
    std::shared_ptr<AVFoundationMediaLoader> self = shared_from_this();
    m_MainQueue.Dispatch([self, work = std::move(work)] {
        if (!self->IsTerminated())
            work();
    });
}

// Opens a byte range of a file by giving the session a URL in the custom scheme, whose requests
// come back to resourceLoaderShouldWaitForLoadingOfRequestedResource and are served by the
// provider. A call while a provider already exists counts as a failure and closes what was open.
bool AVFoundationMediaLoader::OpenWithFile(const core::string& path, uint64_t offset, uint64_t size)
{
    bool started = false;
    if (m_DataProvider == nullptr && path.size() != 0)
    {
        VideoDataFileProvider* provider = VELTO_NEW(VideoDataFileProvider, kMemVideo);
        {
            // The provider pointer is read by the resource loader callback as well, so it changes
            // only under this lock.
            SimpleLock::AutoLock lock(m_DataProviderLock);
            m_DataProvider = provider;
        }
        if (provider != nullptr && provider->Init(path.c_str(), offset, size))
        {
            const std::string text = std::string(kVideoDataScheme) + "://" + std::string(path.c_str(), path.size());
            started = Open(NSURL::URLWithString(VideoLoaderPercentEscape(text)));
        }
    }
    // The status is set after Close, because Close resets it to 0. Close also clears the
    // callbacks, so a failed opening shows in the return value and in status 2.
    if (!started)
    {
        Close();
        m_Status = 2;
    }
    return started;
}

// Opens a network URL as given; anything without an http or https scheme is taken as a local path
// and made absolute.
bool AVFoundationMediaLoader::OpenWithURL(const core::string& url)
{
    bool started = false;
    if (url.size() != 0)
    {
        std::string text(url.c_str(), url.size());
        if (text.find('\\') != std::string::npos)
        {
            WarningStringFormat("URL passed to VideoPlayer contains '\\' which is explicitly forbidden by RFC 2396. They were changed to '/'.\n%s\n",
                                url.c_str());
            for (char& c : text)
                if (c == '\\')
                    c = '/';
        }
        NSURL target;
        if (VideoLoaderIsNetworkScheme(VideoLoaderRawScheme(text)))
            target = NSURL::URLWithString(text);
        else
        {
            std::string prefix = text.substr(0, 7);
            for (char& c : prefix)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            const std::string path = prefix == "file://" ? text.substr(7) : text;
            const core::string absolute = PathToAbsolutePath(core::string(path.c_str(), path.size()));
            target = NSURL::fileURLWithPath(std::string(absolute.c_str(), absolute.size()));
        }
        started = Open(target);
    }
    if (!started)
    {
        Close();
        m_Status = 2;
    }
    return started;
}

// True means that the asset exists and its keys are loading, not that playback can start. The rest
// follows asynchronously: Prepare, then the status and current-item observations, then
// ConfigureOutput, which calls the ready callback.
bool AVFoundationMediaLoader::Open(const NSURL& url)
{
    // One asset at a time: to open again, the old asset must be released first, as the retry in
    // Prepare does.
    if (m_Session->HasAsset())
        return false;
    bool created = false;
    // The main thread must not take the waiting branch, since it would wait for a job that only it
    // can run.
    if (m_MainQueue.IsMainThread())
        created = m_Session->CreateAsset(url);
    else
    {
        // Assets are made on the main thread only: wait there for it.
        struct Wait
        {
            std::mutex lock;
            std::condition_variable done;
            bool finished = false;
            bool created = false;
        };
        // Shared between both threads, because the waiter may wake and return while the job is
        // still leaving its lock.
        auto wait = std::make_shared<Wait>();
        std::shared_ptr<AVFoundationMediaLoader> self = shared_from_this();
        // Dispatched directly and not through OnMain, which would skip the job for a terminated
        // loader and leave the waiter blocked forever. Here termination only makes the result
        // false.
        m_MainQueue.Dispatch([self, wait, url] {
            const bool made = !self->IsTerminated() && self->m_Session->CreateAsset(url);
            std::lock_guard<std::mutex> guard(wait->lock);
            wait->created = made;
            wait->finished = true;
            wait->done.notify_all();
        });
        std::unique_lock<std::mutex> lock(wait->lock);
        // The predicate covers spurious wake-ups and a job that finished before the wait began.
        // There is no timeout, so the main thread must be free to run its queue.
        wait->done.wait(lock, [&wait] { return wait->finished; });
        created = wait->created;
    }
    if (!created || !m_Session->HasAsset())
        return false;
    // Needed only for the custom scheme: a provider exists when the opening came through
    // OpenWithFile.
    if (m_DataProvider != nullptr)
        m_Session->SetResourceLoaderDelegate(shared_from_this());
    {
        // The getters read these values under the same lock, so they see either the old track's
        // set or the cleared one.
        std::lock_guard<std::mutex> guard(m_TrackLock);
        m_PlayerReady = false;
        m_PlayerItemReady = false;
        m_AssetTracksReady = false;
        m_ReadChunkSize = 0;
        m_TrackSize = CGSize();
        m_Duration = 0;
        m_FrameRate = 0;
        m_SourceHasAlpha = false;
    }
    m_Initialized = true;
    std::vector<std::string> keys = {"tracks", "playable"};
    // For network URLs the duration is not among the keys, so Prepare neither waits for it nor
    // fails because of it.
    if (!VideoLoaderIsNetworkScheme(VideoLoaderRawScheme(url.absoluteString())))
        keys.push_back("duration");
    // Weak, so that a pending load does not keep the loader alive. The completion then moves to
    // the main thread through OnMain.
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_Session->LoadAssetKeys(keys, [weak, keys] {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
            self->OnMain([self, keys] { self->Prepare(keys); });
    });
    return true;
}

// Runs once the asset's keys have settled: retries or reports a failed load, then builds the
// composition, item and player and hooks up the observations.
void AVFoundationMediaLoader::Prepare(const std::vector<std::string>& keys)
{
    if (!m_Session->HasAsset())
        return;
    for (const std::string& key : keys)
    {
        if (m_Session->AssetKeyStatus(key) == AVKeyValueStatusLoaded)
            continue;
        // Taken now, because the retry below releases the asset that the text comes from.
        const std::string url = VideoLoaderURLText(*m_Session);
        // The counter moves only for "tracks". Failures 1 to 4 each reopen the same URL and the
        // fifth is reported, so there are at most five loads in a row.
        if (key == "tracks" && ++m_FailedLoadTracksAttempts <= 4)
        {
            const NSURL again = m_Session->AssetURL();
            m_Session->ReleaseAsset();
            // A successful reopening schedules its own Prepare for the new asset, so this run must
            // stop here.
            if (Open(again))
                return;
        }
        // Set before reporting, because on the main thread the error callback runs inside
        // ReportError and may look at the status or close the loader.
        m_Status = 2;
        ReportError("Player failed to load \"%s\"", url.c_str());
        return;
    }
    m_FailedLoadTracksAttempts = 0;
    if (!m_Session->AssetIsPlayable())
        WarningString("Video may not be playable.");

    const std::string url = VideoLoaderURLText(*m_Session);
    // The composition starts at half the asset's duration, 10 s becoming 5 s; ItemStatusChanged
    // later scales it to the track's full duration. Without a composition the item is still
    // created.
    if (m_Session->CreateComposition())
        m_Session->ScaleComposition(DivideTimeByMultiplier(m_Session->AssetDuration(), 2));
    if (!m_Session->CreateItem())
    {
        ReportError("Player failed to create playback item for [%s]", url.c_str());
        return;
    }
    m_Session->SetAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
    // The observers hold weak references, so one that fires after the loader is gone does nothing.
    std::weak_ptr<AVFoundationMediaLoader> weak = weak_from_this();
    m_Session->ObserveItemStatus([weak](AVPlayerItemStatus status) {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
            self->ItemStatusChanged(status);
    });
    m_Session->ObserveItemNotifications(
        [weak] {
            if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
                self->PlayerReachedEnd();
        },
        [weak] {
            if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
                self->HandleStallNotification();
        });
    if (!m_Session->CreatePlayer())
    {
        ReportError("Player failed to initialize with [%s]", url.c_str());
        return;
    }
    m_Session->ObserveCurrentItem([weak](bool hasItem) {
        if (std::shared_ptr<AVFoundationMediaLoader> self = weak.lock())
            self->CurrentItemChanged(hasItem);
    });
    // Last, since CurrentItemChanged is where m_PlayerItemReady becomes true: the observation has
    // to be in place before the item is set.
    m_Session->SetCurrentItem(true);
}

void AVFoundationMediaLoader::ItemStatusChanged(AVPlayerItemStatus status)
{
    // Readiness before this event. The track data and the current item may arrive in either order,
    // and AfterObservation compares against this value to find the event that completed the pair.
    const bool readyOnEntry = m_PlayerItemReady && m_AssetTracksReady;
    if (status == AVPlayerItemStatusFailed)
    {
        NSErrorRef error = m_Session->ItemError();
        const std::string url = VideoLoaderURLText(*m_Session);
        ReportError("Error decoding %s\n%s", url.c_str(), error ? error->localizedDescription.c_str() : "");
    }
    else if (status == AVPlayerItemStatusReadyToPlay && !m_AssetTracksReady)
    {
        const std::vector<VideoMediaTrack> tracks = m_Session->AssetTracks(AVMediaTypeVideo);
        if (!tracks.empty())
        {
            // The first video track alone supplies the size, rate and alpha; further ones are
            // ignored, matching ConfigureOutput, which enables only the first.
            const VideoMediaTrack& track = tracks.front();
            {
                std::lock_guard<std::mutex> guard(m_TrackLock);
                // The format's pixel dimensions win over the natural size, which is used only when
                // the track has no format.
                m_TrackSize = track.hasFormat ? CGSize{double(track.format.width), double(track.format.height)} : track.naturalSize;
                m_TimeScale = track.naturalTimeScale;
                m_Duration = CMTimeGetSeconds(track.timeRange.duration);
                m_FrameRate = track.nominalFrameRate;
                m_SourceHasAlpha = VideoTrackHasAlpha(track);
                m_ReadChunkSize = VideoReadChunkSizeFor(track.estimatedDataRate, track.nominalFrameRate);
                m_AssetTracksReady = true;
                // Goes with the scaling to the full duration below. copyPixelBufferForItemTime
                // divides media times by this value, so the two must change together.
                m_CompositionRateMultiplier = 1;
            }
            m_Session->ScaleComposition(DivideTimeByMultiplier(track.timeRange.duration, 1));
            m_Session->SetAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmVarispeed);
            m_Session->SetAudioTimePitchAlgorithm(AVAudioTimePitchAlgorithmTimeDomain);
        }
        else
        {
            const std::string url = VideoLoaderURLText(*m_Session);
            ReportError("No video tracks found in %s", url.c_str());
        }
    }
    AfterObservation(readyOnEntry);
}

void AVFoundationMediaLoader::CurrentItemChanged(bool hasItem)
{
    // Losing the item does not clear the flag; that is left to Open and Close.
    const bool readyOnEntry = m_PlayerItemReady && m_AssetTracksReady;
    if (hasItem)
        m_PlayerItemReady = true;
    AfterObservation(readyOnEntry);
}

void AVFoundationMediaLoader::AfterObservation(bool readyOnEntry)
{
    // Acts only on the change from not ready to ready, so repeated events do not queue the
    // configuration again.
    if (m_PlayerItemReady && m_AssetTracksReady && !readyOnEntry)
    {
        std::shared_ptr<AVFoundationMediaLoader> self = shared_from_this();
        OnMain([self] { self->ConfigureOutput(); });
    }
}

void AVFoundationMediaLoader::ConfigureOutput()
{
    // An output that already exists means the configuration has run; a second run would repeat the
    // ready callback.
    if (m_Session->HasVideoOutput())
        return;
    // Pixel buffers: 'BGRA', usable by the graphics device.
    if (!m_Session->CreateVideoOutput())
    {
        ReportError("Player failed to create video output.");
        return;
    }
    m_Session->AddVideoOutput();
    (void)ConfigureAudioOutput();
    const std::vector<VideoMediaTrack> tracks = m_Session->ItemTracks();
    // Enables the first video track and disables later ones, leaving other media alone: for audio,
    // video, video, index 1 is enabled and index 2 disabled.
    bool first = true;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        if (tracks[i].mediaType != AVMediaTypeVideo)
            continue;
        m_Session->SetItemTrackEnabled(i, first);
        first = false;
    }
    // Set before the callback, so that IsReady already answers true inside it.
    m_PlayerReady = true;
    if (m_ReadyCallback)
        m_ReadyCallback(m_ReadyCallbackTarget);
    // Read after the callback on purpose of order: if the callback closes the loader, Close has
    // cleared this flag and Play is not called.
    if (m_ShouldStartPlaying)
        Play();
}

// The slots stay in the container as null references, which is why StopOutput tests each one.
void AVFoundationMediaLoader::ReleaseAudioTaps()
{
    for (MTAudioProcessingTapRef& tap : m_AudioTaps)
        tap.reset();
}

// Returns the loader to its unopened state. It may be called at any stage and repeatedly, as the
// steps that need a player, asset or output test for it first.
void AVFoundationMediaLoader::Close()
{
    if (m_Session->HasPlayer())
        m_Session->PausePlayer();
    // The observers go before the item and player are taken apart, so the teardown itself does not
    // come back as status or item changes.
    m_Session->StopObservingItemStatus();
    m_Session->StopObservingCurrentItem();
    m_Session->StopObservingItemNotifications();
    if (m_Session->HasAsset())
        m_Session->SetResourceLoaderDelegate(nullptr);
    if (m_Session->HasVideoOutput())
        m_Session->RemoveVideoOutput();
    if (m_Session->HasPlayer())
        m_Session->SetCurrentItem(false);
    ReleaseAudioTaps();
    m_Session->ReleaseVideoOutput();
    m_Session->ReleaseAsset();
    m_Session->ReleaseItem();
    m_Session->ReleaseComposition();
    m_CompositionRateMultiplier = 0;
    m_PendingSeekTime = kCMTimeInvalid;
    m_ChangingCompositionRateMultiplier = false;
    m_Session->ReleasePlayer();
    {
        // The resource loader callback reads under this lock, so the deletion waits for a read in
        // progress, and later reads find null.
        SimpleLock::AutoLock lock(m_DataProviderLock);
        if (m_DataProvider != nullptr)
        {
            VELTO_DELETE(m_DataProvider, kMemVideo);
            m_DataProvider = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> guard(m_TrackLock);
        m_TrackSize = CGSize();
        m_Duration = 0;
        m_SourceHasAlpha = false;
        // With the tracks marked not ready, the getters return their defaults, so the frame rate
        // and timescale need no reset here.
        m_PlayerReady = false;
        m_PlayerItemReady = false;
        m_AssetTracksReady = false;
    }
    m_FailedLoadTracksAttempts = 0;
    m_ShouldStartPlaying = false;
    m_Looping = false;
    m_Initialized = false;
    m_Status = 0;
    m_ErrorCallback = nullptr;
    m_ErrorCallbackTarget = nullptr;
    m_ReadyCallback = nullptr;
    m_ReadyCallbackTarget = nullptr;
    m_ReachedEndCallback = nullptr;
    m_ReachedEndCallbackTarget = nullptr;
    m_SeekCompletedCallback = nullptr;
    m_SeekCompletedCallbackTarget = nullptr;
}

// Marks the taps' storage as stopped without releasing the taps; that is done in Close. A tap may
// have no storage.
void AVFoundationMediaLoader::StopOutput()
{
    m_PlayerPriv = nullptr;
    for (const MTAudioProcessingTapRef& tap : m_AudioTaps)
        if (tap)
            if (void* storage = MTAudioProcessingTapGetStorage(tap.get()))
                MarkVideoAudioTapStopped(storage);
}

bool AVFoundationMediaLoader::IsReady() const { return m_Session->HasPlayer() && m_PlayerReady; }

// The target is handed back as the callback's first argument and is not owned: it must stay valid
// until it is replaced or Close clears it. A null callback turns the reports off.
void AVFoundationMediaLoader::SetErrorCallback(ErrorCallback callback, void* target)
{
    m_ErrorCallback = callback;
    m_ErrorCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReadyCallback(Callback callback, void* target)
{
    m_ReadyCallback = callback;
    m_ReadyCallbackTarget = target;
}

void AVFoundationMediaLoader::SetReachedEndCallback(Callback callback, void* target)
{
    m_ReachedEndCallback = callback;
    m_ReachedEndCallbackTarget = target;
}

uint32_t AVFoundationMediaLoader::GetWidth() const
{
    std::lock_guard<std::mutex> guard(m_TrackLock);
    if (!m_AssetTracksReady)
        return 0;
    const uint32_t width = uint32_t(m_TrackSize.width);
    // With split alpha the frame holds colour and alpha side by side, so the visible width is
    // half: 3840 gives 1920.
    return m_HasSplitAlpha ? width >> 1 : width;
}

uint32_t AVFoundationMediaLoader::GetHeight() const
{
    std::lock_guard<std::mutex> guard(m_TrackLock);
    return m_AssetTracksReady ? uint32_t(m_TrackSize.height) : 0;
}

// 1 for a picture with alpha, 0 without. Split alpha is known from construction; the source's own
// alpha only once the tracks are ready.
uint32_t AVFoundationMediaLoader::GetPixelFormat() const
{
    if (m_HasSplitAlpha)
        return 1;
    std::lock_guard<std::mutex> guard(m_TrackLock);
    return m_AssetTracksReady && m_SourceHasAlpha ? 1 : 0;
}

double AVFoundationMediaLoader::GetFrameRate() const
{
    std::lock_guard<std::mutex> guard(m_TrackLock);
    return m_AssetTracksReady ? m_FrameRate : 0;
}

double AVFoundationMediaLoader::GetDuration() const
{
    std::lock_guard<std::mutex> guard(m_TrackLock);
    return m_AssetTracksReady ? m_Duration : 0;
}

int32_t AVFoundationMediaLoader::GetTimeScale() const
{
    std::lock_guard<std::mutex> guard(m_TrackLock);
    // Until the tracks are ready this is 1000000000, where the other track getters answer 0.
    return m_AssetTracksReady ? m_TimeScale : 1000000000;
}

// Null means there is no output yet or no new frame for this time. The media time is first mapped
// to the composition's time: with multiplier 2, 4 s is looked up at 2 s.
CVImageBufferRef AVFoundationMediaLoader::copyPixelBufferForItemTime(CMTime mediaTime)
{
    if (!m_Session->HasVideoOutput())
        return nullptr;
    const CMTime itemTime = DivideTimeByMultiplier(mediaTime, m_CompositionRateMultiplier);
    if (!m_Session->HasNewPixelBuffer(itemTime))
        return nullptr;
    return m_Session->CopyPixelBuffer(itemTime);
}

void AVFoundationMediaLoader::ReportError(const char* format, ...)
{
    char buffer[2048];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    std::string message;
    // vsnprintf returns the full length without the terminator, so 2048 characters already do not
    // fit. The arguments are then started anew, as the first pass used them up, and the extra
    // terminator byte is trimmed afterwards.
    if (length >= int(sizeof(buffer)))
    {
        message.resize(size_t(length) + 1);
        va_start(arguments, format);
        std::vsnprintf(message.data(), message.size(), format, arguments);
        va_end(arguments);
        message.resize(size_t(length));
    }
    else if (length > 0)
        message.assign(buffer, size_t(length));
    ReportErrorText(message);
}

void AVFoundationMediaLoader::ReportErrorText(const std::string& message)
{
    // Holds a copy of the message, since it may run after the caller has returned. The callback is
    // looked up on delivery, so an error that arrives after Close is dropped.
    auto deliver = [this, message] {
        if (m_ErrorCallback)
            m_ErrorCallback(m_ErrorCallbackTarget, core::string(message.c_str(), message.size()));
    };
    if (m_MainQueue.IsMainThread())
        deliver();
    else
    {
        std::shared_ptr<AVFoundationMediaLoader> self = shared_from_this();
        OnMain([self, deliver] { deliver(); });
    }
}

bool AVFoundationMediaLoader::SchemeSupported(const std::string& scheme) { return scheme == kVideoDataScheme; }

// Serves one request of the custom scheme from the data provider. False means that it was not
// served: a foreign scheme, a closed provider or a read that gave nothing.
bool AVFoundationMediaLoader::resourceLoaderShouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader*,
                                                                                   const AVAssetResourceLoadingRequestRef& request)
{
    if (!request || !SchemeSupported(VideoLoaderRawScheme(request->URL().absoluteString())))
        return false;
    if (AVAssetResourceLoadingContentInformationRequest* information = request->contentInformationRequest())
    {
        uint64_t size = 0;
        {
            SimpleLock::AutoLock lock(m_DataProviderLock);
            if (m_DataProvider == nullptr)
                return false;
            size = m_DataProvider->GetSize();
        }
        information->contentType = "public.mpeg-4";
        information->contentLength = int64_t(size);
        information->byteRangeAccessSupported = true;
    }
    AVAssetResourceLoadingDataRequest* data = request->dataRequest();
    if (data == nullptr)
    {
        // Nothing to deliver: finished at once, so that a reader waiting for it goes on.
        request->finishLoading();
        return true;
    }
    // 0 until ItemStatusChanged has seen the track. Until then one request delivers two chunks of
    // 4194304 bytes; afterwards up to eight of the computed size.
    const uint64_t chunkSetting = m_ReadChunkSize.load();
    const uint64_t chunk = chunkSetting != 0 ? chunkSetting : 4194304;
    const uint64_t limit = chunkSetting != 0 ? chunkSetting * 8 : 8388608;
    const uint64_t requested = data->requestedLength() > 0 ? uint64_t(data->requestedLength()) : 0;
    uint64_t remaining = requested;
    uint64_t position = data->requestedOffset() > 0 ? uint64_t(data->requestedOffset()) : 0;
    if (remaining == 0)
    {
        data->respondWithData(NSData::dataWithBytes(nullptr, 0));
        request->finishLoading();
        return true;
    }
    VideoReadBufferPool& pool = VideoReadBufferPool::Get();
    for (;;)
    {
        const uint64_t n = std::min(chunk, remaining);
        void* buffer = pool.Allocate(n);
        uint64_t read = 0;
        {
            // Locked for each read and not for the whole loop, so Close waits for one read at
            // most, after which the loop finds no provider.
            SimpleLock::AutoLock lock(m_DataProviderLock);
            if (m_DataProvider != nullptr && buffer != nullptr)
                read = m_DataProvider->ReadAt(position, n, buffer);
        }
        // The buffer becomes the data's storage; it goes back to the class of what it holds.
        NSDataRef piece = NSData::dataWithBytesNoCopy(buffer, read, [n](void* bytes, uint64_t length) {
            // After a read that gave nothing the length is 0, so the allocated size n selects the
            // class instead.
            VideoReadBufferPool::Get().Release(bytes, length != 0 ? length : n);
        });
        if (read == 0)
        {
            piece.reset();
            return false;
        }
        data->respondWithData(piece);
        piece.reset();
        // A short read is no error: the loop goes on from the new position with what remains.
        if (read == remaining || request->isCancelled())
            break;
        remaining -= read;
        position += read;
        // Bounds the work for one request. With the default sizes a request for 10000000 bytes
        // ends after two reads, 8388608 bytes, and is finished with 1611392 bytes undelivered.
        if (requested - remaining >= limit)
            break;
    }
    request->finishLoading();
    return true;
}
