#pragma once
// Audio processing taps: a tap on an item's audio track receives the track's decoded audio on the
// kit's audio thread, one block at a time, as one buffer of 32-bit floats per channel. The tap's
// process callback fetches the source audio, may change it, and answers how many frames the player
// plays from the buffers (0: silence for this track). Taps run before the player's volume.
#include <cstdint>
#include <memory>

#include "Platform/MediaKit/AVAsset.h"
#include "Platform/MediaKit/MediaKitTypes.h"

struct AudioBuffer
{
    uint32_t mNumberChannels = 1;
    uint32_t mDataByteSize = 0;
    void* mData = nullptr;
};

struct AudioBufferList
{
    uint32_t mNumberBuffers = 0;
    AudioBuffer* mBuffers = nullptr;
};

struct MTAudioProcessingTap;
using MTAudioProcessingTapRef = std::shared_ptr<MTAudioProcessingTap>;
using MTAudioProcessingTapFlags = uint32_t;
using CMItemCount = int64_t;

inline constexpr uint32_t kMTAudioProcessingTapCallbacksVersion_0 = 0;
inline constexpr uint32_t kMTAudioProcessingTapCreationFlag_PreEffects = 1u << 0;
inline constexpr uint32_t kMTAudioProcessingTapCreationFlag_PostEffects = 1u << 1;
inline constexpr uint32_t kMTAudioProcessingTapFlag_StartOfStream = 1u << 8;
inline constexpr uint32_t kMTAudioProcessingTapFlag_EndOfStream = 1u << 9;

using MTAudioProcessingTapInitCallback = void (*)(MTAudioProcessingTap* tap, void* clientInfo, void** tapStorageOut);
using MTAudioProcessingTapFinalizeCallback = void (*)(MTAudioProcessingTap* tap);
using MTAudioProcessingTapPrepareCallback = void (*)(MTAudioProcessingTap* tap, CMItemCount maxFrames,
                                                     const AudioStreamBasicDescription* processingFormat);
using MTAudioProcessingTapUnprepareCallback = void (*)(MTAudioProcessingTap* tap);
using MTAudioProcessingTapProcessCallback = void (*)(MTAudioProcessingTap* tap, CMItemCount numberFrames, MTAudioProcessingTapFlags flags,
                                                     AudioBufferList* bufferListInOut, CMItemCount* numberFramesOut,
                                                     MTAudioProcessingTapFlags* flagsOut);

struct MTAudioProcessingTapCallbacks
{
    int version = kMTAudioProcessingTapCallbacksVersion_0;
    void* clientInfo = nullptr;
    MTAudioProcessingTapInitCallback init = nullptr;
    MTAudioProcessingTapFinalizeCallback finalize = nullptr;
    MTAudioProcessingTapPrepareCallback prepare = nullptr;
    MTAudioProcessingTapUnprepareCallback unprepare = nullptr;
    MTAudioProcessingTapProcessCallback process = nullptr;
};

// 0 on success; the init callback runs before it returns. The finalize callback runs when the last
// reference goes.
int32_t MTAudioProcessingTapCreate(const MTAudioProcessingTapCallbacks* callbacks, uint32_t flags, MTAudioProcessingTapRef* tapOut);
void* MTAudioProcessingTapGetStorage(MTAudioProcessingTap* tap);
// Inside the process callback only: fills the buffers with the next frames of the source (as many as
// asked, fewer at the end), their time range (start and duration in the item's source time) and
// count. 0 on success.
int32_t MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTap* tap, CMItemCount numberFrames, AudioBufferList* bufferListInOut,
                                           MTAudioProcessingTapFlags* flagsOut, CMTimeRange* timeRangeOut, CMItemCount* numberFramesOut);

// The taps' processing format: interleaving is the tap's business; the kit hands out one float
// buffer per channel at the track's sample rate.
inline constexpr uint32_t kAudioFormatFlagIsFloat = 1u << 0;
inline constexpr uint32_t kAudioFormatFlagIsNonInterleaved = 1u << 5;
