// The real player, headless, on copies of the game's and the sample's bundles that carry one damage
// each: in the data archive, a byte flipped or eight bytes overwritten with 0xFF in its header and
// block table, a byte flipped in each field of each directory entry, in the first object of the first
// file, in every serialized file's objects (at a tenth, the half and nine tenths of their data), in
// the first scene's type table and object table, in the resource files and at every twentieth of the
// archive's length; in every other data file of the bundle, a byte flipped at every twentieth of its
// length, and the game's definitions also cut at the half and to nothing. The game's log is on, so
// that the game's own reads say what they found. Every start either runs clean (no error line, and
// every line of the undamaged bundle's start in its log), or ends with exit code 1 after the line
// that names the damaged file and its first problem, once, on both streams, or runs on after a
// repair the loader makes of what it could not read (a component removed, an object whose class is
// not produced left out, a behaviour without its missing script, a shader program that did not
// compile left out), with that repair's line and no error that is not the repair's; a changed field
// of a type tree is read away by type-tree matching. The outcomes are printed by family. The
// players run long enough to load the first scene's sounds, a few at a time within the processors
// the test is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace
{
    // The players started at a time: ctest gives the test as many processors (PROCESSORS).
    constexpr int kParallelStarts = VELTO_DAMAGED_DATA_STARTS;
    // Frames of each start at the fixed frame time: the first scene is loaded, its sounds opened and
    // its textures uploaded by then.
    constexpr const char* kFrames = "12";

    const char kArchiveName[] = "Data/data.velto3d";
    const char kDefinitionsName[] = "Data/Raw/definitions.json";

    std::string ReadWholeFile(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    uint64_t BigEndian(const std::string& bytes, uint64_t at, int size)
    {
        uint64_t value = 0;
        for (int i = 0; i < size && at + uint64_t(i) < bytes.size(); ++i)
            value = value << 8 | uint8_t(bytes[size_t(at) + size_t(i)]);
        return value;
    }

    struct DirectoryEntry
    {
        uint64_t at = 0;  // where the entry starts in the archive: offset (8), size (8), flags (4), path
        uint64_t offset = 0, size = 0;
        uint32_t flags = 0;
        std::string path;
    };

    struct StoredBlock
    {
        uint64_t decodedStart = 0, decodedSize = 0;
        uint64_t storedStart = 0, storedSize = 0;  // in the archive
        int compression = 0;
    };

    // Where the archive's parts lie: the header's fields, the block table, the directory and the
    // stored blocks. Offsets from the file's start.
    struct ArchiveParts
    {
        bool read = false;
        uint64_t versionEnd = 0;  // the format version's last byte + 1
        uint64_t headerEnd = 0;   // past the flags, the header's last field
        uint64_t blockTable = 0;  // the table's start: a 16-byte hash, the block count, the blocks
        uint64_t dataStart = 0;
        std::vector<StoredBlock> blocks;
        std::vector<DirectoryEntry> entries;
    };

    ArchiveParts FindArchiveParts(const std::string& bytes)
    {
        ArchiveParts parts;
        size_t at = 0;
        auto text = [&](std::string* out) {
            const size_t end = bytes.find('\0', at);
            if (end == std::string::npos)
                return false;
            if (out != nullptr)
                *out = bytes.substr(at, end - at);
            at = end + 1;
            return true;
        };
        auto number = [&](int size, uint64_t& value) {
            if (at + size_t(size) > bytes.size())
                return false;
            value = BigEndian(bytes, at, size);
            at += size_t(size);
            return true;
        };
        uint64_t version, total, storedInfo, decodedInfo, flags;
        if (!text(nullptr) || !number(4, version))
            return parts;
        parts.versionEnd = at;
        if (!text(nullptr) || !text(nullptr) || !number(8, total) || !number(4, storedInfo) || !number(4, decodedInfo) || !number(4, flags))
            return parts;
        parts.headerEnd = at;
        const bool infoAtEnd = (flags & 0x80) != 0;
        // The tests' bundles store the table and the directory as they are, one after the other.
        if ((flags & 0x3F) != 0 || (flags & 0x40) == 0 || storedInfo != decodedInfo)
            return parts;
        parts.blockTable = infoAtEnd ? total - storedInfo : at;
        parts.dataStart = infoAtEnd ? at : at + storedInfo;
        at = size_t(parts.blockTable) + 16;
        uint64_t blockCount, entryCount;
        if (!number(4, blockCount) || blockCount > bytes.size() / 10)
            return parts;
        uint64_t decoded = 0, stored = parts.dataStart;
        for (uint64_t i = 0; i < blockCount; ++i)
        {
            uint64_t decodedSize, storedSize, blockFlags;
            if (!number(4, decodedSize) || !number(4, storedSize) || !number(2, blockFlags))
                return parts;
            parts.blocks.push_back({decoded, decodedSize, stored, storedSize, int(blockFlags & 0x3F)});
            decoded += decodedSize;
            stored += storedSize;
        }
        if (!number(4, entryCount) || entryCount > bytes.size() / 21)
            return parts;
        for (uint64_t i = 0; i < entryCount; ++i)
        {
            DirectoryEntry entry;
            entry.at = at;
            uint64_t entryFlags;
            if (!number(8, entry.offset) || !number(8, entry.size) || !number(4, entryFlags) || !text(&entry.path))
                return parts;
            entry.flags = uint32_t(entryFlags);
            parts.entries.push_back(entry);
        }
        parts.read = stored <= bytes.size() && parts.dataStart + 64 <= bytes.size() && !parts.entries.empty();
        return parts;
    }

    // One stored block decoded, with, for each decoded byte, the archive offset of the literal it was
    // copied from (-1: it came from an earlier match). A flip of such a literal changes exactly that
    // decoded byte and leaves the block decoding.
    struct DecodedBlock
    {
        std::string bytes;
        std::vector<int64_t> source;
    };

    bool DecodeBlock(const std::string& archive, const StoredBlock& block, DecodedBlock& out)
    {
        out.bytes.clear();
        out.source.clear();
        const uint64_t end = block.storedStart + block.storedSize;
        if (end > archive.size())
            return false;
        if (block.compression == 0)
        {
            out.bytes = archive.substr(size_t(block.storedStart), size_t(block.storedSize));
            for (uint64_t i = 0; i < block.storedSize; ++i)
                out.source.push_back(int64_t(block.storedStart + i));
            return true;
        }
        if (block.compression != 2 && block.compression != 3)
            return false;  // only LZ4 blocks are mapped
        uint64_t at = block.storedStart;
        auto length = [&](uint64_t base, uint64_t& value) {
            value = base;
            if (base != 15)
                return true;
            for (;;)
            {
                if (at >= end)
                    return false;
                const uint8_t more = uint8_t(archive[size_t(at++)]);
                value += more;
                if (more != 255)
                    return true;
            }
        };
        while (at < end)
        {
            const uint8_t token = uint8_t(archive[size_t(at++)]);
            uint64_t literals, match;
            if (!length(token >> 4, literals) || at + literals > end)
                return false;
            for (uint64_t i = 0; i < literals; ++i)
            {
                out.bytes.push_back(archive[size_t(at)]);
                out.source.push_back(int64_t(at));
                ++at;
            }
            if (at >= end)
                break;  // the last sequence has literals only
            if (at + 2 > end)
                return false;
            const uint64_t distance = uint8_t(archive[size_t(at)]) | uint64_t(uint8_t(archive[size_t(at) + 1])) << 8;
            at += 2;
            if (!length(token & 15, match) || distance == 0 || distance > out.bytes.size())
                return false;
            match += 4;
            for (uint64_t i = 0; i < match; ++i)
            {
                out.bytes.push_back(out.bytes[out.bytes.size() - size_t(distance)]);
                out.source.push_back(-1);
            }
        }
        return out.bytes.size() == block.decodedSize;
    }

    // The archive offset of the first literal byte at or after the decoded stream's offset, within
    // the decoded range's end; -1 when there is none.
    int64_t LiteralAt(const std::string& archive, const ArchiveParts& parts, uint64_t decoded, uint64_t rangeEnd)
    {
        for (const StoredBlock& block : parts.blocks)
        {
            if (decoded >= block.decodedStart + block.decodedSize)
                continue;
            if (decoded >= rangeEnd)
                return -1;
            DecodedBlock content;
            if (!DecodeBlock(archive, block, content))
                return -1;
            for (uint64_t i = decoded - block.decodedStart; i < content.source.size() && block.decodedStart + i < rangeEnd; ++i)
                if (content.source[size_t(i)] >= 0)
                    return content.source[size_t(i)];
            decoded = block.decodedStart + block.decodedSize;
        }
        return -1;
    }

    // Bytes of the decoded stream (the files the directory places in it).
    std::string DecodedBytes(const std::string& archive, const ArchiveParts& parts, uint64_t offset, uint64_t size)
    {
        std::string out;
        for (const StoredBlock& block : parts.blocks)
        {
            if (offset + size <= block.decodedStart || offset >= block.decodedStart + block.decodedSize)
                continue;
            DecodedBlock content;
            if (!DecodeBlock(archive, block, content))
                return std::string();
            const uint64_t from = std::max(offset, block.decodedStart) - block.decodedStart;
            const uint64_t to = std::min(offset + size, block.decodedStart + block.decodedSize) - block.decodedStart;
            out += content.bytes.substr(size_t(from), size_t(to - from));
        }
        return out;
    }

    // Where a serialized file's parts lie (offsets from the file's start): its type table (the
    // entries after their count), its object table (the count and the entries) and its objects'
    // data. Found by reading the header and the metadata's first fields, and the object table by
    // its shape: a count, then that many entries whose data ranges follow one another from the
    // data area's start and whose type indexes name a stored type.
    struct SerializedLayout
    {
        bool read = false;
        uint64_t typeCountAt = 0, typeTableStart = 0;
        uint64_t objectTableStart = 0, objectTableEnd = 0;
        std::vector<uint64_t> objectEntries;  // each entry's data start; its size and type index follow (4 bytes each)
        uint64_t dataStart = 0, dataEnd = 0;
    };

    SerializedLayout FindSerializedLayout(const std::string& file)
    {
        SerializedLayout layout;
        constexpr uint64_t kHeaderSize = 20;
        if (file.size() < kHeaderSize)
            return layout;
        const uint64_t metadataSize = BigEndian(file, 0, 4), fileSize = BigEndian(file, 4, 4), version = BigEndian(file, 8, 4);
        const uint64_t dataOffset = BigEndian(file, 12, 4);
        const bool little = file[16] == 0;
        // The tests' bundles write the metadata after the header and 64-bit object ids.
        if (version < 14 || version > 17 || fileSize != file.size() || kHeaderSize + metadataSize > dataOffset || dataOffset > fileSize)
            return layout;
        auto number = [&](uint64_t at) -> uint64_t {
            uint64_t value = 0;
            for (int i = 0; i < 4; ++i)
                value |= uint64_t(uint8_t(file[size_t(at) + size_t(little ? i : 3 - i)])) << (8 * i);
            return value;
        };
        const uint64_t metadataEnd = kHeaderSize + metadataSize;
        const size_t versionEnd = file.find('\0', kHeaderSize);
        if (versionEnd == std::string::npos || versionEnd + 10 > metadataEnd)
            return layout;
        layout.typeCountAt = versionEnd + 1 + 4 + 1;  // past the engine version, the platform and the type-trees flag
        layout.typeTableStart = layout.typeCountAt + 4;
        const uint64_t typeCount = number(layout.typeCountAt);
        const uint64_t extra = version == 15 || version == 16 ? 3 : 0;  // the script index and the stripped flag
        const uint64_t dataSize = fileSize - dataOffset;
        for (uint64_t at = layout.typeTableStart; at + 4 <= metadataEnd; ++at)
        {
            const uint64_t count = number(at);
            if (count == 0 || count > (metadataEnd - at) / (20 + extra))
                continue;
            std::vector<uint64_t> entries;
            uint64_t next = at + 4, end = 0;
            for (uint64_t i = 0; i < count; ++i)
            {
                next += (4 - (next - kHeaderSize) % 4) % 4;
                if (next + 20 + extra > metadataEnd)
                    break;
                const uint64_t start = number(next + 8), size = number(next + 12), type = number(next + 16);
                if (start != (i == 0 ? 0 : (end + 7) / 8 * 8) || start + size > dataSize || type >= typeCount)
                    break;
                entries.push_back(next + 8);
                end = start + size;
                next += 20 + extra;
            }
            if (entries.size() != count)
                continue;
            layout.objectTableStart = at;
            layout.objectTableEnd = next;
            layout.objectEntries = entries;
            layout.dataStart = dataOffset;
            layout.dataEnd = fileSize;
            layout.read = true;
            break;
        }
        return layout;
    }

    enum class DamageKind
    {
        kFlip,       // the byte's bits inverted
        kOverwrite,  // eight bytes of 0xFF
        kCut,        // the file cut to its first `offset` bytes
    };

    enum class Exemption
    {
        kNone,
        // A byte of the player settings that reads as another valid value: with no checksum in the
        // format nothing can tell it from the shipped value. The colour space's other value ends the
        // start at the device check.
        kPlayerSettingsValue,
        // A byte of a type tree: a field whose stored name or type changed no longer matches its
        // class's field, and type-tree matching reads the object without it (the field keeps its
        // default: a script's event, say, loses its listener), as it reads data of an older class;
        // no line says so.
        kTypeTreeMatching,
    };

    struct Damage
    {
        std::string file;  // relative to the bundle
        std::string where;
        uint64_t offset = 0;
        DamageKind kind = DamageKind::kFlip;
        Exemption exemption = Exemption::kNone;
    };

    void AddArchiveDamages(const std::string& archive, const ArchiveParts& parts, std::vector<Damage>& damages)
    {
        auto add = [&](const std::string& where, uint64_t offset, DamageKind kind, Exemption exemption = Exemption::kNone) {
            if (offset + (kind == DamageKind::kOverwrite ? 8 : 1) <= archive.size())
                damages.push_back({kArchiveName, where, offset, kind, exemption});
        };
        // The header, the block table and the first stored bytes, flipped and overwritten.
        const std::vector<std::pair<std::string, uint64_t>> header = {
            {"the format version", parts.versionEnd - 1},
            {"the header's last field", parts.headerEnd - 1},
            {"the block count", parts.blockTable + 19},
            {"the first block's decoded size", parts.blockTable + 20},
            {"the first block's flags", parts.blockTable + 29},
            {"the first stored byte", parts.dataStart},
            {"the first file's header", parts.dataStart + 8},
            {"the first file's types", parts.dataStart + 48},
        };
        for (const auto& [where, offset] : header)
        {
            add(where + ", one byte flipped", offset, DamageKind::kFlip);
            add(where + ", eight bytes of 0xFF", offset, DamageKind::kOverwrite);
        }
        // Each field of each directory entry: the low bytes of the offset, the size and the flags,
        // and the path's first character.
        for (const DirectoryEntry& entry : parts.entries)
        {
            const std::string name = "the directory entry of " + entry.path;
            add(name + ", its offset", entry.at + 7, DamageKind::kFlip);
            add(name + ", its size", entry.at + 15, DamageKind::kFlip);
            add(name + ", its flags", entry.at + 19, DamageKind::kFlip);
            add(name + ", its path", entry.at + 20, DamageKind::kFlip);
        }
        // The first object of the first file (the player settings): the first 24 of its first 512
        // bytes that are stored as literals (most of its zeros and repeats are copies of earlier
        // bytes, which no single flip reaches alone).
        const DirectoryEntry& first = parts.entries.front();
        const std::string firstHeader = DecodedBytes(archive, parts, first.offset, 16);
        if (firstHeader.size() == 16)
        {
            const uint64_t objectStart = first.offset + BigEndian(firstHeader, 12, 4);
            const uint64_t objectEnd = std::min(objectStart + 512, first.offset + first.size);
            int64_t last = -1;
            int taken = 0;
            for (uint64_t k = 0; objectStart + k < objectEnd && taken < 24; ++k)
            {
                const int64_t at = LiteralAt(archive, parts, objectStart + k, objectStart + k + 1);
                if (at < 0 || at == last)
                    continue;
                add("the first object of " + first.path + ", its byte " + std::to_string(k), uint64_t(at), DamageKind::kFlip,
                    Exemption::kPlayerSettingsValue);
                last = at;
                ++taken;
            }
        }
        // Every serialized file's objects: their data at a tenth, the half and nine tenths.
        for (const DirectoryEntry& entry : parts.entries)
        {
            if ((entry.flags & 4) == 0)
                continue;
            const std::string header = DecodedBytes(archive, parts, entry.offset, 20);
            if (header.size() != 20)
                continue;
            const uint64_t dataOffset = BigEndian(header, 12, 4);
            if (dataOffset >= entry.size)
                continue;
            for (int percent : {10, 50, 90})
            {
                const uint64_t point = dataOffset + (entry.size - dataOffset) * uint64_t(percent) / 100;
                const int64_t at = LiteralAt(archive, parts, entry.offset + point, entry.offset + entry.size);
                if (at >= 0)
                    add(entry.path + "'s objects at " + std::to_string(percent) + " % of their data", uint64_t(at), DamageKind::kFlip);
            }
        }
        // The first scene's type table (its count, the first entry's class id, and points through
        // the entries and their type trees) and its object table (the count, and the data start,
        // size and type index of the first, the middle and the last object).
        for (const DirectoryEntry& entry : parts.entries)
        {
            if (entry.path != "level0")
                continue;
            const SerializedLayout layout = FindSerializedLayout(DecodedBytes(archive, parts, entry.offset, entry.size));
            if (!layout.read)
            {
                ADD_FAILURE() << "the tables of the first scene (" << entry.path << ") were not found";
                continue;
            }
            std::vector<std::tuple<std::string, uint64_t, Exemption>> points = {{"its type count", layout.typeCountAt, Exemption::kNone},
                                                                                {"its first type's class id", layout.typeTableStart, Exemption::kNone}};
            for (int percent : {10, 50, 90})
                points.push_back({"its type table at " + std::to_string(percent) + " %",
                                  layout.typeTableStart + (layout.objectTableStart - layout.typeTableStart) * uint64_t(percent) / 100,
                                  Exemption::kTypeTreeMatching});
            points.push_back({"its object count", layout.objectTableStart, Exemption::kNone});
            const size_t count = layout.objectEntries.size();
            for (const auto& [which, index] : {std::pair<const char*, size_t>{"first", 0}, {"middle", count / 2}, {"last", count - 1}})
            {
                points.push_back({std::string("its ") + which + " object's data start", layout.objectEntries[index], Exemption::kNone});
                points.push_back({std::string("its ") + which + " object's data size", layout.objectEntries[index] + 4, Exemption::kNone});
                points.push_back({std::string("its ") + which + " object's type index", layout.objectEntries[index] + 8, Exemption::kNone});
            }
            for (const auto& [where, point, exemption] : points)
            {
                const int64_t at = LiteralAt(archive, parts, entry.offset + point, entry.offset + layout.objectTableEnd);
                if (at >= 0)
                    add("the first scene (" + entry.path + "), " + where, uint64_t(at), DamageKind::kFlip, exemption);
            }
        }
        // The resource files (the sounds' and the streamed images'): their first bytes, where the
        // first resource's header lies, and every tenth of their length.
        for (const DirectoryEntry& entry : parts.entries)
        {
            if ((entry.flags & 4) != 0 || entry.size == 0)
                continue;
            std::vector<uint64_t> points = {0, 1, 2, 3, 8, 16, 24, 32};
            for (int tenth = 1; tenth < 10; ++tenth)
                points.push_back(entry.size * uint64_t(tenth) / 10);
            int64_t last = -1;
            for (uint64_t point : points)
            {
                const int64_t at = LiteralAt(archive, parts, entry.offset + point, entry.offset + entry.size);
                if (at >= 0 && at != last)
                    add(entry.path + " at its byte " + std::to_string(point), uint64_t(at), DamageKind::kFlip);
                last = at;
            }
        }
        // Every twentieth of the archive.
        for (int percent = 0; percent < 100; percent += 5)
        {
            const uint64_t offset = uint64_t(archive.size()) * uint64_t(percent) / 100;
            add(std::to_string(percent) + " %, one byte flipped", offset, DamageKind::kFlip);
            add(std::to_string(percent) + " %, eight bytes of 0xFF", offset, DamageKind::kOverwrite);
        }
    }

    struct Start
    {
        Damage damage;
        std::string bundle;  // the damaged copy
        std::string what;
        int exitCode = -1;  // -1: ended by a signal or not started
        std::string output, errors;
    };

    // A copy of the bundle at copy whose files are the original's (hard links where the folders
    // share a file system) but for the damaged one, written with the damage.
    bool CopyWithDamage(const std::filesystem::path& source, const std::filesystem::path& copy, const Damage& damage)
    {
        std::error_code error;
        std::filesystem::create_directories(copy, error);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source))
        {
            const std::filesystem::path relative = std::filesystem::relative(entry.path(), source);
            const std::filesystem::path target = copy / relative;
            if (entry.is_directory())
                std::filesystem::create_directories(target, error);
            else if (relative != damage.file)
            {
                std::filesystem::create_hard_link(entry.path(), target, error);
                if (error && !std::filesystem::copy_file(entry.path(), target, error))
                    return false;
            }
        }
        if (damage.file.empty())
            return true;
        std::string damaged = ReadWholeFile(source / damage.file);
        if (damage.offset >= damaged.size() && !(damage.kind == DamageKind::kCut && damage.offset == 0 && !damaged.empty()))
            return false;
        if (damage.kind == DamageKind::kCut)
            damaged.resize(size_t(damage.offset));
        else if (damage.kind == DamageKind::kOverwrite)
            damaged.replace(size_t(damage.offset), 8, 8, char(0xFF));
        else
            damaged[size_t(damage.offset)] = char(~uint8_t(damaged[size_t(damage.offset)]));
        std::ofstream file(copy / damage.file, std::ios::binary);
        file.write(damaged.data(), std::streamsize(damaged.size()));
        return bool(file);
    }

    // The player, headless and without sound output, a few frames at the fixed frame time and a
    // known seed, on one rasteriser thread, in a fresh home, with standard output and standard error
    // each into a file of its own. The test reads no pixel: the cameras draw at the lowest scale the
    // option takes (what is read and uploaded is the same at any scale; the frames cost less).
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
            if (name != "HOME" && name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_AUDIODRIVER" && name != "LP_NUM_THREADS" &&
                name != "VELTO_GAME_LOG")
                environment.push_back(entry);
        }
        // The game's log on: the game's own reads of its data (the definitions) say there what they found.
        environment.push_back("VELTO_GAME_LOG=1");
        environment.push_back("HOME=" + home.string());
        environment.push_back("SDL_AUDIODRIVER=dummy");
        environment.push_back("LP_NUM_THREADS=1");
        std::vector<std::string> arguments = {VELTO_PLAYER_EXECUTABLE, "--frame-time", "0.02", "--random-seed", "1", "--screen", "375x667",
                                              "--resolution-scale", "0.125", "--bundle", start.bundle, "--frames", kFrames};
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

    // The lines of a start's standard output as another start of the same bundle prints them: the
    // bundle's folder, and every number (times, sizes, handles), left out, and sorted (the loading
    // thread's lines fall between the main thread's where they may).
    std::vector<std::string> ComparableLines(const std::string& output, const std::string& bundle)
    {
        std::vector<std::string> lines;
        size_t begin = 0;
        while (begin < output.size())
        {
            size_t end = output.find('\n', begin);
            if (end == std::string::npos)
                end = output.size();
            std::string line = output.substr(begin, end - begin);
            for (size_t at; !bundle.empty() && (at = line.find(bundle)) != std::string::npos;)
                line.replace(at, bundle.size(), "<bundle>");
            std::string comparable;
            for (size_t i = 0; i < line.size(); ++i)
            {
                const bool digit = line[i] >= '0' && line[i] <= '9';
                if (!digit)
                    comparable += line[i];
                else if (comparable.empty() || comparable.back() != '#')
                    comparable += '#';
            }
            lines.push_back(comparable);
            begin = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The lines of the expected list that the actual one lacks, one a line.
    std::string MissingLines(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
    {
        std::vector<std::string> missing;
        std::set_difference(expected.begin(), expected.end(), actual.begin(), actual.end(), std::back_inserter(missing));
        std::string text;
        for (const std::string& line : missing)
            text += line + "\n";
        return text;
    }

    size_t Occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    // The repairs a start that reads damaged data may make and run on with: each family's own line,
    // as the loader or the device prints it, and the lines that follow from the repair (an error
    // each time a script uses what was left out). Every error message of such a start holds a line
    // of a repair the start made. (The game keeps definitions that do not read as they were only
    // where it has some with a level: at the start it has none, and the start ends on the damage.)
    struct RepairFamily
    {
        const char* name;
        std::vector<std::string> lines;    // a line that contains one of these is the repair's own
        std::vector<std::string> follows;  // lines that come of the repair, once its own line came
    };
    const std::vector<RepairFamily>& RepairFamilies()
    {
        static const std::vector<RepairFamily> families = {
            {"a component that did not load removed from its game object",
             {"! Removing it!", "Component could not be loaded when loading game object. Cleaning up!"},
             {"CheckConsistency: GameObject does not reference component ", "Transform component could not be found on game object. Adding one!",
              "CheckConsistency: Transform child has another parent"}},
            {"a component whose game object reference is broken given back to its game object", {"has a broken GameObject reference. Fixing!"},
             {"CheckConsistency: GameObject does not reference component "}},
            {"an object whose class is not produced left out", {"Could not produce class with ID "}, {}},
            {"a behaviour whose script is missing kept without it", {"on this Behaviour is missing!", "The referenced script on this Behaviour (Game Object '"}, {}},
            {"a shader program that did not compile left out", {"Creation of internal variant of shader '", "Creation of compute kernel '"},
             {"Kernel at index ("}},
        };
        return families;
    }

    // The family whose own line (or, with follows, a following line) the line is, or -1.
    int RepairFamilyOf(const std::string& line, bool follows = false)
    {
        const std::vector<RepairFamily>& families = RepairFamilies();
        for (size_t f = 0; f < families.size(); ++f)
        {
            for (const std::string& text : families[f].lines)
                if (line.find(text) != std::string::npos)
                    return int(f);
            if (follows)
                for (const std::string& text : families[f].follows)
                    if (line.find(text) != std::string::npos)
                        return int(f);
        }
        return -1;
    }

    std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    // The families of the repair lines on either stream, in the order of their first line.
    std::vector<int> RepairFamiliesOf(const Start& start)
    {
        std::vector<int> found;
        for (const std::string* stream : {&start.output, &start.errors})
            for (const std::string& line : Lines(*stream))
                if (const int family = RepairFamilyOf(line); family >= 0 && std::find(found.begin(), found.end(), family) == found.end())
                    found.push_back(family);
        return found;
    }

    // A log message on standard error: its lines up to the empty one that ends it (the message's
    // text, its stack, a line of one space and its "(Filename: ...)" line).
    std::vector<std::vector<std::string>> ErrorMessages(const std::string& errors)
    {
        std::vector<std::vector<std::string>> messages(1);
        for (const std::string& line : Lines(errors))
        {
            if (line.empty() || line == "\r")
            {
                if (!messages.back().empty())
                    messages.emplace_back();
                continue;
            }
            messages.back().push_back(line);
        }
        if (messages.back().empty())
            messages.pop_back();
        // A script's error has an empty line between its stack and its "[<file> line <n>]" and
        // "(Filename: ...)" lines: those belong to the message before them.
        std::vector<std::vector<std::string>> merged;
        for (std::vector<std::string>& message : messages)
        {
            const bool placeOnly = std::all_of(message.begin(), message.end(), [](const std::string& line) {
                const size_t first = line.find_first_not_of(' ');
                return first == std::string::npos || line[first] == '[' || line.compare(first, 10, "(Filename:") == 0;
            });
            if (placeOnly && !merged.empty())
                merged.back().insert(merged.back().end(), message.begin(), message.end());
            else
                merged.push_back(std::move(message));
        }
        return merged;
    }

    void CheckEveryDamagedStart(const char* bundle, const char* tag)
    {
        const std::filesystem::path source = std::filesystem::canonical(bundle);
        const std::string archive = ReadWholeFile(source / kArchiveName);
        const ArchiveParts parts = FindArchiveParts(archive);
        ASSERT_TRUE(parts.read) << "the archive's header, block table or directory does not read";

        // First the bundle as it is: it runs clean, or no damaged start could.
        std::vector<Damage> damages = {{"", "no damage", 0, DamageKind::kFlip, Exemption::kNone}};
        AddArchiveDamages(archive, parts, damages);
        // Every other data file of the bundle, flipped at every twentieth of its length.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(source))
        {
            const std::string relative = std::filesystem::relative(entry.path(), source).string();
            if (!entry.is_regular_file() || relative == kArchiveName)
                continue;
            const uint64_t size = entry.file_size();
            for (int percent = 0; percent < 100 && size > 0; percent += 5)
                damages.push_back({relative, std::to_string(percent) + " %, one byte flipped", size * uint64_t(percent) / 100, DamageKind::kFlip,
                                   Exemption::kNone});
            // The game's definitions also cut short, as a write that stopped halfway leaves them.
            if (relative == kDefinitionsName && size > 0)
            {
                damages.push_back({relative, "cut at the half", size / 2, DamageKind::kCut, Exemption::kNone});
                damages.push_back({relative, "cut to nothing", 0, DamageKind::kCut, Exemption::kNone});
            }
        }

        const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("velto-damage-" + std::string(tag) + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        std::vector<Start> starts(damages.size());
        for (size_t i = 0; i < damages.size(); ++i)
        {
            starts[i].damage = damages[i];
            starts[i].what = damages[i].file.empty() ? damages[i].where : damages[i].file + ": " + damages[i].where + " (byte " + std::to_string(damages[i].offset) + ")";
        }
        // A few starts at a time: each is a process of its own, and the order of the runs changes
        // nothing in them. Each copy is made just before its start and removed after it, so that
        // no more copies than starts take the disk at once.
        std::atomic<size_t> next{0};
        std::vector<char> copied(starts.size(), 0);
        std::vector<std::thread> pool;
        for (int t = 0; t < kParallelStarts; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next.fetch_add(1)) < starts.size();)
                {
                    const std::filesystem::path copy = folder / std::to_string(i) / "bundle";
                    copied[i] = CopyWithDamage(source, copy, starts[i].damage) ? 1 : 0;
                    if (copied[i] == 0)
                        continue;
                    starts[i].bundle = std::filesystem::canonical(copy).string();
                    RunStart(starts[i], folder / std::to_string(i));
                    std::error_code error;
                    std::filesystem::remove_all(folder / std::to_string(i), error);
                }
            });
        for (std::thread& thread : pool)
            thread.join();
        std::filesystem::remove_all(folder);

        const std::vector<std::string> cleanLines = ComparableLines(starts[0].output, starts[0].bundle);
        size_t refused = 0, clean = 0;
        std::vector<std::vector<std::string>> repaired(RepairFamilies().size());
        std::vector<std::string> matchedAway;  // starts that type-tree matching read without a changed field
        for (size_t i = 0; i < starts.size(); ++i)
        {
            const Start& start = starts[i];
            SCOPED_TRACE(start.what);
            ASSERT_EQ(1, copied[i]) << "the damaged copy could not be written";
            if (start.damage.file.empty())
            {
                EXPECT_EQ(0, start.exitCode) << start.output;
                EXPECT_EQ(0u, ErrorLines(start.errors)) << "the undamaged bundle ran with errors:\n" << start.errors;
                continue;
            }
            if (start.exitCode == 0 && !RepairFamiliesOf(start).empty())
            {
                // A start that ran on after a repair: each of its error messages is one of its
                // repairs' or follows from one.
                const std::vector<int> families = RepairFamiliesOf(start);
                for (const std::vector<std::string>& message : ErrorMessages(start.errors))
                    EXPECT_TRUE(std::any_of(message.begin(), message.end(),
                                            [&](const std::string& line) {
                                                return std::find(families.begin(), families.end(), RepairFamilyOf(line, true)) != families.end();
                                            }))
                        << "a start ran on after a repair with another error:\n" << start.errors;
                for (int family : families)
                    repaired[size_t(family)].push_back(start.what);
                continue;
            }
            if (start.exitCode == 0)
            {
                ++clean;
                EXPECT_EQ(0u, ErrorLines(start.errors)) << "a start ran on with read errors:\n" << start.errors;
                // Running clean is doing all the undamaged bundle's start does: a file the start
                // needs that went missing without a read error would leave an empty scene. A value
                // that reads as another valid one may add warnings (a setting corrected, a script's
                // complaint), which are no error lines.
                const std::string missing = MissingLines(cleanLines, ComparableLines(start.output, start.bundle));
                if (!missing.empty() && start.damage.exemption == Exemption::kTypeTreeMatching && ErrorLines(start.errors) == 0)
                {
                    --clean;
                    matchedAway.push_back(start.what);
                    continue;
                }
                EXPECT_EQ("", missing) << "a start ran, but without what the undamaged bundle's start does";
                continue;
            }
            ++refused;
            EXPECT_EQ(1, start.exitCode) << start.what << "\n" << start.errors << start.output;
            const std::string named = "The player data file '";
            if (start.damage.exemption == Exemption::kPlayerSettingsValue && start.output.find(named) == std::string::npos &&
                start.output.find("PlayerInitEngineGraphics: GPU not supported; ") != std::string::npos)
                continue;
            // The line naming the file (in the bundle's data) and its first problem, once on each
            // stream, before any other line that ends the start.
            for (const std::string* stream : {&start.output, &start.errors})
            {
                const size_t at = stream->find(named);
                EXPECT_NE(std::string::npos, at) << *stream;
                if (at == std::string::npos)
                    continue;
                EXPECT_EQ(1u, Occurrences(*stream, named)) << *stream;
                const size_t end = stream->find('\n', at);
                const std::string line = stream->substr(at, end - at);
                EXPECT_TRUE(line.starts_with(named + start.bundle + "/")) << line;
                EXPECT_NE(std::string::npos, line.find("' could not be read (")) << line;
                EXPECT_TRUE(line.ends_with("), quitting player!")) << line;
                EXPECT_EQ(std::string::npos, line.find("could not be read ()")) << line;
            }
            const size_t managersMissing = start.output.find("No GlobalGameManagers file was found at ");
            if (managersMissing != std::string::npos)
                EXPECT_LT(start.output.find(named), managersMissing) << start.output;
            // A damaged start never reaches the clean end; only damage that a loading thread notes
            // after the player began to terminate is told after it.
            const size_t terminated = start.output.find("-> applicationWillTerminate()");
            if (terminated != std::string::npos)
                EXPECT_NE(std::string::npos, start.output.find("a data file did not read while the player ran", terminated)) << start.output;
        }
        // The damages reach the reads: some stop the start.
        EXPECT_GT(refused, 0u);
        // The outcomes, by family.
        std::printf("%s: %zu starts: %zu refused with the damage line, %zu clean\n", tag, starts.size(), refused, clean);
        for (size_t f = 0; f < repaired.size(); ++f)
        {
            std::printf("  %zu ran on after %s%s\n", repaired[f].size(), RepairFamilies()[f].name, repaired[f].empty() ? "" : ":");
            for (const std::string& what : repaired[f])
                std::printf("    %s\n", what.c_str());
        }
        std::printf("  %zu ran on with a field of a changed type tree left out by type-tree matching, without a line%s\n", matchedAway.size(),
                    matchedAway.empty() ? "" : ":");
        for (const std::string& what : matchedAway)
            std::printf("    %s\n", what.c_str());
    }
}

TEST(DamagedDataProcessTest, NoDamagedGameDataStartsWithReadErrors) { CheckEveryDamagedStart(VELTO_GAME_BUNDLE, "game"); }

TEST(DamagedDataProcessTest, NoDamagedSampleDataStartsWithReadErrors) { CheckEveryDamagedStart(VELTO_SAMPLE_BUNDLE, "sample"); }
