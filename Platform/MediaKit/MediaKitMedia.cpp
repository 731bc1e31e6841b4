// Opening media through FFmpeg and decoding pictures of a video stream into BGRA.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/MediaKit/MediaKit.h"
#include "Platform/MediaKit/AVAssetResourceLoader.h"
#include "Platform/MediaKit/MediaKitInternal.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace
{
    // Guards g_MKCertificateFile, which MKSetExtraTrustedCertificateFile writes and MKOpenInput
    // reads, possibly on different threads.
    std::mutex g_MKCertificateLock;
    std::string g_MKCertificateFile;

    // The largest picture the kit decodes, each way: a damaged stream that claims more is refused
    // before anything is allocated for it.
    constexpr int kMKMaxPictureSide = 16384;

    // The demuxers media may open with.
    constexpr const char* kMKContainers = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,mpegts,mp3,aac,wav,ogg,flac,avi";
}

// Takes effect for the http and https inputs opened after the call, since MKOpenInput reads the
// path at each open. An empty path means that no certificate file is named to FFmpeg.
void MKSetExtraTrustedCertificateFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_MKCertificateLock);
    g_MKCertificateFile = path;
}

// av_strerror returns a negative value for a code it has no text for; the bare number then takes
// its place, so the message still tells failures apart.
std::string MKErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof(text)) < 0)
        std::snprintf(text, sizeof(text), "error %d", code);
    return text;
}

// Works by exclusion: every negative code except end of file, damaged data and lack of memory
// counts as a stall. So the EIO that MKResourceReader::Read returns is a stall, as is a read that
// timed out.
bool MKIsStallError(int code) { return code < 0 && code != AVERROR_EOF && code != AVERROR_INVALIDDATA && code != AVERROR(ENOMEM); }

// Cuts out what stands between "://" and the last '@' of the host part. With u:p@h/a@b after the
// scheme, the '@' behind p is the one found and h/a@b remains. Text without "://" or without such
// an '@' comes back unchanged.
std::string MKDisplayURL(const NSURL& url)
{
    if (url.isFileURL())
        return url.path();
    const std::string& text = url.absoluteString();
    const size_t start = text.find("://");
    if (start == std::string::npos)
        return text;
    const size_t hostStart = start + 3;
    const size_t hostEnd = text.find_first_of("/?#", hostStart);
    // The search runs backwards from the end of the host part, so an '@' in the path or query is
    // not mistaken for the end of the password, while a password that itself holds an '@' is
    // removed whole.
    const size_t at = text.rfind('@', hostEnd == std::string::npos ? text.size() : hostEnd);
    if (at == std::string::npos || at < hostStart)
        return text;
    return text.substr(0, hostStart) + text.substr(at + 1);
}

// The result keeps the stream's denominator as its time scale. A missing timestamp or a time base
// that is not positive gives an invalid time, which callers have to expect.
CMTime MKStreamTime(int64_t timestamp, int timeBaseNum, int timeBaseDen)
{
    if (timestamp == AV_NOPTS_VALUE || timeBaseDen <= 0 || timeBaseNum <= 0)
        return kCMTimeInvalid;
    // With a numerator of 1 the timestamp is already a count of time scale units, so it is taken
    // over exactly: 3003 at 1/90000 becomes 3003/90000.
    if (timeBaseNum == 1)
        return CMTimeMake(timestamp, timeBaseDen);
    // Other numerators go through a double: timestamp 2 at 1001/30000 is about 0.0667 s, made into
    // a time of scale 30000.
    return CMTimeMakeWithSeconds(double(timestamp) * timeBaseNum / timeBaseDen, timeBaseDen);
}

namespace
{
    // The bytes of a URL read through its resource loader: each read the cache does not hold asks
    // the loader's delegate for a range from the read position on.
    class MKResourceReader
    {
    public:
        // The least that Read asks for at a time, unless the content ends sooner. FFmpeg reads
        // through a buffer of 65536 bytes, so one full request serves 16 such reads without asking
        // the delegate again.
        static constexpr int64_t kRequestBytes = 1 << 20;

        MKResourceReader(AVAssetResourceLoaderRef loader, NSURL url) : m_Loader(std::move(loader)), m_URL(std::move(url)) {}

        // Asks for the content's length (with the first two bytes); false when the delegate does not answer.
        bool Start(std::string* problem)
        {
            auto request = std::make_shared<AVAssetResourceLoadingRequest>(m_URL, true, 0, 2, true);
            if (!m_Loader->load(request))
            {
                *problem = "the resource loader refused the request";
                return false;
            }
            m_Length = request->contentInformationRequest()->contentLength;
            // The length is needed for the end of file, for seeks from the end and for capping
            // requests, so content of unknown or zero length is refused.
            if (m_Length <= 0)
            {
                *problem = "the resource loader gave no content length";
                return false;
            }
            // These bytes become the first cache. When both arrived, the first Read at 0 returns
            // just two bytes and the next one, at 2, makes a full request.
            Keep(0, request->dataRequest()->takeData());
            return true;
        }

        // May return fewer bytes than asked for: it hands out only what the cache holds from the
        // position on, and FFmpeg calls again for the rest. A failure leaves m_Position alone, so
        // a retry asks for the same place.
        int Read(uint8_t* buffer, int size)
        {
            if (m_Position >= m_Length)
                return AVERROR_EOF;
            // The cache covers m_CacheStart up to, but not including, m_CacheStart plus its size;
            // an empty cache misses at every position.
            if (m_Position < m_CacheStart || m_Position >= m_CacheStart + int64_t(m_Cache.size()))
            {
                // At least kRequestBytes, but not past the end: at position 2500000 of 3000000
                // bytes the request is for 500000.
                const int64_t length = std::min<int64_t>(std::max<int64_t>(size, kRequestBytes), m_Length - m_Position);
                auto request = std::make_shared<AVAssetResourceLoadingRequest>(m_URL, false, m_Position, length, true);
                const bool loaded = m_Loader->load(request);
                // Kept before the result is looked at, so bytes that came in ahead of a failure
                // are still used. Only a request that brought nothing is an error.
                Keep(m_Position, request->dataRequest()->takeData());
                if (!loaded && m_Cache.empty())
                    return AVERROR(EIO);
                if (m_Cache.empty())
                    return AVERROR(EIO);
            }
            const int64_t offset = m_Position - m_CacheStart;
            // The position lies inside the cache here, so at least one cached byte is left, and
            // the count fits an int because it is capped by size.
            const int count = int(std::min<int64_t>(size, int64_t(m_Cache.size()) - offset));
            std::memcpy(buffer, m_Cache.data() + offset, size_t(count));
            m_Position += count;
            return count;
        }

        // Only moves the position; nothing is requested until the next Read. A target past the end
        // is accepted, and Read then reports the end of file.
        int64_t Seek(int64_t offset, int whence)
        {
            // FFmpeg asks for the total size through the seek callback; the position must not move
            // for it.
            if (whence & AVSEEK_SIZE)
                return m_Length;
            int64_t target = offset;
            // AVSEEK_FORCE is a flag added to whence and has to be masked off before the
            // comparison.
            switch (whence & ~AVSEEK_FORCE)
            {
                case SEEK_SET: break;
                case SEEK_CUR: target = m_Position + offset; break;
                case SEEK_END: target = m_Length + offset; break;
                default: return AVERROR(EINVAL);
            }
            if (target < 0)
                return AVERROR(EINVAL);
            m_Position = target;
            return target;
        }

        // FFmpeg calls plain functions; opaque is the reader given to avio_alloc_context.
        static int ReadPacket(void* opaque, uint8_t* buffer, int size) { return static_cast<MKResourceReader*>(opaque)->Read(buffer, size); }
        static int64_t SeekPacket(void* opaque, int64_t offset, int whence) { return static_cast<MKResourceReader*>(opaque)->Seek(offset, whence); }

    private:
        // Replaces the cache instead of adding to it, so it stays one unbroken run of bytes from
        // m_CacheStart. The pieces are joined in the order given.
        void Keep(int64_t start, const std::vector<NSDataRef>& pieces)
        {
            m_Cache.clear();
            m_CacheStart = start;
            for (const NSDataRef& piece : pieces)
            {
                const uint8_t* bytes = static_cast<const uint8_t*>(piece->bytes());
                m_Cache.insert(m_Cache.end(), bytes, bytes + piece->length());
            }
        }

        AVAssetResourceLoaderRef m_Loader;
        NSURL m_URL;
        int64_t m_Length = 0;
        // The content's byte that Read hands out next; after a Seek it may lie beyond m_Length.
        int64_t m_Position = 0;
        int64_t m_CacheStart = 0;
        std::vector<uint8_t> m_Cache;
    };

    constexpr int kMKResourceBufferBytes = 65536;
}

// Closes both kinds of input. FFmpeg closes the I/O context it opened itself but leaves a custom
// one alone, so that one, its buffer and its reader are freed here.
void MKInputCloser::operator()(AVFormatContext* context) const
{
    // Picked up before the close, which frees the context that holds the pointer.
    AVIOContext* custom = context != nullptr && (context->flags & AVFMT_FLAG_CUSTOM_IO) ? context->pb : nullptr;
    avformat_close_input(&context);
    if (custom != nullptr)
    {
        // The reader must outlive avformat_close_input, which may still use the I/O context. The
        // cast holds because MKOpenResourceInput is where custom I/O is set up, with a reader as
        // opaque.
        delete static_cast<MKResourceReader*>(custom->opaque);
        // Freed through the I/O context, because FFmpeg may have replaced the buffer it was given.
        // avio_context_free does not free the buffer.
        av_freep(&custom->buffer);
        avio_context_free(&custom);
    }
}
void MKFrameDeleter::operator()(AVFrame* frame) const { av_frame_free(&frame); }

namespace
{
    // Ownership goes in steps: until the open succeeds each failure frees what was made so far,
    // and from the MKInput on the closer frees it all.
    MKInput MKOpenResourceInput(const NSURL& url, AVAssetResourceLoaderRef loader, NSErrorRef* error)
    {
        auto fail = [&url, error](const std::string& problem) {
            if (error)
                *error = MKMakeError(AVErrorContentIsUnavailable, "Cannot Open", MKDisplayURL(url) + ": " + problem);
            return MKInput();
        };
        auto reader = std::make_unique<MKResourceReader>(std::move(loader), url);
        std::string problem;
        if (!reader->Start(&problem))
            return fail(problem);
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kMKResourceBufferBytes));
        if (buffer == nullptr)
            return fail("out of memory");
        // Read only: the write flag is 0 and there is no write callback. The I/O context keeps the
        // bare reader pointer without owning it.
        AVIOContext* io = avio_alloc_context(buffer, kMKResourceBufferBytes, 0, reader.get(), &MKResourceReader::ReadPacket, nullptr,
                                             &MKResourceReader::SeekPacket);
        if (io == nullptr)
        {
            av_free(buffer);
            return fail("out of memory");
        }
        AVFormatContext* context = avformat_alloc_context();
        if (context == nullptr)
        {
            av_freep(&io->buffer);
            avio_context_free(&io);
            return fail("out of memory");
        }
        context->pb = io;
        // MKInputCloser looks at this flag to know that the I/O context and the reader are its to
        // free.
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
        // The unique_ptr lets go here, so the reader is freed either by the failure branch below
        // or by MKInputCloser, not by both.
        MKResourceReader* owned = reader.release();
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", kMKContainers, 0);
        // No URL is passed: the bytes come through the I/O context set above.
        int result = avformat_open_input(&context, nullptr, nullptr, &options);
        av_dict_free(&options);
        if (result < 0)
        {
            // A failed open frees the context but not the custom reader.
            delete owned;
            av_freep(&io->buffer);
            avio_context_free(&io);
            return fail(MKErrorText(result));
        }
        MKInput input(context);
        result = avformat_find_stream_info(context, nullptr);
        if (result < 0)
        {
            if (error)
                *error = MKMakeError(AVErrorFileFormatNotRecognized, "Cannot Open", MKDisplayURL(url) + ": " + MKErrorText(result));
            return nullptr;
        }
        return input;
    }
}

// Picks the way in by scheme: a local path, an http or https address, or a loader that has a
// delegate. The input comes back with its stream information read, so callers can look at the
// streams at once.
MKInput MKOpenInput(const NSURL& url, NSErrorRef* error, const std::shared_ptr<AVAssetResourceLoader>& loader)
{
    // FFmpeg's own messages stay quiet: every failure reaches the caller as an error naming the URL.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    const std::string scheme = url.scheme();
    std::string location;
    if (scheme == "file")
    {
        const std::string path = url.path();
        if (path.empty())
        {
            if (error)
                *error = MKMakeError(AVErrorContentIsUnavailable, "Cannot Open", url.absoluteString() + ": not a local file");
            return nullptr;
        }
        // The file protocol named outright: a path is never read as another protocol's address.
        location = "file:" + path;
    }
    else if (scheme == "http" || scheme == "https")
        location = url.absoluteString();
    else if (loader && loader->delegate())
        return MKOpenResourceInput(url, loader, error);
    else
    {
        if (error)
            *error = MKMakeError(AVErrorContentIsUnavailable, "Cannot Open", MKDisplayURL(url) + ": unsupported URL scheme");
        return nullptr;
    }

    AVDictionary* options = nullptr;
    // Only these protocols, also for what the media refers to (playlists, redirects).
    av_dict_set(&options, "protocol_whitelist", "file,http,https,tcp,tls", 0);
    // Only self-contained containers: no playlist or script that names further files or URLs.
    av_dict_set(&options, "format_whitelist", kMKContainers, 0);
    if (scheme != "file")
    {
        // Reads that stop for 10 s fail instead of waiting for ever; certificates are checked.
        av_dict_set(&options, "rw_timeout", "10000000", 0);
        av_dict_set(&options, "tls_verify", "1", 0);
        // Held only while the options are filled, not during the open, which can take seconds.
        // av_dict_set copies the path.
        std::lock_guard<std::mutex> lock(g_MKCertificateLock);
        if (!g_MKCertificateFile.empty())
            av_dict_set(&options, "ca_file", g_MKCertificateFile.c_str(), 0);
    }
    // Null lets FFmpeg allocate the context. A failed open frees it again, so the error branch has
    // nothing to close.
    AVFormatContext* context = nullptr;
    int result = avformat_open_input(&context, location.c_str(), nullptr, &options);
    // FFmpeg takes the options it used out of the dictionary and leaves the others, which still
    // have to be freed.
    av_dict_free(&options);
    if (result < 0)
    {
        // Only a missing file is reported as unavailable content; other failed opens share one
        // code, and the message text tells them apart.
        if (error)
            *error = MKMakeError(result == AVERROR(ENOENT) ? AVErrorContentIsUnavailable : AVErrorFileFormatNotRecognized, "Cannot Open",
                                 MKDisplayURL(url) + ": " + MKErrorText(result));
        return nullptr;
    }
    MKInput input(context);
    // Reads some packets where the headers do not say enough, so that values such as the picture
    // size MKVideoDecoder::Open checks are filled in.
    result = avformat_find_stream_info(context, nullptr);
    if (result < 0)
    {
        if (error)
            *error = MKMakeError(AVErrorFileFormatNotRecognized, "Cannot Open", MKDisplayURL(url) + ": " + MKErrorText(result));
        return nullptr;
    }
    return input;
}

// The conversions of one decoder's pictures, and the pixel storage of released pictures, taken
// again by the next pictures of the same size: a picture is several megabytes, which a fresh
// allocation would clear and map page by page.
struct MKPictureStore
{
    // Guards the scalers and the spare list. A scaler cannot serve two threads at once, so
    // conversions of one decoder's pictures run one after another.
    std::mutex lock;
    // One scaler for each layout, so that readers asking for different layouts in turn do not make
    // FFmpeg rebuild it each time. Both stay null until first needed.
    SwsContext* toBGRA = nullptr;
    SwsContext* toRGBA = nullptr;
    // Filled by the deleter of the pictures ToBGRA returns, up to four entries, and emptied by
    // MKFramePicture::Storage.
    std::vector<std::vector<uint8_t>> spare;

    // The scalers are owned as bare pointers, so a copy would free them twice.
    MKPictureStore() = default;
    MKPictureStore(const MKPictureStore&) = delete;
    MKPictureStore& operator=(const MKPictureStore&) = delete;
    // Runs when the decoder and the last picture sharing the store are gone. sws_freeContext
    // accepts null.
    ~MKPictureStore()
    {
        sws_freeContext(toBGRA);
        sws_freeContext(toRGBA);
    }
};

namespace
{
    // A decoded picture (its own reference to the frame) converted when a reader asks for its pixels.
    class MKFramePicture : public CVPictureSource
    {
    public:
        // Takes over the frame reference passed in; the destructor gives it up.
        MKFramePicture(AVFrame* frame, std::shared_ptr<MKPictureStore> store) : m_Frame(frame), m_Store(std::move(store)) {}
        ~MKFramePicture() override { av_frame_free(&m_Frame); }
        MKFramePicture(const MKFramePicture&) = delete;
        MKFramePicture& operator=(const MKFramePicture&) = delete;

        // Writes the picture at its own size into the caller's memory, which must hold height rows
        // of four bytes a pixel. A negative rowStride writes the rows upwards from topRow.
        bool Convert(Layout layout, uint8_t* topRow, ptrdiff_t rowStride) const override
        {
            const int width = m_Frame->width, height = m_Frame->height;
            // FFmpeg takes strides as int, so a wider one is refused before the cast below could
            // cut it.
            if (topRow == nullptr || rowStride > INT32_MAX || rowStride < -INT32_MAX)
                return false;
            std::lock_guard<std::mutex> lock(m_Store->lock);
            // A reference, so that the scaler returned below goes back into the store. A layout
            // other than kBGRA is converted as RGBA.
            SwsContext*& scaler = layout == kBGRA ? m_Store->toBGRA : m_Store->toRGBA;
            // Returns the same scaler while size and format match, else frees it and makes a new
            // one, so a stream may change its picture size midway.
            scaler = sws_getCachedContext(scaler, width, height, AVPixelFormat(m_Frame->format), width, height,
                                          layout == kBGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            if (!scaler)
                return false;
            uint8_t* planes[4] = {topRow, nullptr, nullptr, nullptr};
            int strides[4] = {int(rowStride), 0, 0, 0};
            // sws_scale returns the number of rows written; fewer than height means an incomplete
            // picture.
            return sws_scale(scaler, m_Frame->data, m_Frame->linesize, 0, height, planes, strides) == height;
        }

        // Hands out a spare store of exactly this size or a new zeroed one. A 1920 x 1080 picture
        // at four bytes a pixel takes only a spare of 8294400 bytes.
        std::vector<uint8_t> Storage(size_t size) const override
        {
            {
                // The inner block ends the lock before a new store is allocated, so clearing
                // megabytes does not hold up other threads.
                std::lock_guard<std::mutex> lock(m_Store->lock);
                std::vector<std::vector<uint8_t>>& spare = m_Store->spare;
                for (size_t i = 0; i < spare.size(); ++i)
                {
                    if (spare[i].size() != size)
                        continue;
                    // A reused store is overwritten whole by the conversion (every row).
                    std::vector<uint8_t> bytes = std::move(spare[i]);
                    spare.erase(spare.begin() + std::ptrdiff_t(i));
                    return bytes;
                }
            }
            return std::vector<uint8_t>(size, 0);
        }

    private:
        AVFrame* m_Frame;
        // Keeps scalers and spare storage alive for pictures that outlast their decoder.
        std::shared_ptr<MKPictureStore> m_Store;
    };
}

// Both calls accept null, so a decoder that was never opened, or whose Open failed early, is
// destroyed the same way. The input closes afterwards, as a member.
MKVideoDecoder::~MKVideoDecoder()
{
    av_packet_free(&m_Packet);
    avcodec_free_context(&m_Codec);
}

// Meant for a fresh decoder, and has to return true before SeekBefore and Next are used. What a
// failed call already made is left to the destructor.
bool MKVideoDecoder::Open(const NSURL& url, int streamIndex, NSErrorRef* error, const std::shared_ptr<AVAssetResourceLoader>& loader)
{
    m_URL = url;
    m_Input = MKOpenInput(url, error, loader);
    if (!m_Input)
        return false;
    // The index is checked against the stream count first, since the type test below reads that
    // stream.
    if (streamIndex < 0 || unsigned(streamIndex) >= m_Input->nb_streams ||
        m_Input->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
    {
        if (error)
            *error = MKMakeError(AVErrorOperationNotSupportedForAsset, "Cannot Decode", MKDisplayURL(url) + ": no such video track");
        return false;
    }
    AVStream* stream = m_Input->streams[streamIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMKMaxPictureSide || parameters->height > kMKMaxPictureSide)
    {
        if (error)
            *error = MKMakeError(AVErrorOperationNotSupportedForAsset, "Cannot Decode",
                                 MKDisplayURL(url) + ": picture size " + std::to_string(parameters->width) + " x " +
                                     std::to_string(parameters->height) + " out of range");
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    m_Codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    m_Packet = av_packet_alloc();
    // The order matters: the tests stop at the first failure, so the parameters are copied only
    // into a context that exists, and before the codec opens with them.
    if (!decoder || !m_Codec || !m_Packet || avcodec_parameters_to_context(m_Codec, parameters) < 0 ||
        avcodec_open2(m_Codec, decoder, nullptr) < 0)
    {
        if (error)
            *error = MKMakeError(AVErrorDecoderNotFound, "Cannot Decode", MKDisplayURL(url) + ": no decoder for the video track");
        return false;
    }
    // Every other stream is skipped by the demuxer.
    for (unsigned i = 0; i < m_Input->nb_streams; ++i)
        if (int(i) != streamIndex)
            m_Input->streams[i]->discard = AVDISCARD_ALL;
    m_Stream = streamIndex;
    m_TimeBaseNum = stream->time_base.num;
    m_TimeBaseDen = stream->time_base.den;
    // The average rate is unset in some streams; the rate FFmpeg guessed from the timestamps
    // stands in for it.
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    // The length of one picture: a rate of 30000/1001 gives about 0.0334 s. 0 means the rate is
    // unknown. Next uses it for pictures that carry no duration.
    m_FrameSeconds = rate.num > 0 && rate.den > 0 ? double(rate.den) / double(rate.num) : 0.0;
    return true;
}

// The next pictures may start well before seconds, so a caller who wants an exact time has to skip
// up to it.
bool MKVideoDecoder::SeekBefore(double seconds)
{
    if (!m_Input)
        return false;
    // Converted to the stream's time base: 2.5 s at 1/90000 is timestamp 225000. Negative times
    // count as 0.
    const int64_t timestamp = int64_t(std::max(0.0, seconds) * m_TimeBaseDen / m_TimeBaseNum);
    const int result = av_seek_frame(m_Input.get(), m_Stream, timestamp, AVSEEK_FLAG_BACKWARD);
    // Drops pictures still held from the old position. It is also what lets a decoder that was
    // drained at the end accept packets again.
    avcodec_flush_buffers(m_Codec);
    m_Draining = false;
    return result >= 0;
}

// Input read through a resource loader counts as seekable, because its I/O context was made with a
// seek callback.
bool MKVideoDecoder::CanSeek() const { return m_Input && m_Input->pb && (m_Input->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0; }

// Asks the decoder for a picture first and reads a packet only when it wants more input, since one
// packet may yield no picture yet or several. The picture is filled in only for kPicture.
MKVideoDecoder::Result MKVideoDecoder::Next(MKDecodedPicture* picture, NSErrorRef* error, bool* stalled)
{
    if (stalled)
        *stalled = false;
    if (!m_Input)
        return kEnd;
    // A new frame for each call, because a decoded one moves into the caller's picture.
    MKFrame frame(av_frame_alloc());
    if (!frame)
    {
        if (error)
            *error = MKMakeError(AVErrorUnknown, "Cannot Decode", MKDisplayURL(m_URL) + ": out of memory");
        return kFailed;
    }
    for (;;)
    {
        int result = avcodec_receive_frame(m_Codec, frame.get());
        if (result == 0)
        {
            // FFmpeg's best estimate comes first, as it also covers pictures whose own timestamp
            // is missing or out of order. If both are missing, the time is invalid.
            const int64_t timestamp = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            picture->time = MKStreamTime(timestamp, m_TimeBaseNum, m_TimeBaseDen);
            picture->seconds = CMTimeGetSeconds(picture->time);
            const int64_t duration = frame->pkt_duration;
            // The packet's duration counts time base units: 3003 at 1/90000 is about 0.0334 s.
            // Without one, the length from the frame rate is used.
            picture->duration = duration > 0 ? MKStreamTime(duration, m_TimeBaseNum, m_TimeBaseDen)
                                             : CMTimeMakeWithSeconds(m_FrameSeconds, m_TimeBaseDen > 0 ? m_TimeBaseDen : 600);
            picture->frame = std::move(frame);
            return kPicture;
        }
        if (result == AVERROR_EOF)
            return kEnd;
        if (result != AVERROR(EAGAIN))
        {
            if (error)
                *error = MKMakeError(AVErrorUnknown, "Cannot Decode", MKDisplayURL(m_URL) + ": " + MKErrorText(result));
            return kFailed;
        }
        // No packets are left to feed, so a decoder that still asks for input has reached its end;
        // without this the loop would go on reading past the end.
        if (m_Draining)
            return kEnd;
        // More input.
        result = av_read_frame(m_Input.get(), m_Packet);
        if (result == AVERROR_EOF)
        {
            // Once set, only SeekBefore clears it. The null packet tells the decoder that the
            // input is over, so the pictures it held back for reordering come out on the next
            // rounds.
            m_Draining = true;
            (void)avcodec_send_packet(m_Codec, nullptr);
            continue;
        }
        if (result < 0)
        {
            if (stalled)
                *stalled = MKIsStallError(result);
            if (error)
                *error = MKMakeError(AVErrorFailedToLoadMediaData, "Cannot Decode", MKDisplayURL(m_URL) + ": " + MKErrorText(result));
            return kFailed;
        }
        // Some demuxers still deliver packets of streams marked as discarded.
        if (m_Packet->stream_index == m_Stream)
        {
            result = avcodec_send_packet(m_Codec, m_Packet);
            // A damaged packet is skipped: the decoder goes on with the next one.
            (void)result;
        }
        // Needed after each successful read, for other streams' packets too, because m_Packet is
        // used again. The decoder holds its own reference to what it was sent.
        av_packet_unref(m_Packet);
    }
}

CVImageBufferRef MKVideoDecoder::ToBGRA(const AVFrame* frame, NSErrorRef* error)
{
    const int width = frame->width, height = frame->height;
    // Checked again here, since a decoded frame may have another size than the one the container
    // stated in Open. The limit also keeps width * 4 at 65536 or less.
    if (width <= 0 || height <= 0 || width > kMKMaxPictureSide || height > kMKMaxPictureSide)
    {
        if (error)
            *error = MKMakeError(AVErrorUnknown, "Cannot Decode",
                                 MKDisplayURL(m_URL) + ": picture size " + std::to_string(width) + " x " + std::to_string(height) + " out of range");
        return nullptr;
    }
    if (!m_Pictures)
        m_Pictures = std::make_shared<MKPictureStore>();
    {
        // The conversion is made now, so that a picture that cannot be converted is refused here.
        std::lock_guard<std::mutex> lock(m_Pictures->lock);
        // The scaler stays in the store, so MKFramePicture::Convert finds it ready; no pixels are
        // converted yet.
        m_Pictures->toBGRA = sws_getCachedContext(m_Pictures->toBGRA, width, height, AVPixelFormat(frame->format), width, height, AV_PIX_FMT_BGRA,
                                                  SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_Pictures->toBGRA)
        {
            if (error)
                *error = MKMakeError(AVErrorUnknown, "Cannot Decode", MKDisplayURL(m_URL) + ": no conversion of the picture's pixel format");
            return nullptr;
        }
    }
    // The clone shares the frame's pixel buffers by reference count: nothing is copied, and the
    // caller may release its own frame.
    AVFrame* reference = av_frame_clone(frame);
    if (reference == nullptr)
    {
        if (error)
            *error = MKMakeError(AVErrorUnknown, "Cannot Decode", MKDisplayURL(m_URL) + ": out of memory for the picture");
        return nullptr;
    }
    std::shared_ptr<MKPictureStore> store = m_Pictures;
    auto source = std::make_shared<MKFramePicture>(reference, store);
    // The deleter has its own hold on the store, so the picture's bytes can go back to it even
    // when the decoder is gone.
    return CVImageBufferRef(new CVImageBuffer(width, height, width * 4, std::move(source)), [store](const CVImageBuffer* picture) {
        // A few pictures' worth is kept: the loader holds only the next pictures ahead of the clock.
        std::vector<uint8_t> released = const_cast<CVImageBuffer*>(picture)->TakeBytes();
        delete picture;
        // Locked only after the delete, so that freeing the picture does not hold up conversions
        // on other threads. With four spares already there, the bytes are simply freed.
        std::lock_guard<std::mutex> lock(store->lock);
        if (store->spare.size() < 4 && !released.empty())
            store->spare.push_back(std::move(released));
    });
}
