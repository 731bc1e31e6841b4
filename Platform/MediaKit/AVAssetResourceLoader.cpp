// Data objects, loading requests and resource loaders, and the table that finds an asset URL's
// loader when the kit opens that URL.
#include "Platform/MediaKit/AVAssetResourceLoader.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "Platform/MediaKit/AVAsset.h"

namespace
{
    // Guards the scheme list. Names are stored lowered, and lookups lower theirs too, which is
    // what makes the comparison ignore case.
    std::mutex g_MKSchemeLock;
    std::vector<std::string> g_MKResourceSchemes;

    std::string MKLoweredScheme(std::string scheme)
    {
        // Changes ASCII letters only and so does not depend on the locale; other bytes pass
        // unchanged.
        for (char& c : scheme)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return scheme;
    }
}

void MKRegisterResourceLoaderScheme(const std::string& scheme)
{
    const std::string lowered = MKLoweredScheme(scheme);
    // Checked after lowering, so "HTTP" is refused as well. The kit reads these schemes itself,
    // and registering one has no effect.
    if (lowered.empty() || lowered == "file" || lowered == "http" || lowered == "https")
        return;
    std::lock_guard<std::mutex> guard(g_MKSchemeLock);
    if (std::find(g_MKResourceSchemes.begin(), g_MKResourceSchemes.end(), lowered) == g_MKResourceSchemes.end())
        g_MKResourceSchemes.push_back(lowered);
}

bool MKIsResourceLoaderScheme(const std::string& scheme)
{
    const std::string lowered = MKLoweredScheme(scheme);
    std::lock_guard<std::mutex> guard(g_MKSchemeLock);
    return std::find(g_MKResourceSchemes.begin(), g_MKResourceSchemes.end(), lowered) != g_MKResourceSchemes.end();
}

NSData::NSData(void* bytes, uint64_t length, Deallocator deallocator) : m_Bytes(bytes), m_Length(length), m_Deallocator(std::move(deallocator)) {}

// Copying is deleted, so the deallocator runs once for each block. An empty deallocator leaves the
// bytes to whoever made them.
NSData::~NSData()
{
    if (m_Deallocator)
        m_Deallocator(m_Bytes, m_Length);
}

std::shared_ptr<NSData> NSData::dataWithBytesNoCopy(void* bytes, uint64_t length, Deallocator deallocator)
{
    return std::shared_ptr<NSData>(new NSData(bytes, length, std::move(deallocator)));
}

std::shared_ptr<NSData> NSData::dataWithBytes(const void* bytes, uint64_t length)
{
    // Zero bytes skip malloc, whose result for a zero size may be null and would look like a
    // failed allocation below. Freeing the null pointer later does nothing.
    void* copy = length == 0 ? nullptr : std::malloc(length);
    // Out of memory gives a null object, not one with a length and no bytes.
    if (length != 0 && copy == nullptr)
        return nullptr;
    if (length != 0)
        std::memcpy(copy, bytes, length);
    return std::shared_ptr<NSData>(new NSData(copy, length, [](void* memory, uint64_t) { std::free(memory); }));
}

int64_t AVAssetResourceLoadingDataRequest::currentOffset() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Current;
}

void AVAssetResourceLoadingDataRequest::respondWithData(const NSDataRef& data)
{
    if (!data)
        return;
    std::lock_guard<std::mutex> guard(m_Lock);
    // Advances by the piece's length: a request at offset 100 answered with 50 and then 30 bytes
    // stands at 180. Taking the pieces does not move it back.
    m_Current += int64_t(data->length());
    m_Pieces.push_back(data);
}

std::vector<NSDataRef> AVAssetResourceLoadingDataRequest::takeData()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    std::vector<NSDataRef> pieces;
    // The swap empties the list under the lock, so each piece is handed out once, and pieces
    // arriving later go to the next call.
    pieces.swap(m_Pieces);
    return pieces;
}

AVAssetResourceLoadingRequest::AVAssetResourceLoadingRequest(NSURL url, bool wantsContentInformation, int64_t offset, int64_t length,
                                                             bool wantsData)
    : m_URL(std::move(url))
{
    // Both parts are made here and not replaced later, which is why their accessors take no lock.
    if (wantsContentInformation)
        m_ContentInformation = std::make_unique<AVAssetResourceLoadingContentInformationRequest>();
    if (wantsData)
        m_Data = std::make_unique<AVAssetResourceLoadingDataRequest>(offset, length);
}

void AVAssetResourceLoadingRequest::finishLoading()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Set under the lock that waitUntilFinished holds while it tests the flag; otherwise the
    // wake-up could fall between its test and its sleep and be missed.
    m_Finished = true;
    m_Changed.notify_all();
}

void AVAssetResourceLoadingRequest::finishLoadingWithError(NSErrorRef error)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Finished = true;
    // A null error is replaced, because load tells failure from success only by whether error() is
    // null.
    m_Error = error ? std::move(error) : MKMakeError(AVErrorUnknown, "Cannot Read", m_URL.absoluteString() + ": loading failed");
    m_Changed.notify_all();
}

bool AVAssetResourceLoadingRequest::isFinished() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Finished;
}

void AVAssetResourceLoadingRequest::cancel()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Cancelled = true;
    m_Changed.notify_all();
}

bool AVAssetResourceLoadingRequest::waitUntilFinished(double seconds)
{
    std::unique_lock<std::mutex> lock(m_Lock);
    // The predicate absorbs spurious wake-ups. A cancelled request ends the wait too, but the
    // result is true only if it was also finished.
    m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_Finished || m_Cancelled.load(); });
    return m_Finished;
}

NSErrorRef AVAssetResourceLoadingRequest::error() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Error;
}

void AVAssetResourceLoader::setDelegate(std::shared_ptr<AVAssetResourceLoaderDelegate> delegate, MKDispatchQueue queue)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Kept as a weak pointer, so the loader does not extend the delegate's life.
    m_Delegate = delegate;
    m_Queue = queue;
}

std::shared_ptr<AVAssetResourceLoaderDelegate> AVAssetResourceLoader::delegate() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Delegate.lock();
}

MKDispatchQueue AVAssetResourceLoader::delegateQueue() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Queue;
}

// Blocks the calling thread in two steps: first until the delegate has said whether it takes the
// request, then until the request is finished. Each step has its own limit of 10 s, so a slow
// delegate can hold the caller for nearly 20 s.
bool AVAssetResourceLoader::load(const AVAssetResourceLoadingRequestRef& request)
{
    std::shared_ptr<AVAssetResourceLoaderDelegate> target = delegate();
    if (!target || !request)
        return false;
    struct Answer
    {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        bool taken = false;
    };
    // Shared with the queued block, which may still run after this call has given up and returned.
    auto answer = std::make_shared<Answer>();
    std::shared_ptr<AVAssetResourceLoader> self = shared_from_this();
    MKDispatchAsync(delegateQueue(), [self, target, request, answer] {
        // Called before the lock is taken, so the delegate runs without it. It may finish the
        // request inside this call, and the second wait then returns at once.
        const bool taken = target->resourceLoaderShouldWaitForLoadingOfRequestedResource(self.get(), request);
        std::lock_guard<std::mutex> guard(answer->lock);
        answer->answered = true;
        answer->taken = taken;
        answer->done.notify_all();
    });
    constexpr double kReadLimitSeconds = 10.0;
    {
        std::unique_lock<std::mutex> lock(answer->lock);
        if (!answer->done.wait_for(lock, std::chrono::duration<double>(kReadLimitSeconds), [&answer] { return answer->answered; }))
            return false;
        if (!answer->taken)
            return false;
    }
    if (!request->waitUntilFinished(kReadLimitSeconds))
    {
        // Marked cancelled before the delegate is told, so the delegate already sees isCancelled()
        // as true in its callback.
        request->cancel();
        MKDispatchAsync(delegateQueue(), [self, target, request] { target->resourceLoaderDidCancelLoadingRequest(self.get(), request); });
        return false;
    }
    return request->error() == nullptr;
}
