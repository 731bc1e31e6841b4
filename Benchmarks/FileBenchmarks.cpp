// Reading a 64 MiB LZ4-compressed node through the archive file system, against decoding the same
// blocks straight from memory with the LZ4 library. Prints the ratio of the two throughputs (the
// median of five repetitions each) against the goal of at least 0.95.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <lz4.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Files/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include "Benchmarks/BenchmarkGoal.h"

namespace
{
    const size_t kNodeSize = 64u << 20;
    // A 128 KiB block size makes one 1 MiB read span 8 blocks, and the 64 MiB node takes at least
    // 64 such reads.
    const uint32_t kBlockSize = 128u << 10;
    const uint64_t kReadSize = 1u << 20;

    struct Fixture
    {
        std::string folder;
        std::string container;
        archivewriter::BuildInfo info;
        std::vector<uint8_t> fileBytes;
        ArchiveFileSystem* archive = nullptr;

        // Prepares the state both benchmarks share: the container is written to disk first, then
        // mounted under the temporary folder. A failed write or mount ends the process, since
        // neither benchmark has anything to measure without it.
        Fixture()
        {
            char pattern[] = "/tmp/velto-bench-XXXXXX";
            folder = mkdtemp(pattern);
            container = folder + "/data.velto3d";
            archivewriter::ArchiveWriter writer;
            writer.options.blockSize = kBlockSize;
            writer.options.blockCompression = { archivewriter::kLz4 };
            writer.AddFile("level0", archivewriter::MakeTestBytes(kNodeSize, 42));
            // The container's bytes stay in memory after the write, because the direct decode
            // finds its blocks in them through the offsets that Build puts in info.
            fileBytes = writer.Build(archivewriter::kLayoutVeltoFS, &info);
            if (!archivewriter::WriteBytes(container, fileBytes))
                abort();
            CreateFileSystem();
            archive = new ArchiveFileSystem(kMemFile, folder.c_str());
            if (!archive->Mount(container.c_str(), nullptr))
                abort();
        }
        ~Fixture()
        {
            // Undoes the set-up backwards: the archive goes before the file system it was created
            // under, and the file before its folder, since rmdir removes only empty folders.
            delete archive;
            DestroyFileSystem();
            unlink(container.c_str());
            rmdir(folder.c_str());
        }
    };

    Fixture& Get()
    {
        // Built by whichever benchmark asks first, before its timed loop starts, and destroyed
        // after main returns.
        static Fixture fixture;
        return fixture;
    }

    // Zero means not measured yet. RatioReporter fills these in and main reads them once the runs
    // are over.
    double gArchiveRate = 0, gDirectRate = 0;

    void BM_ArchiveFileSystemRead(benchmark::State& state)
    {
        Fixture& f = Get();
        std::vector<uint8_t> out(kNodeSize);
        const std::string path = f.folder + "/level0";
        for (auto _ : state)
        {
            FileEntryData entry(path.c_str());
            if (!f.archive->Open(entry, kFileOpenRead, 0))
                state.SkipWithError("open failed");
            // A read may deliver less than was asked, so the position advances by what arrived.
            // Zero bytes count as a failure, because the loop would otherwise never end.
            for (uint64_t done = 0; done < kNodeSize;)
            {
                uint64_t got = 0;
                if (!f.archive->Read(entry, kReadSize, out.data() + done, &got) || got == 0)
                {
                    state.SkipWithError("read failed");
                    break;
                }
                done += got;
            }
            f.archive->Close(entry);
            benchmark::DoNotOptimize(out.data());
        }
        // Checked outside the timed loop. The iterations share one buffer, so this compares what
        // the last one left there.
        if (out != f.info.stream)
            state.SkipWithError("wrong bytes");
        // This is what gives the run its bytes_per_second counter, without which RatioReporter
        // passes it over.
        state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kNodeSize);
    }

    void BM_DirectLz4Decode(benchmark::State& state)
    {
        Fixture& f = Get();
        std::vector<uint8_t> out(kNodeSize);
        for (auto _ : state)
        {
            uint64_t done = 0;
            for (size_t b = 0; b < f.info.blockFileOffsets.size(); ++b)
            {
                // Blocks are decoded back to back, with done as the write position. The capacity
                // given is the block's own uncompressed size, so a block cannot write beyond its
                // share. The result is the decoded length, negative for malformed input.
                const int n = LZ4_decompress_safe((const char*)f.fileBytes.data() + f.info.blockFileOffsets[b], (char*)out.data() + done,
                                                  (int)f.info.blockStoredSizes[b], (int)f.info.blockUncompressedSizes[b]);
                if (n <= 0)
                    state.SkipWithError("decode failed");
                done += (uint64_t)n;
            }
            benchmark::DoNotOptimize(out.data());
        }
        state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)kNodeSize);
    }

    // Keeps the throughput of each benchmark for the ratio printed at the end.
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns(const std::vector<Run>& runs) override
        {
            // With repetitions the median is kept; without, the single run.
            for (const Run& run : runs)
            {
                auto it = run.counters.find("bytes_per_second");
                if (it == run.counters.end())
                    continue;
                const bool aggregate = run.run_type == Run::RT_Aggregate;
                if (aggregate && run.aggregate_name != "median")
                    continue;
                double* rate = nullptr;
                if (run.run_name.function_name == "BM_ArchiveFileSystemRead")
                    rate = &gArchiveRate;
                else if (run.run_name.function_name == "BM_DirectLz4Decode")
                    rate = &gDirectRate;
                // A single run counts only while the rate is still 0, whereas a median always
                // replaces what is there. With five repetitions the first one's rate may stand in
                // until the median arrives.
                if (rate != nullptr && (aggregate || *rate == 0))
                    *rate = it->second;
            }
            ConsoleReporter::ReportRuns(runs);
        }
    };
}

BENCHMARK(BM_DirectLz4Decode)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_ArchiveFileSystemRead)->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(5);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Archive over direct: 900 MB/s against 1,000 MB/s gives 0.9, which misses the goal of 0.95.
    const double ratio = MeasuredRatio(gArchiveRate, gDirectRate);
    if (std::isfinite(ratio))
        printf("archive file system / direct LZ4 decode, throughput: the archive reads at %.3fx the direct decode's rate\n", ratio);
    ReportGoal("File", ratio, 0.95, GoalBound::kAtLeast);
    benchmark::Shutdown();
    return 0;
}
