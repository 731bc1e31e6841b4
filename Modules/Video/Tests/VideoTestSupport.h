#pragma once
// What the video tests share: a scripted media-kit session whose script the test keeps, a main
// queue the test runs itself, and a log capture.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Modules/Video/AVFoundationMediaLoader.h"
#include "Modules/Video/VideoMediaKit.h"
#include "Runtime/Logging/LogAssert.h"

// What the scripted session answers, and what the loader did to it.
struct VideoScript
{
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<NSURL> assetURLs;
    std::vector<std::vector<std::string>> loadedKeys;
    // The next this many loads of "tracks" fail.
    int failTracksLoads = 0;
    std::map<std::string, AVKeyValueStatus> keyStatus;
    bool createAssetFails = false;
    bool createItemFails = false;
    bool createPlayerFails = false;
    bool createOutputFails = false;
    // Completions run at once (on the loading thread) unless held for the test to run.
    bool holdLoadCompletions = false;
    std::vector<std::function<void()>> heldLoadCompletions;
    bool playable = true;
    CMTime assetDuration = CMTimeMake(3000, 1000);
    std::vector<VideoMediaTrack> videoTracks;
    std::vector<VideoMediaTrack> audioTracks;
    NSErrorRef itemError;
    std::function<void(AVPlayerItemStatus)> statusObserver;
    std::function<void(bool)> currentItemObserver;
    std::function<void()> reachedEnd;
    std::function<void()> stalled;
    std::shared_ptr<AVAssetResourceLoaderDelegate> delegate;
    std::vector<CMTime> scaledTo;
    std::vector<std::string> pitchAlgorithms;
    std::vector<bool> itemTrackEnabled;
    std::vector<std::vector<VideoMediaMixInput>> mixes;
    struct Seek
    {
        CMTime time, before, after;
        std::function<void(bool)> completion;
    };
    std::vector<Seek> seeks;
    float rate = 0;
    AVPlayerActionAtItemEnd actionAtEnd = AVPlayerActionAtItemEndPause;
    CMTime itemTime = kCMTimeZero;
    bool hasAsset = false, hasComposition = false, hasItem = false, hasPlayer = false, hasOutput = false, outputAdded = false;
    std::map<std::string, int> released;

    // The kit's answers the loader sees as a ready item (on the calling thread).
    void SetItemStatus(AVPlayerItemStatus status);
    size_t Count(const std::string& call);
};

// A clip's first video track as the kit describes one.
VideoMediaTrack VideoTestTrack(int width, int height, FourCharCode subtype = kCMVideoCodecType_H264, int depth = 24, float dataRate = 800000,
                               float frameRate = 30);

// A session over the script.
std::unique_ptr<VideoMediaSession> MakeScriptedVideoSession(const std::shared_ptr<VideoScript>& script);

// The main thread's queue as the test runs it: Dispatch from any thread, Run on the test's thread.
class VideoTestMainQueue : public VideoMainQueue
{
public:
    VideoTestMainQueue() : m_Main(std::this_thread::get_id()) {}
    void Dispatch(std::function<void()> work) override;
    bool IsMainThread() const override { return std::this_thread::get_id() == m_Main; }
    int Run();
    size_t Pending();

private:
    std::thread::id m_Main;
    std::mutex m_Lock;
    std::vector<std::function<void()>> m_Work;
};

class VideoLogCapture
{
public:
    VideoLogCapture();
    ~VideoLogCapture();
    VideoLogCapture(const VideoLogCapture&) = delete;
    VideoLogCapture& operator=(const VideoLogCapture&) = delete;
    size_t Count(const std::string& text);
    std::string Text();

private:
    static void OnLogEntry(const void* self, const LogEntry& entry, LogType type, bool);
    std::mutex m_Mutex;
    std::string m_Text;
};

// The errors a loader reported, in order.
struct VideoErrorSink
{
    std::vector<std::string> errors;
    int ready = 0;
    int reachedEnd = 0;
    static void OnError(void* target, const core::string& message) { static_cast<VideoErrorSink*>(target)->errors.emplace_back(message.c_str()); }
    static void OnReady(void* target) { ++static_cast<VideoErrorSink*>(target)->ready; }
    static void OnReachedEnd(void* target) { ++static_cast<VideoErrorSink*>(target)->reachedEnd; }
    void Attach(AVFoundationMediaLoader& loader)
    {
        loader.SetErrorCallback(&OnError, this);
        loader.SetReadyCallback(&OnReady, this);
        loader.SetReachedEndCallback(&OnReachedEnd, this);
    }
};
