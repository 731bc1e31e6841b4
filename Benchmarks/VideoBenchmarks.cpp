// A video's pictures into a texture: "rgb.mp4" (1280 x 720, 90 pictures) stepped picture by picture
// through the video playback's loader, each new picture converted into an RGBA32 texture's memory,
// against decoding the same clip with libavcodec and converting each picture with sws_scale into a
// buffer of the same size in a plain loop (expected at least 0.8x its throughput). The loader's
// pictures read as BGRA bytes instead of into the texture are reported beside. Each run starts at
// the clip's first picture; the seek back is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

// The libav headers carry no C++ linkage guard of their own; without this block the linker would
// look for mangled names and find none.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
#include <libavutil/imgutils.h>
}

#include "Benchmarks/BenchmarkGoal.h"
#include "Benchmarks/BestRateReporter.h"
#include "Benchmarks/InterleavedRepetitions.h"
#include "Modules/Video/AVFoundationVideoPlayback.h"
#include "Modules/Video/VideoMediaKit.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Utilities/EngineStart.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"
#include "Testing/MediaWriter/MediaWriter.h"

namespace
{
    // Steps the loader takes in one run. The plain loop does not use it: it decodes to the end of
    // the file and counts what comes out.
    constexpr int kVideoBenchPictures = 90;
    AVFoundationVideoPlayback* s_VideoBenchPlayback = nullptr;

    class VideoBenchEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override { ProvideTextureClassImplementations(); }
    };

    template<class Condition>
    bool VideoBenchPump(Condition condition)
    {
        // The steady clock keeps the 20 second limit unaffected by changes of the system time. The
        // condition is tested before the limit, so one that already holds returns true without
        // running the queue.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            // The queue runs on the calling thread, so callbacks waiting in it can change what the
            // condition reads; the short sleep keeps the wait from spinning.
            RunVideoMainQueue();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // Must be cleared before a seek starts, or the true left by the run before would end the wait
    // at once. It is a plain bool, so the callback has to run on the thread that pumps.
    bool s_VideoBenchSeekDone = false;
    void VideoBenchSeekDone(void*) { s_VideoBenchSeekDone = true; }

    // A picture's BGRA bytes, which the kit converts when they are first read.
    bool BGRABytesRead(const CVImageBufferRef& picture) { return picture && picture->baseAddress() != nullptr; }

    // Arg 1: each new picture copied into the texture; 0: the loader's pictures only, read as BGRA
    // bytes (the decode and the kit's BGRA conversion), reported beside the ratio to show what
    // taking them into the texture costs.
    void BM_LoaderStepsIntoTexture(benchmark::State& state)
    {
        const bool intoTexture = state.range(0) != 0;
        AVFoundationVideoPlayback& playback = *s_VideoBenchPlayback;
        AVFoundationMediaLoader& loader = playback.GetLoader();
        int64_t copied = 0;
        for (auto _ : state)
        {
            // The seek and the wait for it stay off the clock. A seek that does not finish ends
            // the benchmark with an error instead of a misleading rate.
            state.PauseTiming();
            s_VideoBenchSeekDone = false;
            playback.Seek(0.0, &VideoBenchSeekDone, nullptr);
            if (!VideoBenchPump([] { return s_VideoBenchSeekDone; }))
            {
                state.SkipWithError("the seek to the start did not finish");
                return;
            }
            state.ResumeTiming();
            for (int picture = 0; picture < kVideoBenchPictures; ++picture)
            {
                // Only steps that gave a picture are counted: if 88 of the 90 did, the run adds 88
                // items, so missing pictures lower the rate instead of passing as work done.
                if (intoTexture ? playback.CopyFrameForTime(loader.GetCurrentTime()) : BGRABytesRead(loader.copyPixelBufferForItemTime(loader.GetCurrentTime())))
                    ++copied;
                loader.StepForwards();
            }
            benchmark::DoNotOptimize(playback.GetTexture());
        }
        state.SetItemsProcessed(copied);
    }

    // The clip opened once with its video decoder; each run seeks back to its start.
    struct VideoBenchDecoder
    {
        // The null values matter: the destructor also runs after an Open that failed half way, and
        // the libav free functions accept pointers that are still null.
        AVFormatContext* format = nullptr;
        AVCodecContext* codec = nullptr;
        SwsContext* scaler = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        int stream = -1;
        std::vector<uint8_t> pixels;

        bool Open(const std::string& path)
        {
            if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0)
                return false;
            const AVCodec* decoder = nullptr;
            stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
            if (stream < 0 || decoder == nullptr)
                return false;
            codec = avcodec_alloc_context3(decoder);
            // The order is fixed: the stream's parameters have to be in the context before the
            // decoder is opened with it.
            if (codec == nullptr || avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) < 0 || avcodec_open2(codec, decoder, nullptr) < 0)
                return false;
            // Source and target sizes are equal, so the scaler only changes the pixel format.
            scaler = sws_getContext(codec->width, codec->height, codec->pix_fmt, codec->width, codec->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr);
            packet = av_packet_alloc();
            frame = av_frame_alloc();
            // Four bytes a pixel, 1280 x 720 x 4 = 3,686,400 bytes, allocated once here so that
            // the timed loop does not pay for it.
            pixels.resize(size_t(codec->width) * size_t(codec->height) * 4);
            return scaler != nullptr && packet != nullptr && frame != nullptr;
        }
        void Rewind()
        {
            av_seek_frame(format, stream, 0, AVSEEK_FLAG_BACKWARD);
            // The flush drops pictures left from the old position and also ends the drained state
            // DecodeAll leaves behind; without it the decoder would refuse the packets of the next
            // run.
            avcodec_flush_buffers(codec);
        }
        // Decodes and converts every picture; how many.
        int DecodeAll()
        {
            int pictures = 0;
            // RGBA is a packed format, so only the first plane is used; its stride is 1280 x 4 =
            // 5120 bytes with no padding, matching the size of the pixel buffer.
            uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {codec->width * 4, 0, 0, 0};
            // One packet may yield no picture or several, as decoders hold pictures back for
            // reordering. The loop therefore takes pictures until the decoder asks for more input
            // or reports its end.
            auto drain = [&] {
                while (avcodec_receive_frame(codec, frame) == 0)
                {
                    sws_scale(scaler, frame->data, frame->linesize, 0, codec->height, planes, strides);
                    ++pictures;
                }
            };
            while (av_read_frame(format, packet) >= 0)
            {
                if (packet->stream_index == stream && avcodec_send_packet(codec, packet) == 0)
                    drain();
                // av_read_frame hands over a reference to the packet's data; it is dropped for
                // skipped streams too, or memory would grow with the clip.
                av_packet_unref(packet);
            }
            // A null packet tells the decoder that no input follows, so it gives out the pictures
            // it still holds. Without it the last ones would be missing from the count.
            avcodec_send_packet(codec, nullptr);
            drain();
            return pictures;
        }
        ~VideoBenchDecoder()
        {
            av_frame_free(&frame);
            av_packet_free(&packet);
            sws_freeContext(scaler);
            avcodec_free_context(&codec);
            avformat_close_input(&format);
        }
    };
    VideoBenchDecoder* s_VideoBenchDecoder = nullptr;

    void BM_PlainDecodeLoop(benchmark::State& state)
    {
        int64_t pictures = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            s_VideoBenchDecoder->Rewind();
            state.ResumeTiming();
            pictures += s_VideoBenchDecoder->DecodeAll();
            benchmark::DoNotOptimize(s_VideoBenchDecoder->pixels.data());
        }
        state.SetItemsProcessed(pictures);
    }
}

int main(int argc, char** argv)
{
    if (!StartEngine(EngineStartProfile::kCore))
        return 1;
    VideoBenchEnvironment environment;
    environment.SetUp();
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    const std::string clip = MediaClipPath(kMediaClipRgb);

    AVFoundationVideoPlayback playback;
    // The wait ends on readiness, on status 2 or at the time limit; the last IsReady test turns
    // the latter two into a failed start.
    if (!playback.OpenFile(clip.c_str()) || !VideoBenchPump([&] { return playback.IsReady() || playback.GetStatus() == 2; }) || !playback.IsReady())
    {
        std::printf("the loader could not open %s\n", clip.c_str());
        return 1;
    }
    // Benchmark functions receive only their state, so they reach the playback and the decoder
    // through file-level pointers, which must be set before the benchmarks run.
    s_VideoBenchPlayback = &playback;
    VideoBenchDecoder decoder;
    if (!decoder.Open(clip))
    {
        std::printf("libavcodec could not open %s\n", clip.c_str());
        return 1;
    }
    s_VideoBenchDecoder = &decoder;

    // Real time is used so that decoding done on other threads counts too. The names given here
    // are the keys BestRate looks up below and have to stay the same in both places.
    benchmark::RegisterBenchmark("BM_PlainDecodeLoop", &BM_PlainDecodeLoop)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_LoaderStepsIntoTexture", &BM_LoaderStepsIntoTexture)->Arg(1)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("BM_LoaderStepsPicturesOnly", &BM_LoaderStepsIntoTexture)->Arg(0)->Repetitions(5)->Unit(benchmark::kMillisecond)->UseRealTime();
    InitializeInterleaved(argc, argv);
    BestRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double plain = reporter.BestRate("BM_PlainDecodeLoop");
    const double loader = reporter.BestRate("BM_LoaderStepsIntoTexture");
    const double pictures = reporter.BestRate("BM_LoaderStepsPicturesOnly");
    const double ratioFigure = MeasuredRatio(loader, plain);
    // Only the printed line depends on a finite ratio; the goal is reported either way.
    if (std::isfinite(ratioFigure))
    {
        std::printf("rgb.mp4 pictures per second, loader steps into the texture / plain decode loop: %.2fx the throughput\n",
                    ratioFigure);
    }
    ReportGoal("Video", ratioFigure, 0.8, GoalBound::kAtLeast);
    // Both rates must be positive, which also keeps the division from having a zero divisor.
    if (plain > 0 && pictures > 0)
        std::printf("the loader's pictures read as BGRA bytes, not into the texture: %.2fx the plain loop's throughput\n", pictures / plain);
    s_VideoBenchPlayback = nullptr;
    return 0;
}
