// The test clips, encoded with FFmpeg: H.264 pictures of solid colours and AAC tones in MP4.
#include "Testing/MediaWriter/MediaWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// The folder here is fixed at compile time, while WriteMediaClips takes its folder as an argument.
// The two have to agree for MediaClipPath to name a clip that exists.
std::string MediaClipFolder() { return VELTO_MEDIA_CLIP_FOLDER; }
std::string MediaClipPath(const char* name) { return MediaClipFolder() + "/" + name; }

namespace
{
    // Turns an FFmpeg error code into text. av_strerror also fills the buffer with a generic
    // message for a code it does not know, so its result needs no check.
    std::string MediaWriterErrorText(int code)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof(text));
        return text;
    }

    // Returns false in every case, so that a failing step can report and leave in one return
    // statement. A null error drops the message but still gives false.
    bool MediaWriterFail(std::string* error, const std::string& path, const std::string& problem)
    {
        if (error)
            *error = path + ": " + problem;
        return false;
    }

    // One encoded stream with its encoder and a reusable input frame. The AVStream belongs to the
    // format context and is not freed here; codec and frame are owned. Copying an entry would free
    // both twice, so entries are held through unique_ptr.
    struct MediaWriterStream
    {
        AVStream* stream = nullptr;
        AVCodecContext* codec = nullptr;
        AVFrame* frame = nullptr;
        int64_t nextPts = 0;
        // The pitch of the tone in hertz. WriteAudio reads it; for a video entry it stays 0.
        double frequency = 0;
        // Both calls accept null pointers, so an entry abandoned halfway through AddVideo or
        // AddAudio is cleaned up as well.
        ~MediaWriterStream()
        {
            av_frame_free(&frame);
            avcodec_free_context(&codec);
        }
    };

    // One output file from opening to trailer. The calls have to come in this order: Open, the Add
    // methods, Begin, the Write methods, Finish. Streams cannot be added once Begin has written
    // the header, and the muxer accepts packets only between the header and the trailer. After a
    // failure the object is just destroyed, which releases whatever was set up so far.
    class MediaWriterFile
    {
    public:
        explicit MediaWriterFile(std::string path) : m_Path(std::move(path)) {}
        // The destructor also closes the output, on success as well as on failure. Code that reads
        // the clip back must therefore wait until this object is gone, or the last buffered bytes
        // may not be in the file yet.
        ~MediaWriterFile()
        {
            sws_freeContext(m_Scaler);
            m_Streams.clear();
            if (m_Context)
            {
                // Begin sets the flag once avio_open has succeeded. Freeing the format context
                // does not close pb, so that has to happen first.
                if (m_Opened)
                    avio_closep(&m_Context->pb);
                avformat_free_context(m_Context);
            }
        }

        bool Open(std::string* error, const char* container = "mp4")
        {
            // The container is named explicitly, so the extension of the path does not choose the
            // muxer. This is how "no-video.m4a" gets the mp4 muxer.
            const int result = avformat_alloc_output_context2(&m_Context, nullptr, container, m_Path.c_str());
            if (result < 0 || !m_Context)
                return MediaWriterFail(error, m_Path, std::string("no ") + container + " muxer: " + MediaWriterErrorText(result));
            return true;
        }

        // Sets up the picture stream, its encoder, one reusable frame and the colour converter.
        // Call it at most once per file, because m_Video, m_VideoSettings and m_Scaler hold a
        // single stream's state. The caller must have checked the size and the frame rate, as
        // WriteMediaClip does.
        bool AddVideo(const MediaWriterVideo& video, std::string* error)
        {
            const AVCodec* encoder = avcodec_find_encoder(video.rawBGRA ? AV_CODEC_ID_RAWVIDEO : AV_CODEC_ID_H264);
            // An FFmpeg build without an H.264 encoder still gives a playable clip through MPEG-4
            // Part 2. Raw pictures have no such substitute.
            if (!encoder && !video.rawBGRA)
                encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
            if (!encoder)
                return MediaWriterFail(error, m_Path, "no video encoder");
            auto entry = std::make_unique<MediaWriterStream>();
            entry->stream = avformat_new_stream(m_Context, nullptr);
            entry->codec = avcodec_alloc_context3(encoder);
            if (!entry->stream || !entry->codec)
                return MediaWriterFail(error, m_Path, "out of memory");
            AVCodecContext* c = entry->codec;
            c->width = video.width;
            c->height = video.height;
            c->pix_fmt = video.rawBGRA ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
            // One tick is one picture, so WriteVideo can use the picture's index as its timestamp:
            // at 30 pictures per second, picture 45 is shown at 1.5 s.
            c->time_base = AVRational{1, video.framesPerSecond};
            c->framerate = AVRational{video.framesPerSecond, 1};
            // A keyframe at every second and pictures in presentation order.
            c->gop_size = video.framesPerSecond;
            c->keyint_min = video.framesPerSecond;
            // Without B-frames the packets leave the encoder in the order in which they are shown.
            c->max_b_frames = 0;
            c->bit_rate = 800000;
            // These are private options of the encoder. The results are ignored, so an H.264
            // encoder that lacks them still opens. Turning scenecut off keeps the abrupt colour
            // changes from adding keyframes of the encoder's own choice.
            if (encoder->id == AV_CODEC_ID_H264)
            {
                av_opt_set(c->priv_data, "preset", "ultrafast", 0);
                av_opt_set(c->priv_data, "x264-params", "scenecut=0", 0);
            }
            // MP4 and MOV keep the codec's setup data in the file's description instead of in the
            // packets. The flag has to be set before avcodec_open2, which produces that data.
            if (m_Context->oformat->flags & AVFMT_GLOBALHEADER)
                c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            int result = avcodec_open2(c, encoder, nullptr);
            if (result < 0)
                return MediaWriterFail(error, m_Path, "the video encoder does not open: " + MediaWriterErrorText(result));
            // Has to follow avcodec_open2, because the setup data copied to the stream exists from
            // then on.
            result = avcodec_parameters_from_context(entry->stream->codecpar, c);
            if (result < 0)
                return MediaWriterFail(error, m_Path, MediaWriterErrorText(result));
            // This is a request to the muxer, which may choose another time base when the header
            // is written. Encode therefore converts the timestamps.
            entry->stream->time_base = c->time_base;
            entry->stream->avg_frame_rate = c->framerate;
            entry->stream->disposition = AV_DISPOSITION_DEFAULT;
            entry->frame = av_frame_alloc();
            if (!entry->frame)
                return MediaWriterFail(error, m_Path, "out of memory");
            entry->frame->format = c->pix_fmt;
            entry->frame->width = c->width;
            entry->frame->height = c->height;
            // Allocates the planes from the format and size set just above, so those three fields
            // must be filled in first.
            if (av_frame_get_buffer(entry->frame, 0) < 0)
                return MediaWriterFail(error, m_Path, "out of memory");
            // Source and target have the same size, so this converts the pixel format and scales
            // nothing: RGB24 to YUV 4:2:0 for the encoded clips, or to BGRA for raw ones.
            m_Scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height, c->pix_fmt, SWS_POINT, nullptr, nullptr,
                                      nullptr);
            if (!m_Scaler)
                return MediaWriterFail(error, m_Path, "no colour converter");
            // The plain pointer stays valid when m_Streams grows, since the vector moves the
            // unique_ptr and not the entry behind it.
            m_Video = entry.get();
            m_VideoSettings = video;
            m_Streams.push_back(std::move(entry));
            return true;
        }

        // Adds a stereo 48 kHz AAC stream for one tone. Tracks get their place in the file from
        // the order of the calls, and WriteAudio later finds the frequency in the entry.
        bool AddAudio(const MediaWriterAudioTrack& track, std::string* error)
        {
            const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
            if (!encoder)
                return MediaWriterFail(error, m_Path, "no AAC encoder");
            auto entry = std::make_unique<MediaWriterStream>();
            entry->stream = avformat_new_stream(m_Context, nullptr);
            entry->codec = avcodec_alloc_context3(encoder);
            if (!entry->stream || !entry->codec)
                return MediaWriterFail(error, m_Path, "out of memory");
            AVCodecContext* c = entry->codec;
            c->sample_rate = 48000;
            // Planar floats: each channel has a buffer of its own, which is why WriteAudio fills
            // data[0] and data[1] separately.
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_default(&c->ch_layout, 2);
            c->bit_rate = 128000;
            // One tick is one sample, so a frame's timestamp is the number of its first sample.
            c->time_base = AVRational{1, 48000};
            if (m_Context->oformat->flags & AVFMT_GLOBALHEADER)
                c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            int result = avcodec_open2(c, encoder, nullptr);
            if (result < 0)
                return MediaWriterFail(error, m_Path, "the AAC encoder does not open: " + MediaWriterErrorText(result));
            result = avcodec_parameters_from_context(entry->stream->codecpar, c);
            if (result < 0)
                return MediaWriterFail(error, m_Path, MediaWriterErrorText(result));
            entry->stream->time_base = c->time_base;
            // Every tone track is enabled.
            entry->stream->disposition = AV_DISPOSITION_DEFAULT;
            if (!track.language.empty())
                av_dict_set(&entry->stream->metadata, "language", track.language.c_str(), 0);
            entry->frame = av_frame_alloc();
            if (!entry->frame)
                return MediaWriterFail(error, m_Path, "out of memory");
            entry->frame->format = c->sample_fmt;
            // An AAC encoder reports how many samples it takes per frame. A frame_size of 0 means
            // that it accepts any count, and 1024 is used then.
            entry->frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
            entry->frame->sample_rate = c->sample_rate;
            if (av_channel_layout_copy(&entry->frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(entry->frame, 0) < 0)
                return MediaWriterFail(error, m_Path, "out of memory");
            entry->frequency = track.frequency;
            m_Streams.push_back(std::move(entry));
            return true;
        }

        // A text track whose samples are written as they are (no encoder needed).
        bool AddText(std::string* error)
        {
            AVStream* stream = avformat_new_stream(m_Context, nullptr);
            if (!stream)
                return MediaWriterFail(error, m_Path, "out of memory");
            stream->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
            stream->codecpar->codec_id = AV_CODEC_ID_MOV_TEXT;
            stream->time_base = AVRational{1, 1000};
            m_Text = stream;
            return true;
        }

        // Opens the file and writes the header. All streams must exist by now, and their time
        // bases are final once this has returned.
        bool Begin(std::string* error)
        {
            int result = avio_open(&m_Context->pb, m_Path.c_str(), AVIO_FLAG_WRITE);
            if (result < 0)
                return MediaWriterFail(error, m_Path, "cannot be written: " + MediaWriterErrorText(result));
            m_Opened = true;
            // The description first, so that a reader that cannot seek (plain HTTP) plays it.
            AVDictionary* options = nullptr;
            // With faststart the muxer writes the media data first and moves the description in
            // front of it while the trailer is written. The clip has its final layout after
            // Finish, not before.
            av_dict_set(&options, "movflags", "+faststart", 0);
            result = avformat_write_header(m_Context, &options);
            // avformat_write_header leaves the options it did not use in the dictionary, so it is
            // freed on success and on failure alike.
            av_dict_free(&options);
            if (result < 0)
                return MediaWriterFail(error, m_Path, "the header cannot be written: " + MediaWriterErrorText(result));
            return true;
        }

        // Draws and encodes framesPerSecond pictures for each colour: three colours at 30 pictures
        // per second give 90 pictures, or 3 s. It ends by flushing the encoder, so it can run once
        // per file.
        bool WriteVideo(std::string* error)
        {
            const MediaWriterVideo& v = m_VideoSettings;
            // Packed RGB without row padding: 1280 x 720 takes 2,764,800 bytes. The buffer is
            // reused for all pictures.
            std::vector<uint8_t> rgb(size_t(v.width) * size_t(v.height) * 3);
            const int frames = int(v.colours.size()) * v.framesPerSecond;
            for (int i = 0; i < frames; ++i)
            {
                const size_t second = size_t(i / v.framesPerSecond);
                const uint32_t colour = v.colours[second];
                // A right list shorter than the colours is allowed: the seconds it does not cover
                // show the main colour across the full width.
                const uint32_t right = second < v.rightColours.size() ? v.rightColours[second] : colour;
                const bool hasBottom = second < v.bottomColours.size();
                for (size_t p = 0; p < rgb.size(); p += 3)
                {
                    // p / 3 is the pixel's number; its remainder by the width is the column and
                    // its quotient is the row. At width 1280, pixel 1920 is column 640 of row 1,
                    // the first column of the right half.
                    uint32_t c = int((p / 3) % size_t(v.width)) >= v.width / 2 ? right : colour;
                    // Checked after the right half so that the bottom colour wins in the lower
                    // right quarter.
                    if (hasBottom && int((p / 3) / size_t(v.width)) >= v.height / 2)
                        c = v.bottomColours[second];
                    rgb[p] = uint8_t(c >> 16);
                    rgb[p + 1] = uint8_t(c >> 8);
                    rgb[p + 2] = uint8_t(c);
                }
                // The encoder may still hold a reference to the buffer of the previous picture.
                // This call then gives the frame a buffer of its own, so drawing does not change a
                // picture waiting to be encoded.
                if (av_frame_make_writable(m_Video->frame) < 0)
                    return MediaWriterFail(error, m_Path, "out of memory");
                const uint8_t* source[1] = {rgb.data()};
                const int stride[1] = {v.width * 3};
                sws_scale(m_Scaler, source, stride, 0, v.height, m_Video->frame->data, m_Video->frame->linesize);
                // The RGB source carries no alpha, so the fourth byte of each BGRA pixel is set
                // after the conversion. Rows are found through linesize because they may be padded
                // beyond width * 4 bytes.
                if (v.rawBGRA)
                    for (int y = 0; y < v.height; ++y)
                        for (int x = 0; x < v.width; ++x)
                            m_Video->frame->data[0][size_t(y) * size_t(m_Video->frame->linesize[0]) + size_t(x) * 4 + 3] = v.alpha;
                m_Video->frame->pts = i;
                // The first picture of each second is a keyframe.
                m_Video->frame->pict_type = i % v.framesPerSecond == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
                if (!Encode(*m_Video, m_Video->frame, error))
                    return false;
            }
            // A null frame tells the encoder that the input has ended and brings out the packets
            // it held back.
            return Encode(*m_Video, nullptr, error);
        }

        // Writes a sine tone of the given length, frame by frame. At 48 kHz, 3.0 s are 144000
        // samples: with 1024 per frame that makes 140 full frames and a last one of 640. For 0
        // seconds the loop is skipped and the encoder is just flushed.
        bool WriteAudio(MediaWriterStream& s, double seconds, std::string* error)
        {
            const int64_t total = int64_t(seconds * s.codec->sample_rate);
            const int perFrame = s.frame->nb_samples;
            for (int64_t start = 0; start < total; start += perFrame)
            {
                if (av_frame_make_writable(s.frame) < 0)
                    return MediaWriterFail(error, m_Path, "out of memory");
                const int count = int(std::min<int64_t>(perFrame, total - start));
                s.frame->nb_samples = count;
                for (int channel = 0; channel < 2; ++channel)
                {
                    float* samples = reinterpret_cast<float*>(s.frame->data[channel]);
                    for (int n = 0; n < count; ++n)
                        samples[n] = float(0.25 * std::sin(2.0 * M_PI * s.frequency * double(start + n) / s.codec->sample_rate));
                }
                s.frame->pts = start;
                if (!Encode(s, s.frame, error))
                    return false;
                // Restores the full count before the next round, because av_frame_make_writable
                // sizes a new buffer by nb_samples.
                s.frame->nb_samples = perFrame;
            }
            return Encode(s, nullptr, error);
        }

        // Writes three samples of one second each, at 0, 1 and 2 s, directly to the muxer.
        bool WriteText(std::string* error)
        {
            // Timed-text samples: a 16-bit length and the UTF-8 text.
            static const char* const kLines[] = {"one", "two", "three"};
            for (int i = 0; i < 3; ++i)
            {
                const size_t length = std::strlen(kLines[i]);
                AVPacket* packet = av_packet_alloc();
                if (!packet || av_new_packet(packet, int(length + 2)) < 0)
                {
                    av_packet_free(&packet);
                    return MediaWriterFail(error, m_Path, "out of memory");
                }
                // The length is stored high byte first: "one" becomes 00 03 followed by its three
                // letters, five bytes in all.
                packet->data[0] = uint8_t(length >> 8);
                packet->data[1] = uint8_t(length);
                std::memcpy(packet->data + 2, kLines[i], length);
                packet->stream_index = m_Text->index;
                // The time base is read from the stream here, after the header, because the muxer
                // may have replaced the milliseconds set in AddText.
                packet->pts = packet->dts = av_rescale_q(i * 1000, AVRational{1, 1000}, m_Text->time_base);
                packet->duration = av_rescale_q(1000, AVRational{1, 1000}, m_Text->time_base);
                packet->flags |= AV_PKT_FLAG_KEY;
                const int result = av_interleaved_write_frame(m_Context, packet);
                // The muxer has taken over the packet's data, on failure too, so this releases the
                // empty packet structure.
                av_packet_free(&packet);
                if (result < 0)
                    return MediaWriterFail(error, m_Path, "a text sample cannot be written: " + MediaWriterErrorText(result));
            }
            return true;
        }

        // Writes out the packets still waiting in the interleaving queue and then the description.
        // Every encoder must have been flushed before this.
        bool Finish(std::string* error)
        {
            const int result = av_write_trailer(m_Context);
            if (result < 0)
                return MediaWriterFail(error, m_Path, "the trailer cannot be written: " + MediaWriterErrorText(result));
            return true;
        }

        std::vector<std::unique_ptr<MediaWriterStream>>& Streams() { return m_Streams; }
        MediaWriterStream* Video() { return m_Video; }

    private:
        // Sends one frame, or null to flush, and passes on all packets the encoder has ready. One
        // frame may yield none or several. After a flush the encoder accepts no more frames.
        bool Encode(MediaWriterStream& s, AVFrame* frame, std::string* error)
        {
            int result = avcodec_send_frame(s.codec, frame);
            if (result < 0)
                return MediaWriterFail(error, m_Path, "encoding failed: " + MediaWriterErrorText(result));
            AVPacket* packet = av_packet_alloc();
            if (!packet)
                return MediaWriterFail(error, m_Path, "out of memory");
            for (;;)
            {
                result = avcodec_receive_packet(s.codec, packet);
                // EAGAIN means that the encoder wants another frame first, EOF that it is fully
                // drained after a flush. Both are the normal end of the loop. Since the loop
                // empties the encoder each time, the next avcodec_send_frame finds room.
                if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                    break;
                if (result < 0)
                {
                    av_packet_free(&packet);
                    return MediaWriterFail(error, m_Path, "encoding failed: " + MediaWriterErrorText(result));
                }
                // From the encoder's ticks to the stream's. If the muxer chose 1/15360 for a 30
                // fps clip, picture 30 goes from timestamp 30 to 15360, still 1 s.
                av_packet_rescale_ts(packet, s.codec->time_base, s.stream->time_base);
                packet->stream_index = s.stream->index;
                // The muxer takes the packet's data and leaves the packet blank, so the same
                // structure can receive the next one.
                result = av_interleaved_write_frame(m_Context, packet);
                if (result < 0)
                {
                    av_packet_free(&packet);
                    return MediaWriterFail(error, m_Path, "a packet cannot be written: " + MediaWriterErrorText(result));
                }
            }
            av_packet_free(&packet);
            return true;
        }

        std::string m_Path;
        AVFormatContext* m_Context = nullptr;
        bool m_Opened = false;
        std::vector<std::unique_ptr<MediaWriterStream>> m_Streams;
        MediaWriterStream* m_Video = nullptr;
        MediaWriterVideo m_VideoSettings;
        SwsContext* m_Scaler = nullptr;
        AVStream* m_Text = nullptr;
    };
}

// Drives a MediaWriterFile through all its steps. A null video gives a clip without pictures, an
// empty audio list one without sound; audioSeconds applies to all tracks and need not match the
// length of the video.
bool WriteMediaClip(const std::string& path, const MediaWriterVideo* video, const std::vector<MediaWriterAudioTrack>& audio, double audioSeconds,
                    std::string* error)
{
    // YUV 4:2:0 stores one colour sample per 2 x 2 pixels, hence the even size; raw BGRA pictures
    // are held to the same rule. The frame rate is used as a divisor later and must not be 0.
    if (video && (video->width <= 0 || video->height <= 0 || video->width % 2 || video->height % 2 || video->framesPerSecond <= 0 ||
                  video->colours.empty()))
        return MediaWriterFail(error, path, "the picture needs an even size, a frame rate and colours");
    MediaWriterFile file(path);
    if (!file.Open(error, video && video->rawBGRA ? "mov" : "mp4"))
        return false;
    if (video && !file.AddVideo(*video, error))
        return false;
    for (const MediaWriterAudioTrack& track : audio)
        if (!file.AddAudio(track, error))
            return false;
    if (!file.Begin(error))
        return false;
    // Streams are encoded one after another; the muxer's interleaving queue orders their packets.
    if (video && !file.WriteVideo(error))
        return false;
    // Without a video, Video() is null and no entry is skipped.
    for (auto& stream : file.Streams())
        if (stream.get() != file.Video() && !file.WriteAudio(*stream, audioSeconds, error))
            return false;
    return file.Finish(error);
}

bool WriteRgbClip(const std::string& path, std::string* error)
{
    MediaWriterVideo video;
    // The default colours last three seconds, and the tones are given the same length. The order
    // of the list makes the 440 Hz tone the first audio track.
    return WriteMediaClip(path, &video, {{440.0, "eng"}, {880.0, "fra"}}, 3.0, error);
}

bool WriteNoVideoClip(const std::string& path, std::string* error) { return WriteMediaClip(path, nullptr, {{440.0, "eng"}}, 2.0, error); }

// The copy keeps its length and the box sizes, so a reader can still step over the overwritten box
// but does not recognise it.
bool WriteDamagedClip(const std::string& source, const std::string& path, std::string* error)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return MediaWriterFail(error, source, "cannot be read");
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Walk the top-level boxes (32-bit size, type) to the description ("moov") and overwrite its
    // type and contents: the media data stays, nothing describes it.
    size_t offset = 0;
    bool found = false;
    while (offset + 8 <= bytes.size())
    {
        // The size is big-endian and includes its own 8-byte header: 00 00 00 20 is a box of 32
        // bytes, and the next one starts 32 further on. The casts to uint8_t keep bytes above 0x7F
        // from being sign-extended.
        const uint32_t size = (uint32_t(uint8_t(bytes[offset])) << 24) | (uint32_t(uint8_t(bytes[offset + 1])) << 16) |
                              (uint32_t(uint8_t(bytes[offset + 2])) << 8) | uint32_t(uint8_t(bytes[offset + 3]));
        // Sizes 0 and 1 have special meanings in MP4 (up to the end of the file, and a 64-bit size
        // that follows). The walk does not follow them and stops; a size of 0 would otherwise
        // repeat forever.
        if (size < 8 || offset + size > bytes.size())
            break;
        if (std::memcmp(bytes.data() + offset + 4, "moov", 4) == 0)
        {
            // Starts at the type, 4 bytes into the box, so the size field survives.
            std::fill(bytes.begin() + std::ptrdiff_t(offset + 4), bytes.begin() + std::ptrdiff_t(offset + size), char(0xFF));
            found = true;
            break;
        }
        offset += size;
    }
    if (!found)
        return MediaWriterFail(error, source, "no media description box");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Closing before the check makes a failed flush of the last bytes count as an error too.
    out.close();
    if (!out)
        return MediaWriterFail(error, path, "cannot be written");
    return true;
}

bool WriteTextOnlyClip(const std::string& path, std::string* error)
{
    MediaWriterFile file(path);
    // The && chain keeps the order that MediaWriterFile needs and stops at the first failure,
    // whose message stays in *error.
    return file.Open(error) && file.AddText(error) && file.Begin(error) && file.WriteText(error) && file.Finish(error);
}

bool WriteSplitAlphaClip(const std::string& path, std::string* error)
{
    MediaWriterVideo video;
    video.width = 1920;
    video.height = 1080;
    // One colour makes the clip one second long. The grey half begins at column 960.
    video.colours = {0xFF0000};
    video.rightColours = {0x808080};
    return WriteMediaClip(path, &video, {}, 0.0, error);
}

bool WriteAlphaMovClip(const std::string& path, std::string* error)
{
    MediaWriterVideo video;
    video.width = 64;
    video.height = 64;
    video.colours = {0xFF0000};
    // Also selects the MOV container in WriteMediaClip and the raw encoder in AddVideo; alpha has
    // an effect with this setting alone.
    video.rawBGRA = true;
    video.alpha = 128;
    return WriteMediaClip(path, &video, {}, 0.0, error);
}

// Builds the whole file in memory: filler first, then the clip copied over it at offset. Bytes
// before and after the clip keep the pattern.
bool WriteEmbeddedClip(const std::string& source, uint64_t offset, uint64_t fileSize, const std::string& path, std::string* error)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return MediaWriterFail(error, source, "cannot be read");
    std::vector<char> clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A clip that ends exactly at fileSize still fits. At offset 4 MiB in a 10 MiB file there is
    // room for 6 MiB. The check comes before the output is opened, so a failure here leaves an
    // existing file alone.
    if (offset + clip.size() > fileSize)
        return MediaWriterFail(error, path, "the clip does not fit at its offset");
    // Filler that is no media: a byte pattern of the position.
    std::vector<char> bytes(static_cast<size_t>(fileSize));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(uint8_t(i * 131u + 7u));
    std::copy(clip.begin(), clip.end(), bytes.begin() + std::ptrdiff_t(offset));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        return MediaWriterFail(error, path, "cannot be written");
    return true;
}

bool WriteMediaClips(const std::string& folder, std::string* error)
{
    std::error_code ignored;
    // The error is ignored because an unusable folder shows up right after, when the first clip
    // cannot be opened for writing.
    std::filesystem::create_directories(folder, ignored);
    const std::string rgb = folder + "/" + kMediaClipRgb;
    // rgb.mp4 must come first: the damaged and the embedded clip are made from it. The first
    // failure ends the chain, and the clips written before it stay in the folder.
    return WriteRgbClip(rgb, error) && WriteNoVideoClip(folder + "/" + kMediaClipNoVideo, error) &&
           WriteDamagedClip(rgb, folder + "/" + kMediaClipDamaged, error) && WriteTextOnlyClip(folder + "/" + kMediaClipTextOnly, error) &&
           WriteSplitAlphaClip(folder + "/" + kMediaClipSplitAlpha, error) && WriteAlphaMovClip(folder + "/" + kMediaClipAlphaMov, error) &&
           WriteEmbeddedClip(rgb, kMediaClipEmbeddedOffset, kMediaClipEmbeddedFileSize, folder + "/" + kMediaClipEmbedded, error);
}
