// Playback of items: the player's clock, seeks, audio and pixel outputs.
#include "Platform/MediaKit/AVPlayer.h"

struct AVPlayerItem::Impl {};
struct AVPlayer::Impl {};
struct AVPlayerItemVideoOutput::Impl {};

AVPlayerItemTrack::AVPlayerItemTrack(AVAssetTrackRef track, std::weak_ptr<AVPlayerItem> item) : m_AssetTrack(std::move(track)), m_Item(std::move(item)) {}
bool AVPlayerItemTrack::isEnabled() const { return true; }
void AVPlayerItemTrack::setEnabled(bool) {}

AVPlayerItem::AVPlayerItem(AVAssetRef asset) : m_Asset(std::move(asset)), m_Impl(std::make_unique<Impl>()) {}
AVPlayerItem::~AVPlayerItem() = default;
std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithAsset(const AVAssetRef& asset)
{
    if (!asset)
        return nullptr;
    return std::shared_ptr<AVPlayerItem>(new AVPlayerItem(asset));
}
std::shared_ptr<AVPlayerItem> AVPlayerItem::playerItemWithURL(const NSURL& url) { return playerItemWithAsset(AVURLAsset::URLAssetWithURL(url)); }
AVPlayerItemStatus AVPlayerItem::status() const { return AVPlayerItemStatusUnknown; }
NSErrorRef AVPlayerItem::error() const { return nullptr; }
CMTime AVPlayerItem::duration() const { return kCMTimeInvalid; }
CMTime AVPlayerItem::currentTime() const { return kCMTimeZero; }
CGSize AVPlayerItem::presentationSize() const { return CGSize{}; }
std::vector<AVPlayerItemTrackRef> AVPlayerItem::tracks() const { return {}; }
int AVPlayerItem::addStatusObserver(StatusObserver, bool) { return 1; }
void AVPlayerItem::removeStatusObserver(int) {}
int AVPlayerItem::addNotificationObserver(const std::string&, NotificationObserver) { return 1; }
void AVPlayerItem::removeNotificationObserver(int) {}
void AVPlayerItem::stepByCount(int64_t) {}
bool AVPlayerItem::canStepForward() const { return false; }
bool AVPlayerItem::canStepBackward() const { return false; }
void AVPlayerItem::setAudioMix(AVAudioMixRef) {}
AVAudioMixRef AVPlayerItem::audioMix() const { return nullptr; }
void AVPlayerItem::addOutput(const std::shared_ptr<AVPlayerItemVideoOutput>&) {}
void AVPlayerItem::removeOutput(const std::shared_ptr<AVPlayerItemVideoOutput>&) {}

AVPlayer::AVPlayer() : m_Impl(std::make_unique<Impl>()) {}
AVPlayer::~AVPlayer() = default;
std::shared_ptr<AVPlayer> AVPlayer::playerWithPlayerItem(const AVPlayerItemRef&) { return std::shared_ptr<AVPlayer>(new AVPlayer()); }
std::shared_ptr<AVPlayer> AVPlayer::playerWithURL(const NSURL& url) { return playerWithPlayerItem(AVPlayerItem::playerItemWithURL(url)); }
AVPlayerStatus AVPlayer::status() const { return AVPlayerStatusUnknown; }
AVPlayerItemRef AVPlayer::currentItem() const { return nullptr; }
void AVPlayer::replaceCurrentItemWithPlayerItem(const AVPlayerItemRef&) {}
int AVPlayer::addCurrentItemObserver(CurrentItemObserver, bool) { return 1; }
void AVPlayer::removeCurrentItemObserver(int) {}
float AVPlayer::rate() const { return 0; }
void AVPlayer::setRate(float) {}
CMTime AVPlayer::currentTime() const { return kCMTimeZero; }
void AVPlayer::seekToTime(CMTime time) { seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, nullptr); }
void AVPlayer::seekToTime(CMTime time, SeekCompletion completion) { seekToTime(time, kCMTimePositiveInfinity, kCMTimePositiveInfinity, std::move(completion)); }
void AVPlayer::seekToTime(CMTime, CMTime, CMTime, SeekCompletion) {}
float AVPlayer::volume() const { return 1; }
void AVPlayer::setVolume(float) {}
bool AVPlayer::isMuted() const { return false; }
void AVPlayer::setMuted(bool) {}

AVPlayerItemVideoOutput::AVPlayerItemVideoOutput() : m_Impl(std::make_unique<Impl>()) {}
AVPlayerItemVideoOutput::~AVPlayerItemVideoOutput() = default;
std::shared_ptr<AVPlayerItemVideoOutput> AVPlayerItemVideoOutput::outputWithPixelFormat(FourCharCode pixelFormat)
{
    if (pixelFormat != kCVPixelFormatType_32BGRA)
        return nullptr;
    return std::shared_ptr<AVPlayerItemVideoOutput>(new AVPlayerItemVideoOutput());
}
bool AVPlayerItemVideoOutput::hasNewPixelBufferForItemTime(CMTime) { return false; }
CVImageBufferRef AVPlayerItemVideoOutput::copyPixelBufferForItemTime(CMTime, CMTime*) { return nullptr; }
CMTime AVPlayerItemVideoOutput::itemTimeForHostTime(double) const { return kCMTimeInvalid; }

double MKHostTimeSeconds() { return 0; }
