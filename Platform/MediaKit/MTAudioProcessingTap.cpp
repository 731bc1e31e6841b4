// Audio processing taps: the callbacks and storage of a tap, and the source audio handed to its
// process callback by the kit's audio thread.
#include "Platform/MediaKit/MTAudioProcessingTap.h"

#include <algorithm>
#include <cstring>

#include "Platform/MediaKit/MediaKitInternal.h"

// Creates a tap from the caller's callbacks and serves its process callback with the current
// source block. The audio thread points the tap's source at a block just for the length of that
// callback, and the fetch function copies from there. The finalize callback runs here, while the
// tap's storage pointer can still be read.
MTAudioProcessingTap::~MTAudioProcessingTap()
{
    if (callbacks.finalize)
        callbacks.finalize(this);
}

int32_t MTAudioProcessingTapCreate(const MTAudioProcessingTapCallbacks* callbacks, uint32_t flags, MTAudioProcessingTapRef* tapOut)
{
    if (callbacks == nullptr || tapOut == nullptr || callbacks->version != int(kMTAudioProcessingTapCallbacksVersion_0) || callbacks->process == nullptr)
        return -50;  // a parameter error
    auto tap = std::make_shared<MTAudioProcessingTap>();
    tap->callbacks = *callbacks;
    tap->flags = flags;
    // Runs before the caller's reference is set, so init must use the tap pointer it is handed.
    if (callbacks->init)
        callbacks->init(tap.get(), callbacks->clientInfo, &tap->storage);
    *tapOut = std::move(tap);
    return 0;
}

void* MTAudioProcessingTapGetStorage(MTAudioProcessingTap* tap) { return tap ? tap->storage : nullptr; }

int32_t MTAudioProcessingTapGetSourceAudio(MTAudioProcessingTap* tap, CMItemCount numberFrames, AudioBufferList* bufferListInOut,
                                           MTAudioProcessingTapFlags* flagsOut, CMTimeRange* timeRangeOut, CMItemCount* numberFramesOut)
{
    if (tap == nullptr || bufferListInOut == nullptr || tap->source == nullptr)
        return -50;
    const MKTapSource& source = *tap->source;
    const CMItemCount frames = std::min<CMItemCount>(numberFrames, source.frames);
    // A block without channels, such as the empty one marking the start, copies nothing and still
    // succeeds.
    const uint32_t buffers = std::min<uint32_t>(bufferListInOut->mNumberBuffers, uint32_t(source.channels.size()));
    for (uint32_t b = 0; b < buffers; ++b)
    {
        AudioBuffer& buffer = bufferListInOut->mBuffers[b];
        const uint32_t bytes = uint32_t(frames * sizeof(float));
        if (buffer.mData == nullptr || buffer.mDataByteSize < bytes)
            return -50;
        std::memcpy(buffer.mData, source.channels[b], bytes);
        // Shrinks the size to what was written: 1024 frames leave 4096 bytes.
        buffer.mDataByteSize = bytes;
    }
    if (flagsOut)
        *flagsOut = source.flags;
    if (timeRangeOut)
        *timeRangeOut = source.timeRange;
    if (numberFramesOut)
        *numberFramesOut = frames;
    return 0;
}
