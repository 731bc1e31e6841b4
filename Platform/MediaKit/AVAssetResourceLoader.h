#pragma once
// Resource loading for URL schemes the kit does not read itself. An asset whose URL has such a
// scheme reads its bytes through its resource loader: every read asks the loader's delegate, on
// the delegate's queue, with a loading request for a byte range (the first request also asks for
// the content's length and type). The delegate answers with data pieces and finishes the request,
// at once or later; a request it refuses (false), or finishes with an error, fails the read.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/MediaKit/MKDispatch.h"
#include "Platform/MediaKit/MediaKitTypes.h"

// Bytes held without copying: the storage belongs to the data object, and its deallocator runs when
// the last reference goes, on whatever thread lets it go.
class NSData
{
public:
    using Deallocator = std::function<void(void* bytes, uint64_t length)>;
    static std::shared_ptr<NSData> dataWithBytesNoCopy(void* bytes, uint64_t length, Deallocator deallocator);
    static std::shared_ptr<NSData> dataWithBytes(const void* bytes, uint64_t length);
    ~NSData();
    NSData(const NSData&) = delete;
    NSData& operator=(const NSData&) = delete;

    const void* bytes() const { return m_Bytes; }
    uint64_t length() const { return m_Length; }

private:
    NSData(void* bytes, uint64_t length, Deallocator deallocator);
    void* m_Bytes;
    uint64_t m_Length;
    Deallocator m_Deallocator;
};
using NSDataRef = std::shared_ptr<NSData>;

class AVAssetResourceLoadingContentInformationRequest
{
public:
    std::string contentType;  // a type identifier ("public.mpeg-4"); "" when not given
    int64_t contentLength = 0;
    bool byteRangeAccessSupported = false;
};

class AVAssetResourceLoadingDataRequest
{
public:
    AVAssetResourceLoadingDataRequest(int64_t offset, int64_t length) : m_Offset(offset), m_Length(length), m_Current(offset) {}
    int64_t requestedOffset() const { return m_Offset; }
    int64_t requestedLength() const { return m_Length; }
    int64_t currentOffset() const;
    // Appends the bytes after those given so far; the data is kept (not copied) until the reader
    // took them.
    void respondWithData(const NSDataRef& data);
    // The pieces given so far, in order.
    std::vector<NSDataRef> takeData();

private:
    const int64_t m_Offset;
    const int64_t m_Length;
    mutable std::mutex m_Lock;
    int64_t m_Current;
    std::vector<NSDataRef> m_Pieces;
};

class AVAssetResourceLoadingRequest
{
public:
    AVAssetResourceLoadingRequest(NSURL url, bool wantsContentInformation, int64_t offset, int64_t length, bool wantsData);

    const NSURL& URL() const { return m_URL; }
    // Null when the request asks nothing of the kind.
    AVAssetResourceLoadingContentInformationRequest* contentInformationRequest() { return m_ContentInformation.get(); }
    AVAssetResourceLoadingDataRequest* dataRequest() { return m_Data.get(); }

    void finishLoading();
    void finishLoadingWithError(NSErrorRef error);
    bool isFinished() const;
    bool isCancelled() const { return m_Cancelled.load(); }
    void cancel();
    // Waits until the request is finished or cancelled, at most the seconds; whether it finished.
    bool waitUntilFinished(double seconds);
    NSErrorRef error() const;

private:
    NSURL m_URL;
    std::unique_ptr<AVAssetResourceLoadingContentInformationRequest> m_ContentInformation;
    std::unique_ptr<AVAssetResourceLoadingDataRequest> m_Data;
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    bool m_Finished = false;
    NSErrorRef m_Error;
    std::atomic<bool> m_Cancelled{false};
};
using AVAssetResourceLoadingRequestRef = std::shared_ptr<AVAssetResourceLoadingRequest>;

class AVAssetResourceLoader;

class AVAssetResourceLoaderDelegate
{
public:
    virtual ~AVAssetResourceLoaderDelegate() = default;
    // Whether the delegate takes the request (it then finishes it, now or later).
    virtual bool resourceLoaderShouldWaitForLoadingOfRequestedResource(AVAssetResourceLoader* loader,
                                                                      const AVAssetResourceLoadingRequestRef& request) = 0;
    virtual void resourceLoaderDidCancelLoadingRequest(AVAssetResourceLoader* loader, const AVAssetResourceLoadingRequestRef& request) = 0;
};

// The schemes whose assets are read through their resource loader (compared without regard to
// case); assets of other schemes than file, http and https are made only for these.
void MKRegisterResourceLoaderScheme(const std::string& scheme);
bool MKIsResourceLoaderScheme(const std::string& scheme);

class AVAssetResourceLoader : public std::enable_shared_from_this<AVAssetResourceLoader>
{
public:
    // The delegate is not owned: whoever sets it clears it (null) before it goes.
    void setDelegate(std::shared_ptr<AVAssetResourceLoaderDelegate> delegate, MKDispatchQueue queue);
    std::shared_ptr<AVAssetResourceLoaderDelegate> delegate() const;
    MKDispatchQueue delegateQueue() const;

    // The kit's reads: asks the delegate on its queue and waits for the request's end (at most the
    // kit's read limit of 10 s). False when there is no delegate, the delegate refused, the request
    // failed or timed out.
    [[nodiscard]] bool load(const AVAssetResourceLoadingRequestRef& request);

private:
    mutable std::mutex m_Lock;
    std::weak_ptr<AVAssetResourceLoaderDelegate> m_Delegate;
    MKDispatchQueue m_Queue = MKDispatchQueue::kGlobalDefault;
};
using AVAssetResourceLoaderRef = std::shared_ptr<AVAssetResourceLoader>;
