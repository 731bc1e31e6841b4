// The real player, headless, on copies of the game's and the sample's bundles whose data archive
// carries one damage each: one byte flipped, or eight bytes overwritten with 0xFF, at every twentieth
// of the archive's length and in its header, its block table and the start of its data. Every start
// either runs clean, or ends with exit code 1 after the line that names the damaged file and its
// first problem; none runs on with read errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
    std::string ReadWholeFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    // Where the archive's parts lie: the header's fields, the block table and the first stored data
    // (the first file's own header, in the first block). Offsets from the file's start.
    struct ArchiveParts
    {
        bool read = false;
        uint64_t versionEnd = 0;  // the format version's last byte + 1
        uint64_t headerEnd = 0;   // past the flags, the header's last field
        uint64_t blockTable = 0;  // the table's start: a 16-byte hash, the block count, the blocks
        uint64_t dataStart = 0;
    };

    ArchiveParts FindArchiveParts(const std::string& bytes)
    {
        ArchiveParts parts;
        size_t at = 0;
        auto text = [&]() {
            const size_t end = bytes.find('\0', at);
            if (end == std::string::npos)
                return false;
            at = end + 1;
            return true;
        };
        auto number = [&](int size, uint64_t& value) {
            if (at + size_t(size) > bytes.size())
                return false;
            value = 0;
            for (int i = 0; i < size; ++i)
                value = value << 8 | uint8_t(bytes[at++]);
            return true;
        };
        uint64_t version, total, storedInfo, decodedInfo, flags;
        if (!text() || !number(4, version))
            return parts;
        parts.versionEnd = at;
        if (!text() || !text() || !number(8, total) || !number(4, storedInfo) || !number(4, decodedInfo) || !number(4, flags))
            return parts;
        parts.headerEnd = at;
        const bool infoAtEnd = (flags & 0x80) != 0;
        parts.blockTable = infoAtEnd ? total - storedInfo : at;
        parts.dataStart = infoAtEnd ? at : at + storedInfo;
        parts.read = parts.dataStart + 64 <= bytes.size() && parts.blockTable + 32 <= bytes.size();
        return parts;
    }

    struct Damage
    {
        std::string where;
        uint64_t offset;
        bool overwrite;  // eight bytes of 0xFF; else the one byte flipped
    };

    std::vector<Damage> DamagesOf(const std::string& bytes, const ArchiveParts& parts)
    {
        std::vector<Damage> offsets = {
            {"the format version", parts.versionEnd - 1, false},
            {"the header's last field", parts.headerEnd - 1, false},
            {"the block count", parts.blockTable + 19, false},
            {"the first block's decoded size", parts.blockTable + 20, false},
            {"the first block's flags", parts.blockTable + 29, false},
            {"the first stored byte", parts.dataStart, false},
            {"the first file's header", parts.dataStart + 8, false},
            {"the first file's types", parts.dataStart + 48, false},
        };
        for (int percent = 0; percent < 100; percent += 5)
            offsets.push_back({std::to_string(percent) + " %", uint64_t(bytes.size()) * uint64_t(percent) / 100, false});
        std::vector<Damage> damages;
        for (const Damage& d : offsets)
        {
            damages.push_back({d.where + ", one byte flipped", d.offset, false});
            if (d.offset + 8 <= bytes.size())
                damages.push_back({d.where + ", eight bytes of 0xFF", d.offset, true});
        }
        return damages;
    }

    struct Start
    {
        std::string bundle;   // the damaged copy
        std::string archive;  // its data archive, as the player names it
        std::string what;
        int exitCode = -1;    // -1: ended by a signal or not started
        std::string output, errors;
    };

    // A copy of the bundle at copy whose files are the original's (hard links where the folders
    // share a file system) but for the data archive, written with the damage.
    bool CopyWithDamage(const std::filesystem::path& source, const std::filesystem::path& copy, const std::string& bytes, const Damage& damage)
    {
        std::error_code error;
        std::filesystem::create_directories(copy, error);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source))
        {
            const std::filesystem::path target = copy / std::filesystem::relative(entry.path(), source);
            if (entry.is_directory())
                std::filesystem::create_directories(target, error);
            else if (target.filename() != "data.velto3d" || target.parent_path().filename() != "Data")
            {
                std::filesystem::create_hard_link(entry.path(), target, error);
                if (error && !std::filesystem::copy_file(entry.path(), target, error))
                    return false;
            }
        }
        std::string damaged = bytes;
        if (damage.overwrite)
            damaged.replace(size_t(damage.offset), 8, 8, char(0xFF));
        else
            damaged[size_t(damage.offset)] = char(~uint8_t(damaged[size_t(damage.offset)]));
        std::ofstream file(copy / "Data" / "data.velto3d", std::ios::binary);
        file.write(damaged.data(), std::streamsize(damaged.size()));
        return bool(file);
    }

    // The player, headless, two frames at the fixed frame time, in a fresh home, with standard
    // output and standard error each into a file of its own.
    void RunStart(Start& start, const std::filesystem::path& folder)
    {
        const std::filesystem::path home = folder / "home";
        std::filesystem::create_directories(home);
        const std::string out = (folder / "output.txt").string(), err = (folder / "errors.txt").string();
        std::vector<std::string> environment;
        for (char** variable = environ; *variable != nullptr; ++variable)
        {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            if (name != "HOME" && name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_AUDIODRIVER")
                environment.push_back(entry);
        }
        environment.push_back("HOME=" + home.string());
        environment.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<std::string> arguments = {VELTO_PLAYER_EXECUTABLE, "--frame-time", "0.02", "--bundle", start.bundle, "--frames", "2"};
        std::vector<char*> argv, envp;
        for (std::string& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : environment)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&files);
        if (spawned != 0)
            return;
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            start.exitCode = WEXITSTATUS(status);
        start.output = ReadWholeFile(out);
        start.errors = ReadWholeFile(err);
    }

    // An error line is one the player wrote to standard error: errors and exceptions go there as
    // well as to standard output, plain log lines and warnings to standard output only.
    size_t ErrorLines(const std::string& errors)
    {
        size_t lines = 0;
        size_t begin = 0;
        while (begin < errors.size())
        {
            size_t end = errors.find('\n', begin);
            if (end == std::string::npos)
                end = errors.size();
            if (errors.find_first_not_of(" \t\r", begin) < end)
                ++lines;
            begin = end + 1;
        }
        return lines;
    }

    void CheckEveryDamagedStart(const char* bundle, const char* tag)
    {
        const std::filesystem::path source = std::filesystem::canonical(bundle);
        const std::string bytes = ReadWholeFile(source / "Data" / "data.velto3d");
        const ArchiveParts parts = FindArchiveParts(bytes);
        ASSERT_TRUE(parts.read) << "the archive's header does not read";
        const std::vector<Damage> damages = DamagesOf(bytes, parts);

        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-damage-" + std::string(tag) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::vector<Start> starts(damages.size());
        for (size_t i = 0; i < damages.size(); ++i)
        {
            const std::filesystem::path copy = folder / std::to_string(i) / "bundle";
            starts[i].what = damages[i].where + " (byte " + std::to_string(damages[i].offset) + ")";
            ASSERT_TRUE(CopyWithDamage(source, copy, bytes, damages[i])) << starts[i].what;
            starts[i].bundle = std::filesystem::canonical(copy).string();
            starts[i].archive = starts[i].bundle + "/Data/data.velto3d";
        }
        // Four starts at a time: each is a process of its own, and the order of the runs changes
        // nothing in them.
        std::atomic<size_t> next{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < 4; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next.fetch_add(1)) < starts.size();)
                    RunStart(starts[i], folder / std::to_string(i));
            });
        for (std::thread& thread : pool)
            thread.join();

        size_t refused = 0;
        for (const Start& start : starts)
        {
            SCOPED_TRACE(start.what);
            if (start.exitCode == 0)
            {
                EXPECT_EQ(0u, ErrorLines(start.errors)) << "a start ran on with read errors:\n" << start.errors;
                continue;
            }
            ++refused;
            EXPECT_EQ(1, start.exitCode) << start.output;
            // The line naming the file (in the bundle's data) and its first problem, on both streams.
            const std::string named = "The player data file '";
            for (const std::string* stream : {&start.output, &start.errors})
            {
                const size_t at = stream->find(named);
                EXPECT_NE(std::string::npos, at) << *stream;
                if (at == std::string::npos)
                    continue;
                const size_t end = stream->find('\n', at);
                const std::string line = stream->substr(at, end - at);
                EXPECT_TRUE(line.starts_with(named + start.bundle + "/")) << line;
                EXPECT_NE(std::string::npos, line.find("' could not be read (")) << line;
                EXPECT_TRUE(line.ends_with("), quitting player!")) << line;
                EXPECT_EQ(std::string::npos, line.find("could not be read ()")) << line;
            }
            // A damaged start never reaches the clean end; only damage that a loading thread notes
            // after the player began to terminate is told after it.
            const size_t terminated = start.output.find("-> applicationWillTerminate()");
            if (terminated != std::string::npos)
                EXPECT_NE(std::string::npos, start.output.find("a data file did not read while the player ran", terminated)) << start.output;
        }
        // The damages reach the reads: some stop the start.
        EXPECT_GT(refused, 0u);
        std::filesystem::remove_all(folder);
    }
}

TEST(DamagedDataProcessTest, NoDamagedGameArchiveStartsWithReadErrors) { CheckEveryDamagedStart(VELTO_GAME_BUNDLE, "game"); }

TEST(DamagedDataProcessTest, NoDamagedSampleArchiveStartsWithReadErrors) { CheckEveryDamagedStart(VELTO_SAMPLE_BUNDLE, "sample"); }
