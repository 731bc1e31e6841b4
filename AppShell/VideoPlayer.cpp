/*
 * Plays a movie through an AVPlayer and offers its pictures in two ways: as BGRA pictures a view
 * pulls, or as a GL texture filled from an asset reader that follows the player's clock. Loading
 * is asynchronous: loadVideo waits for the asset's keys, prepareAsset builds the item and, if
 * there is none yet, the player, and two observers then establish readiness. The asset and item
 * callbacks go through onMain, so they change state on the main thread and only while the player
 * object lives. Starting playback fails until readiness is reached, and unloadPlayer returns the
 * object to its empty state.
 */
#include "AppShell/VideoPlayer.h"

#include <GLES2/gl2.h>
#include <cstdio>
#include <vector>

#include "AppShell/InputDelivery.h"
#include "AppShell/MainQueue.h"
#include "Platform/EGL/EGLShell.h"
#include "Platform/Shell/ShellNotificationCenter.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
    // Set by any player's route observer; cleared once it has resumed a player (see curFrameTexture).
    bool g_VideoAudioRouteChanged = false;

    // The BGRA picture's rows as RGBA bytes, tightly packed: what the texture holds.
    void VideoSamplingSwizzle(const CVImageBuffer& image, std::vector<uint8_t>& rgba)
    {
        const int32_t width = image.width();
        const int32_t height = image.height();
        rgba.resize(size_t(width) * size_t(height) * 4);
        for (int32_t y = 0; y < height; ++y)
        {
            // Source rows step by bytesPerRow, which may include padding, while the target is
            // packed. With width 3 and 16-byte rows, row 2 starts at byte 32 of the source and
            // byte 24 of the target.
            const uint8_t* from = image.baseAddress() + size_t(y) * size_t(image.bytesPerRow());
            uint8_t* to = rgba.data() + size_t(y) * size_t(width) * 4;
            for (int32_t x = 0; x < width; ++x, from += 4, to += 4)
            {
                // Red and blue trade places: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
                // OpenGL ES 2.0 has no BGRA upload format in its core.
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = from[3];
            }
        }
    }
}

// The output is taken off the old item before the references go, or that item would keep an output
// nobody reads. The new player's item is not looked up here: the next CurrentPicture call attaches
// to it.
void AVPlayerPictureSource::SetPlayer(AVPlayerRef player)
{
    if (m_Item && m_Output)
        m_Item->removeOutput(m_Output);
    m_Player = std::move(player);
    m_Item.reset();
    m_Output.reset();
    m_Picture = MoviePicture();
}

MoviePicture AVPlayerPictureSource::CurrentPicture()
{
    if (!m_Player)
        return MoviePicture();
    AVPlayerItemRef item = m_Player->currentItem();
    // The player's item can be replaced at any time, so it is compared on each call. On a change
    // the output moves to the new item and the held picture is dropped, so the old movie's last
    // picture does not show under the new one.
    if (item != m_Item)
    {
        if (m_Item && m_Output)
            m_Item->removeOutput(m_Output);
        m_Item = item;
        m_Output.reset();
        m_Picture = MoviePicture();
        if (m_Item)
        {
            m_Output = AVPlayerItemVideoOutput::outputWithPixelFormat(kCVPixelFormatType_32BGRA);
            if (m_Output)
                m_Item->addOutput(m_Output);
        }
    }
    if (!m_Output)
        return m_Picture;
    const CMTime now = m_Player->currentTime();
    // The test for a new buffer counts only once pixels are held; until then each call tries to
    // copy one.
    if (m_Picture.bgra && !m_Output->hasNewPixelBufferForItemTime(now))
        return m_Picture;
    CMTime shown = kCMTimeInvalid;
    const CVImageBufferRef image = m_Output->copyPixelBufferForItemTime(now, &shown);
    // With no buffer, or one in another format, the last picture stays on show.
    if (!image || image->pixelFormatType() != kCVPixelFormatType_32BGRA)
        return m_Picture;
    // The picture is shared without a copy: the image buffer is immutable and kept alive by it.
    m_Picture.width = image->width();
    m_Picture.height = image->height();
    m_Picture.bytesPerRow = image->bytesPerRow();
    // The pointer is handed out only when the buffer covers all rows: 720 rows of 5120 bytes need
    // 3686400. Otherwise the pixels are null, and the next call tries again.
    m_Picture.bgra = image->dataSize() >= size_t(image->bytesPerRow()) * size_t(image->height())
                         ? std::shared_ptr<const uint8_t>(image, image->baseAddress())
                         : nullptr;
    ++m_Picture.serial;
    return m_Picture;
}

VideoPlayerView::VideoPlayerView() : m_Source(std::make_shared<AVPlayerPictureSource>())
{
    m_View.SetScalingMode(kMovieScalingModeAspectFit);
    // The callback holds the source weakly, so it does not prolong the source's life; once the
    // source is gone it answers an empty picture.
    const std::weak_ptr<AVPlayerPictureSource> source = m_Source;
    m_View.SetPictureSource([source] {
        const auto held = source.lock();
        return held ? held->CurrentPicture() : MoviePicture();
    });
}

void VideoSamplingInit(CMVideoSampling* sampling) { *sampling = CMVideoSampling(); }

// A texture name has meaning only in the context that made it (or one sharing with it), so that
// context is made current for the delete and the caller's is put back. If the switch fails the
// delete is skipped, as the name could mean another texture here. A second call finds texture 0
// and touches no GL.
void VideoSamplingRelease(CMVideoSampling* sampling)
{
    sampling->cvImageBuffer.reset();
    if (sampling->texture != 0)
    {
        const GLuint texture = sampling->texture;
        const intptr_t previous = GetCurrentEAGLContext();
        if (sampling->context == previous || SetCurrentEAGLContext(sampling->context))
        {
            glDeleteTextures(1, &texture);
            if (sampling->context != previous)
                (void)SetCurrentEAGLContext(previous);
        }
        // The device may have had it bound: its state cache is no longer true.
        if (IsGfxDeviceCreated())
            GetGfxDevice().InvalidateState();
    }
    *sampling = CMVideoSampling();
}

// Answers the texture holding the sample's picture; for an unusable sample, the texture as it was,
// possibly 0. Width and height are written only for an accepted picture, so a caller that presets
// them to 0 can tell the two apart. Needs a current GL context.
uint32_t VideoSamplingTakeFrame(CMVideoSampling* sampling, const CMSampleBufferRef& sample, int* width, int* height)
{
    sampling->cvImageBuffer.reset();
    const CVImageBufferRef image = CMSampleBufferGetImageBuffer(sample);
    // The row length and data size checks keep the swizzle's reads inside the buffer.
    if (!image || image->pixelFormatType() != kCVPixelFormatType_32BGRA || image->width() <= 0 || image->height() <= 0 ||
        image->bytesPerRow() < image->width() * 4 || image->dataSize() < size_t(image->bytesPerRow()) * size_t(image->height()))
        return sampling->texture;
    sampling->cvImageBuffer = image;
    if (width != nullptr)
        *width = image->width();
    if (height != nullptr)
        *height = image->height();

    // Static so that the allocation is reused from frame to frame. All players share it without a
    // lock, so calls must not overlap.
    static std::vector<uint8_t> s_VideoSamplingRGBA;
    VideoSamplingSwizzle(*image, s_VideoSamplingRGBA);
    // The binding is read here and restored after the upload, so whoever bound a texture on this
    // unit still finds it there.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = sampling->texture;
    if (texture == 0)
    {
        glGenTextures(1, &texture);
        sampling->context = GetCurrentEAGLContext();
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    // Packed RGBA rows are a multiple of 4 bytes long, so this alignment implies no padding
    // between them.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Storage is made for a new texture or a changed size, such as 640 x 360 to 1280 x 720; frames
    // of the same size overwrite the existing storage.
    if (sampling->texture == 0 || sampling->width != image->width() || sampling->height != image->height())
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->width(), image->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, s_VideoSamplingRGBA.data());
    else
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width(), image->height(), GL_RGBA, GL_UNSIGNED_BYTE, s_VideoSamplingRGBA.data());
    // There are no mipmaps and the size need not be a power of two. In OpenGL ES 2.0 such a
    // texture is complete only with a non-mipmap filter and clamped edges; with the defaults it
    // would sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    sampling->texture = texture;
    sampling->width = image->width();
    sampling->height = image->height();
    return texture;
}

uint32_t VideoSamplingCurrentTexture(const CMVideoSampling* sampling) { return sampling->texture; }

// Shared ownership from the start is required: the callbacks hold weak_from_this(), which would be
// empty for a player not owned by a shared_ptr, and their work would then be dropped.
std::shared_ptr<VideoPlayer> VideoPlayer::Create(VideoPlayerDelegate* delegate) { return std::shared_ptr<VideoPlayer>(new VideoPlayer(delegate)); }

VideoPlayer::~VideoPlayer() { unloadPlayer(); }

bool VideoPlayer::CheckScalingModeAspectFill(CGSize video, CGSize screen)
{
    return ::CheckScalingModeAspectFill(MovieSize{video.width, video.height}, MovieSize{screen.width, screen.height});
}

bool VideoPlayer::AudioRouteChanged() { return g_VideoAudioRouteChanged; }

void VideoPlayer::ResetAudioRouteChanged() { g_VideoAudioRouteChanged = false; }

// Work runs at once when already on the main thread, else it is queued. If the player has gone by
// then, the work is silently dropped.
void VideoPlayer::onMain(const std::weak_ptr<VideoPlayer>& weak, std::function<void(VideoPlayer&)> work)
{
    // The kit's thread never holds the player: its last reference must not go there.
    if (!IsMainThread())
    {
        DispatchToMainQueue([weak, work = std::move(work)] { onMain(weak, work); });
        return;
    }
    // The strong reference lasts until the work returns, so a delegate that lets go of the player
    // inside its callback does not destroy it in the middle of a method.
    if (const std::shared_ptr<VideoPlayer> player = weak.lock())
        work(*player);
}

// True means only that loading has begun. Success or failure arrives later through the delegate,
// from prepareAsset and the observers.
bool VideoPlayer::loadVideo(const NSURL& url)
{
    const std::shared_ptr<AVURLAsset> asset = AVURLAsset::URLAssetWithURL(url);
    if (!asset)
        return false;
    const std::vector<std::string> keys{"tracks", "playable"};
    const std::weak_ptr<VideoPlayer> weak = weak_from_this();
    asset->loadValuesAsynchronouslyForKeys(keys, [weak, asset, keys] {
        onMain(weak, [asset, keys](VideoPlayer& p) { p.prepareAsset(asset, keys); });
    });
    return true;
}

// The observers come off before the reference is released, because the AVPlayer may still hold the
// item and keep it alive.
void VideoPlayer::dropItem()
{
    if (!m_PlayerItem)
        return;
    m_PlayerItem->removeStatusObserver(m_ItemStatusToken);
    m_PlayerItem->removeNotificationObserver(m_ItemEndToken);
    m_ItemStatusToken = m_ItemEndToken = 0;
    m_PlayerItem.reset();
}

void VideoPlayer::prepareAsset(const AVAssetRef& asset, const std::vector<std::string>& keys)
{
    // The first failed key is reported and ends the preparation. Nothing has been replaced at this
    // point, so a failed load leaves an earlier item in place.
    for (const std::string& key : keys)
    {
        NSErrorRef error;
        if (asset->statusOfValueForKey(key, &error) == AVKeyValueStatusFailed)
        {
            reportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->isPlayable())
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    dropItem();
    m_PlayerItem = AVPlayerItem::playerItemWithAsset(asset);
    const std::weak_ptr<VideoPlayer> weak = weak_from_this();
    m_ItemStatusToken = m_PlayerItem->addStatusObserver(
        [weak](AVPlayerItemStatus status) { onMain(weak, [status](VideoPlayer& p) { p.observeItemStatus(status); }); }, true);
    m_ItemEndToken = m_PlayerItem->addNotificationObserver(AVPlayerItemDidPlayToEndTimeNotification, [weak](const std::string&) {
        onMain(weak, [](VideoPlayer& p) { p.playerItemDidReachEnd(); });
    });
    // The player and its two observers are made once and kept for later loads; only the item
    // changes.
    if (!m_Player)
    {
        m_Player = AVPlayer::playerWithPlayerItem(m_PlayerItem);
        m_CurrentItemToken = m_Player->addCurrentItemObserver(
            [weak](const AVPlayerItemRef& item) { onMain(weak, [item](VideoPlayer& p) { p.observeCurrentItem(item); }); }, true);
        m_Player->setAllowsExternalPlayback(false);
        // The shell's route notification stands for the audio session's.
        m_RouteToken = ShellNotificationCenter::Default().AddObserver(kAVAudioSessionRouteChangeNotification, [weak](const ShellNotification&) {
            if (const std::shared_ptr<VideoPlayer> player = weak.lock())
                player->audioRouteChanged();
        });
    }
    // A player just made from this item already has it as current and is only rewound; a kept
    // player gets the new item swapped in.
    if (m_Player->currentItem() == m_PlayerItem)
        m_Player->seekToTime(kCMTimeZero);
    else
        m_Player->replaceCurrentItemWithPlayerItem(m_PlayerItem);
}

// Readiness needs two signals, a current item and an item status of ready to play, which may come
// in either order. Each handler sets its own flag and checks the other's, so whichever comes
// second sets m_PlayerReady and tells the delegate.
void VideoPlayer::observeCurrentItem(const AVPlayerItemRef& item)
{
    if (!item)
        return;
    m_ItemReady = true;
    if (m_AssetReady)
    {
        m_PlayerReady = true;
        if (m_Delegate != nullptr)
            m_Delegate->onPlayerReady();
    }
}

void VideoPlayer::observeItemStatus(AVPlayerItemStatus status)
{
    if (status == AVPlayerItemStatusReadyToPlay)
    {
        if (m_PlayerItem)
        {
            // Size and duration are stored before the delegate is told, so it can read them in
            // onPlayerReady. Without a video track the size keeps its value.
            const std::vector<AVAssetTrackRef> video = m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeVideo);
            if (!video.empty())
                m_VideoSize = video.front()->naturalSize();
            m_Duration = m_PlayerItem->duration();
        }
        m_AssetReady = true;
        if (m_ItemReady)
        {
            m_PlayerReady = true;
            if (m_Delegate != nullptr)
                m_Delegate->onPlayerReady();
        }
    }
    else if (status == AVPlayerItemStatusFailed)
        reportError(m_PlayerItem ? m_PlayerItem->error() : NSErrorRef(), "prepareAsset");
}

// The block runs only on a ready player and can still refuse the start by answering false; an
// empty block counts as consent.
bool VideoPlayer::playWithPrepareBlock(const std::function<bool()>& block)
{
    if (!m_PlayerReady || (block && !block()))
        return false;
    m_CurFrameTimestamp = m_LastFrameTimestamp = kCMTimeZero;
    m_Player->play();
    return true;
}

// A null view is accepted: playback then starts without attaching a picture.
bool VideoPlayer::playToView(VideoPlayerView* view)
{
    return playWithPrepareBlock([this, view] {
        if (view != nullptr)
            view->setPlayer(m_Player);
        return true;
    });
}

bool VideoPlayer::playToTexture()
{
    return playWithPrepareBlock([this] { return prepareReader(); });
}

bool VideoPlayer::playVideoPlayer() { return playWithPrepareBlock(nullptr); }

// An asset reader goes forward through its time range once, so each start to texture builds a new
// one over the whole duration.
bool VideoPlayer::prepareReader()
{
    if (!m_PlayerReady)
        return false;
    cleanupAssetReader();
    const AVAssetRef asset = m_PlayerItem->asset();
    // AVAssetReader works on local files only; a streamed movie can still be played to a view.
    if (!asset->URL().isFileURL())
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    NSErrorRef error;
    m_Reader = AVAssetReader::assetReaderWithAsset(asset, &error);
    if (!m_Reader)
    {
        // One failure, one report: without a reader there is no output to add.
        reportError(error, "prepareReader");
        return false;
    }
    m_Reader->setTimeRange(CMTimeRangeMake(kCMTimeZero, m_Duration));
    const std::vector<AVAssetTrackRef> video = asset->tracksWithMediaType(AVMediaTypeVideo);
    AVOutputSettings settings;
    settings.pixelFormat = kCVPixelFormatType_32BGRA;
    m_VideoOut = video.empty() ? nullptr : AVAssetReaderTrackOutput::assetReaderTrackOutputWithTrack(video.front(), settings);
    // Without copying, the sample's memory may be shared with the decoder, so it must only be
    // read, as the swizzle does.
    if (m_VideoOut)
        m_VideoOut->setAlwaysCopiesSampleData(false);
    // An asset without a video track ends here too, with the same message.
    if (!m_VideoOut || !m_Reader->canAddOutput(m_VideoOut))
    {
        reportErrorWithString("canAddOutput returned false", "prepareReader");
        return false;
    }
    m_Reader->addOutput(m_VideoOut);
    if (!m_Reader->startReading())
    {
        reportError(m_Reader->error(), "prepareReader");
        return false;
    }
    // This deletes the texture of an earlier play, so a name handed out before is no longer valid
    // and must be asked for again.
    cleanupCVTextureCache();
    VideoSamplingInit(&m_VideoSampling);
    return true;
}

// Brings the texture up to the player's clock and answers it, or 0 without a reader or once the
// samples have run out. It may create or fill the texture, so a GL context must be current.
uint32_t VideoPlayer::curFrameTexture()
{
    if (!m_Reader)
        return 0;
    uint32_t result = VideoSamplingCurrentTexture(&m_VideoSampling);
    const CMTime now = m_Player ? m_Player->currentTime() : kCMTimeZero;
    // A player the route change paused plays on; the change is then dealt with, so a later pause
    // of the player's own stays.
    if (g_VideoAudioRouteChanged && m_Player && m_Player->rate() == 0.0f)
    {
        m_Player->setRate(1.0f);
        g_VideoAudioRouteChanged = false;
    }
    // With the clock unmoved, as when paused or asked twice in one frame, the same texture is
    // answered without reading on.
    if (now == m_CurTime || m_Reader->status() != AVAssetReaderStatusReading)
        return result;
    m_CurTime = now;
    // Reads up to the first sample later than the clock; the ones passed over are never uploaded.
    // With samples at 0, 0.04, 0.08 and 0.12 s and the clock at 0.10, it stops at 0.12. A call at
    // 0.11 then reads nothing, and the equal timestamps below skip the upload.
    while (m_Reader->status() == AVAssetReaderStatusReading && m_CurFrameTimestamp <= m_CurTime)
    {
        m_CMSampleBuffer = m_VideoOut->copyNextSampleBuffer();
        // No sample means the reader has ended or failed. The texture is released, so later calls
        // answer 0 as well.
        if (!m_CMSampleBuffer)
        {
            cleanupCVTextureCache();
            return 0;
        }
        m_CurFrameTimestamp = CMSampleBufferGetPresentationTimeStamp(m_CMSampleBuffer);
    }
    if (m_LastFrameTimestamp < m_CurFrameTimestamp)
    {
        m_LastFrameTimestamp = m_CurFrameTimestamp;
        int width = 0, height = 0;
        result = VideoSamplingTakeFrame(&m_VideoSampling, m_CMSampleBuffer, &width, &height);
        // The decoded picture's size replaces the track's natural size; a rejected sample leaves
        // both at 0 and changes nothing.
        if (width > 0 && height > 0)
            m_VideoSize = CGSize{double(width), double(height)};
    }
    return result;
}

bool VideoPlayer::isPlaying() const { return m_PlayerReady && m_Player && m_Player->rate() != 0.0f; }

void VideoPlayer::pause()
{
    if (isPlaying())
        m_Player->pause();
}

void VideoPlayer::resume()
{
    if (m_PlayerReady && m_Player && m_Player->rate() == 0.0f)
        m_Player->play();
}

void VideoPlayer::rewind() { seekToTimestamp(kCMTimeZero); }

// The fraction is cut off: 7.9 seeks to second 7.
void VideoPlayer::seekTo(float seconds) { seekToTimestamp(CMTimeMakeWithSeconds(double(int64_t(seconds)), 1)); }

void VideoPlayer::seekToTimestamp(CMTime time)
{
    if (m_Player)
        m_Player->seekToTime(time);
    m_CurFrameTimestamp = m_LastFrameTimestamp = time;
}

// Gives each audio track its own parameters, at this volume from time zero, in a new mix set on
// the item. Before the player is ready it answers false and the volume is not remembered.
bool VideoPlayer::setAudioVolume(float volume)
{
    if (m_PlayerReady)
    {
        auto mix = std::make_shared<AVAudioMix>();
        for (const AVAssetTrackRef& track : m_PlayerItem->asset()->tracksWithMediaType(AVMediaTypeAudio))
        {
            AVAudioMixInputParameters parameters;
            parameters.setVolume(volume, kCMTimeZero);
            parameters.setTrackID(track->trackID());
            mix->inputParameters.push_back(parameters);
        }
        m_PlayerItem->setAudioMix(mix);
    }
    return m_PlayerReady;
}

// An indefinite duration, as a live stream has, or an invalid one is not numeric and gives 0.
float VideoPlayer::durationSeconds() const { return CMTimeIsNumeric(m_Duration) ? float(CMTimeGetSeconds(m_Duration)) : 0.0f; }

void VideoPlayer::playerItemDidReachEnd()
{
    if (m_Delegate != nullptr)
        m_Delegate->onPlayerDidFinishPlayingVideo();
}

void VideoPlayer::audioRouteChanged() { g_VideoAudioRouteChanged = true; }

void VideoPlayer::reportError(const NSErrorRef& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error ? error->localizedDescription.c_str() : "");
    std::printf("%s\n", error ? error->localizedFailureReason.c_str() : "");
    if (m_Delegate != nullptr)
        m_Delegate->onPlayerError(error);
}

// The text goes to the console only; the delegate receives a null error and must cope with it.
void VideoPlayer::reportErrorWithString(const char* text, const char* category)
{
    std::printf("[%s]Error: %s\n", category, text);
    if (m_Delegate != nullptr)
        m_Delegate->onPlayerError(nullptr);
}

void VideoPlayer::cleanupCVTextureCache()
{
    m_CMSampleBuffer.reset();
    VideoSamplingRelease(&m_VideoSampling);
}

// With m_Reader empty, curFrameTexture answers 0 until prepareReader succeeds in making another.
void VideoPlayer::cleanupAssetReader()
{
    if (m_Reader)
        m_Reader->cancelReading();
    m_Reader.reset();
    m_VideoOut.reset();
}

// The observers are removed while the player and its item are still held, since the tokens are of
// use only on those objects.
void VideoPlayer::cleanupPlayer()
{
    if (m_Player)
    {
        ShellNotificationCenter::Default().RemoveObserver(m_RouteToken);
        m_RouteToken = 0;
        if (const AVPlayerItemRef current = m_Player->currentItem(); current && current == m_PlayerItem)
        {
            current->removeStatusObserver(m_ItemStatusToken);
            m_ItemStatusToken = 0;
        }
        m_Player->removeCurrentItemObserver(m_CurrentItemToken);
        m_CurrentItemToken = 0;
        m_Player->pause();
        m_Player.reset();
    }
    // Outside the block above, so an item is released even if no player exists.
    dropItem();
}

// Also the destructor's work. By then the weak references have expired, so callbacks still queued
// find no player. Clearing the flags makes every play call fail until another load has become
// ready.
void VideoPlayer::unloadPlayer()
{
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    m_VideoSize = CGSize();
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = kCMTimeZero;
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}
