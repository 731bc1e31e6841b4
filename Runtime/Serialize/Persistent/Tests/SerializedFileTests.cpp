// Serialized files: the header and metadata of every format version in both byte orders, with and
// without type trees; the checks and messages of damaged and foreign files; reading objects by the
// streamed read or through the stored tree; re-typed retired scripts and script references of old
// files.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Serialize/Persistent/SerializedFile.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/Harness/Objects/TestClassIDs.h"

using namespace serializedwriter;

namespace
{
    // An opened file, released at the end of the test.
    struct OpenedFile
    {
        SerializedFile* file = nullptr;
        int32_t result = 0;
        // Opening does not assert: the outcome is kept in result, so the same helper serves files
        // that must open and files that must be refused.
        OpenedFile(const std::string& path, uint32_t options = 0, uint32_t offset = 0, int64_t size = -1)
        {
            file = VELTO_NEW(SerializedFile, kMemSerialization, kMemSerialization);
            ResourceImageGroup images;
            result = file->InitializeRead(core::string(path.c_str()), images, 7168, false, options, offset, size);
        }
        // Releases the file after a failed opening too. A temporary such as
        // OpenedFile(path).result is therefore released at the end of its statement.
        ~OpenedFile() { file->Release(); }
        SerializedFile* operator->() { return file; }
    };

    // The caller does not free the asset; it stays in the object table until DeleteAllObjects
    // runs, at the latest in TearDown.
    SavedAsset* NewAsset(const char* name, float value, int32_t count)
    {
        SavedAsset* asset = CreateObjectOfType<SavedAsset>();
        asset->name = name;
        asset->value = value;
        asset->count = count;
        return asset;
    }

    // Gives the bytes a file would store for a plain struct that is not an Object, such as
    // OldSavedAsset. The swap flag turns the little-endian order of the host into big-endian.
    template<class T>
    std::vector<uint8_t> StreamedBytes(T& data, bool bigEndian)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter stream(bytes);
        StreamWriteTransfer transfer(stream, uint32_t(kTransferReadWriteFromSerializedFile) | (bigEndian ? uint32_t(kTransferSwapEndianess) : 0u));
        TransferRoot(transfer, data);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // The counterpart of StreamedBytes for a real object: it writes through the object's own
    // streamed transfer instead of starting at a transfer root.
    std::vector<uint8_t> AssetBytes(SavedAsset& asset, bool bigEndian)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryStreamWriter stream(bytes);
        StreamWriteTransfer transfer(stream, uint32_t(kTransferReadWriteFromSerializedFile) | (bigEndian ? uint32_t(kTransferSwapEndianess) : 0u));
        asset.TransferStreamedWrite(transfer);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    class SerializedFileTest : public PersistentTest
    {
    protected:
        // Two assets (local ids 1 and 5) and one external, in the given shape.
        std::string WriteTwoAssets(const Options& options, const std::string& name, BuildInfo* info = nullptr)
        {
            SerializedFileWriter writer;
            writer.options = options;
            // Names of four-byte multiples: version 3 trees carry no alignment flags, so such a file
            // is read field by field without padding.
            writer.AddObject(*NewAsset("abcd", 1.5f, 7), 1);
            // Ids 1 and 5 leave a gap, so tests can check that id 3 is absent and that the highest
            // id is 5, not the object count of 2. Both float values are exact in binary and can be
            // compared with EXPECT_EQ.
            writer.AddObject(*NewAsset("efghijkl", -2.25f, 9), 5);
            writer.AddExternal("library/other.assets", GUID{{1, 2, 3, 4}}, 3);
            return Write(writer, name, info);
        }

        // Returns an empty vector when the file cannot be opened and records no failure itself, so
        // a caller notices only through what it does with the bytes.
        std::vector<uint8_t> ReadAll(const std::string& path)
        {
            std::vector<uint8_t> bytes;
            FILE* f = fopen(path.c_str(), "rb");
            if (f == nullptr)
                return bytes;
            uint8_t buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
                bytes.insert(bytes.end(), buffer, buffer + n);
            fclose(f);
            return bytes;
        }
    };
}

// Writes and reads back 42 files: versions 2 to 12 in two byte orders with trees (22), and
// versions 13 to 17 in two byte orders with and without trees (20).
TEST_F(SerializedFileTest, EveryVersionByteOrderAndTreeChoiceReadsBackWhatWasWritten)
{
    for (uint32_t version = 2; version <= 17; ++version)
    {
        for (int big = 0; big <= 1; ++big)
        {
            // Counts down from with trees to without. For version 12 the lower bound is 1 and the
            // loop runs once; for version 13 it is 0 and the loop runs twice.
            for (int trees = 1; trees >= (version >= 13 ? 0 : 1); --trees)
            {
                SCOPED_TRACE("version " + std::to_string(version) + (big ? " big-endian" : " little-endian") + (trees ? " with trees" : " without trees"));
                Options options;
                options.version = version;
                options.bigEndian = big != 0;
                options.typeTrees = trees != 0;
                // The name holds all three choices, so no two rounds share a file: version 17,
                // big-endian, without trees is "v17_10".
                const std::string path = WriteTwoAssets(options, "v" + std::to_string(version) + "_" + std::to_string(big) + std::to_string(trees));

                OpenedFile file(path);
                ASSERT_EQ(file.result, kSerializedFileLoadOK);
                EXPECT_EQ(file->GetFormatVersion(), version);
                EXPECT_EQ(file->GetFileEndianess(), big);
                EXPECT_EQ(file->HasTypeTrees(), trees != 0);
                // Files below version 8 report -2 whatever the options say; from version 8 on, the
                // platform the writer stored comes back.
                EXPECT_EQ(file->GetTargetPlatform(), version >= 8 ? 9 : -2);
                EXPECT_TRUE(file->HasObject(1));
                EXPECT_TRUE(file->HasObject(5));
                EXPECT_FALSE(file->HasObject(3));
                EXPECT_EQ(file->GetHighestLocalID(), 5);
                EXPECT_EQ(file->GetTypeOfObject(5), TYPEOF(TextAsset));
                ASSERT_EQ(file->GetExternalCount(), 1u);
                EXPECT_STREQ(file->GetExternal(0).pathName.c_str(), "library/other.assets");
                // The GUID and the type of an external are compared from version 5 on; for older
                // files only the path name is.
                if (version >= 5)
                {
                    EXPECT_EQ(file->GetExternal(0).guid, (GUID{{1, 2, 3, 4}}));
                    EXPECT_EQ(file->GetExternal(0).type, 3);
                }

                SavedAsset* first = CreateObjectOfType<SavedAsset>();
                SavedAsset* second = CreateObjectOfType<SavedAsset>();
                const TypeTree* tree = nullptr;
                // Starts as true although most rounds expect false, so a read that left the flag
                // unset would be caught.
                bool throughTree = true;
                file->ReadObject(1, 0, true, &tree, &throughTree, *first);
                EXPECT_EQ(tree != nullptr, trees != 0);
                // Version 3 trees store no alignment flags: the layout compares unequal.
                EXPECT_EQ(throughTree, version == 3);
                // Both out-parameters may be null when the caller does not need the tree or the
                // way the object was read.
                file->ReadObject(5, 0, true, nullptr, nullptr, *second);
                EXPECT_STREQ(first->name.c_str(), "abcd");
                EXPECT_EQ(first->value, 1.5f);
                EXPECT_EQ(first->count, 7);
                EXPECT_TRUE(first->IsPersistent());
                EXPECT_STREQ(second->name.c_str(), "efghijkl");
                EXPECT_EQ(second->value, -2.25f);
                EXPECT_EQ(second->count, 9);
                // Each round makes four assets, two to write and two to read into; deleting them
                // here keeps the object table from growing through all rounds.
                DeleteAllObjects();
            }
        }
    }
}

// Each case starts from the bytes of one good file, damages a single thing and opens the result.
// The return code must match and nothing may be logged.
TEST_F(SerializedFileTest, DamagedHeadersAreRefusedWithTheirResult)
{
    Options options;
    BuildInfo info;
    const std::string path = WriteTwoAssets(options, "good", &info);
    const std::vector<uint8_t> good = ReadAll(path);
    // The leftover-byte case below needs this gap. With padding after the metadata, declaring one
    // byte more still ends before the object data, so the refusal comes from the unread byte and
    // not from an overlap.
    ASSERT_LT(info.metadataEnd, info.dataOffset) << "the byte after the metadata is padding";

    struct Case
    {
        const char* what;
        void (*damage)(std::vector<uint8_t>&, const BuildInfo&);
        int32_t result;
    };
    // The patches use the header's layout: metadata size at byte 0, declared file size at 4,
    // version at 8, data offset at 12, each 32-bit big-endian, and the byte order flag at 16. A
    // declared size one byte beyond the file is refused, while 100 extra bytes after the declared
    // size are accepted.
    const Case cases[] = {
        { "19 bytes", [](std::vector<uint8_t>& b, const BuildInfo&) { b.resize(19); }, kSerializedFileLoadInvalid },
        { "version 18 is too new", [](std::vector<uint8_t>& b, const BuildInfo&) { PatchBigEndian32(b, 8, 18); }, kSerializedFileLoadTooNew },
        { "version 1", [](std::vector<uint8_t>& b, const BuildInfo&) { PatchBigEndian32(b, 8, 1); }, kSerializedFileLoadInvalid },
        { "metadata size of all ones", [](std::vector<uint8_t>& b, const BuildInfo&) { PatchBigEndian32(b, 0, 0xFFFFFFFFu); }, kSerializedFileLoadInvalid },
        { "declared size beyond the file", [](std::vector<uint8_t>& b, const BuildInfo& i) { PatchBigEndian32(b, 4, i.fileSize + 1); }, kSerializedFileLoadInvalid },
        { "data offset beyond the declared size", [](std::vector<uint8_t>& b, const BuildInfo& i) { PatchBigEndian32(b, 12, i.fileSize + 4); }, kSerializedFileLoadInvalid },
        { "byte order 2", [](std::vector<uint8_t>& b, const BuildInfo&) { b[16] = 2; }, kSerializedFileLoadInvalid },
        { "one byte left over after the metadata", [](std::vector<uint8_t>& b, const BuildInfo& i) { PatchBigEndian32(b, 0, i.metadataSize + 1); }, kSerializedFileLoadInvalid },
        { "metadata running past the file", [](std::vector<uint8_t>& b, const BuildInfo& i) { PatchBigEndian32(b, 0, i.fileSize); }, kSerializedFileLoadInvalid },
        { "trailing bytes after the declared size", [](std::vector<uint8_t>& b, const BuildInfo&) { b.insert(b.end(), 100, 0xAB); }, kSerializedFileLoadOK },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes, info);
        ASSERT_TRUE(WriteBytes(Path("damaged"), bytes));
        // Created after the file is written and before it is opened, so the text holds only what
        // the opening logs.
        LogLines log;
        OpenedFile file(Path("damaged"));
        EXPECT_EQ(file.result, c.result);
        // Only the named messages are logged; these failures are silent.
        EXPECT_EQ(log.Text(), "");
    }

    // Files of versions below 9 keep their metadata at the end.
    options.version = 8;
    // This call overwrites info, so the sizes used below belong to the version 8 file and no
    // longer to the first one.
    const std::string old = WriteTwoAssets(options, "old", &info);
    std::vector<uint8_t> bytes = ReadAll(old);
    PatchBigEndian32(bytes, 0, 0);
    ASSERT_TRUE(WriteBytes(Path("old-empty-metadata"), bytes));
    EXPECT_EQ(OpenedFile(Path("old-empty-metadata")).result, kSerializedFileLoadInvalid);
    // Patches the same four bytes again, replacing the zero of the previous check with a size one
    // byte larger than the whole file.
    PatchBigEndian32(bytes, 0, info.fileSize + 1);
    ASSERT_TRUE(WriteBytes(Path("old-large-metadata"), bytes));
    EXPECT_EQ(OpenedFile(Path("old-large-metadata")).result, kSerializedFileLoadInvalid);
}

// Covers refusals that do explain themselves in the log, next to similar files that must open
// without a message.
TEST_F(SerializedFileTest, ForeignAndDamagedMetadataLogTheirMessages)
{
    struct Case
    {
        const char* what;
        uint32_t version;
        bool trees;
        int32_t platform;
        const char* engineVersion;
        const char* message;   // null: opens
    };
    // Without trees the engine version has to match, except that a version text ending in a line
    // feed and 2 is accepted; the same ending with 3 is not. With trees a different engine version
    // opens. The build target is refused even when trees are present.
    const Case cases[] = {
        { "another build target", 17, true, 13, "2018.1.4f1",
          "The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build AssetBundles using the build target platform that it is used by.\nFile's Build target is: 13\n" },
        { "another engine version without trees", 17, false, 9, "2017.4.1f1",
          "Invalid serialized file version. File: \"%PATH%\". Expected version: 2018.1.4f1. Actual version: 2017.4.1f1." },
        { "a line feed followed by 2", 17, false, 9, "anything at all\n2", nullptr },
        { "a line feed followed by 3", 15, false, 9, "anything\n3",
          "Invalid serialized file version. File: \"%PATH%\". Expected version: 2018.1.4f1. Actual version: anything\n3." },
        { "another engine version with trees", 17, true, 9, "2017.4.1f1", nullptr },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Options options;
        options.version = c.version;
        options.typeTrees = c.trees;
        options.targetPlatform = c.platform;
        options.engineVersion = c.engineVersion;
        // All cases share one file name. The OpenedFile of a round is released at the end of that
        // round, before the next one writes the file again.
        const std::string path = WriteTwoAssets(options, "case");
        LogLines log;
        OpenedFile file(path);
        if (c.message == nullptr)
        {
            EXPECT_EQ(file.result, kSerializedFileLoadOK);
            EXPECT_EQ(log.Text(), "");
            continue;
        }
        EXPECT_EQ(file.result, kSerializedFileLoadInvalid);
        std::string expected = c.message;
        // The folder is only known at run time, so the table holds a marker of six characters that
        // is replaced by the real path. Messages without the marker are compared as they stand.
        const size_t at = expected.find("%PATH%");
        if (at != std::string::npos)
            expected.replace(at, 6, path);
        EXPECT_TRUE(log.Contains(expected)) << log.Text();
    }

    // Files up to version 15 must describe at least one class.
    {
        // No object is added, so the writer has no class to describe.
        SerializedFileWriter writer;
        writer.options.version = 15;
        const std::string path = Write(writer, "no-types");
        LogLines log;
        EXPECT_EQ(OpenedFile(path).result, kSerializedFileLoadInvalid);
        EXPECT_TRUE(log.Contains("Unable to load type information from this file.")) << log.Text();
    }
    // The built-in resources file is not held to the engine version.
    {
        // Version "1.0" without trees would be refused like the second case above; only the option
        // passed on opening lifts the check.
        Options options;
        options.typeTrees = false;
        options.engineVersion = "1.0";
        const std::string path = WriteTwoAssets(options, "builtin");
        EXPECT_EQ(OpenedFile(path, kSerializedFileIsBuiltinResources).result, kSerializedFileLoadOK);
    }
}

// Damages the table entry of the second object. An entry begins with the start of the data,
// followed by its size, each 32 bits in the file's byte order.
TEST_F(SerializedFileTest, ObjectTablesThatDoNotFitTheFileAreInvalid)
{
    for (uint32_t version : { 17u, 16u, 8u })
    {
        SCOPED_TRACE("version " + std::to_string(version));
        Options options;
        options.version = version;
        // Only the version 16 file is big-endian, so the table checks run in both byte orders
        // without another loop.
        options.bigEndian = version == 16;
        BuildInfo info;
        const std::string path = WriteTwoAssets(options, "table", &info);
        std::vector<uint8_t> bytes = ReadAll(path);

        // The second object's data past the end of the file.
        std::vector<uint8_t> past = bytes;
        // A size of 0x100000 is one megabyte, far more than a file with two small assets holds.
        PatchValue32(past, info.objectEntryPositions[1] + 4, 0x100000, options.bigEndian);
        ASSERT_TRUE(WriteBytes(Path("past"), past));
        {
            LogLines log;
            OpenedFile file(Path("past"));
            EXPECT_EQ(file.result, kSerializedFileLoadInvalid);
            EXPECT_TRUE(log.Contains("Invalid serialized file. File: \"" + Path("past") + "\"")) << log.Text();
        }
        // A start and size whose sum overflows 32 bits.
        std::vector<uint8_t> overflow = bytes;
        // 0xFFFFFFF0 plus 0x20 is 0x100000010, which wraps to 0x10 in 32 bits. A check that added
        // the two as 32-bit numbers would take the object for one near the start of the file and
        // let it pass.
        PatchValue32(overflow, info.objectEntryPositions[1], 0xFFFFFFF0u, options.bigEndian);
        PatchValue32(overflow, info.objectEntryPositions[1] + 4, 0x20, options.bigEndian);
        ASSERT_TRUE(WriteBytes(Path("overflow"), overflow));
        EXPECT_EQ(OpenedFile(Path("overflow")).result, kSerializedFileLoadInvalid);

        if (version == 16)
        {
            // Two objects of one class entry that disagree on being stripped.
            std::vector<uint8_t> stripped = bytes;
            // Start, size and type index take four bytes each and two more bytes follow, so the
            // flag lies at offset 14 of the entry. Setting it for one of the two objects is enough
            // to make them disagree.
            stripped[info.objectEntryPositions[1] + 4 + 4 + 4 + 2] = 1;
            ASSERT_TRUE(WriteBytes(Path("stripped"), stripped));
            LogLines log;
            EXPECT_EQ(OpenedFile(Path("stripped")).result, kSerializedFileLoadInvalid);
            EXPECT_TRUE(log.Contains("Invalid serialized file. File: \"" + Path("stripped") + "\"")) << log.Text();

            // A type index past the type table.
            std::vector<uint8_t> type = bytes;
            // Both assets share one class entry, so 0 is the only valid index. The last argument
            // is a plain true because this block runs only for the big-endian version 16 file.
            PatchValue32(type, info.objectEntryPositions[1] + 8, 7, true);
            ASSERT_TRUE(WriteBytes(Path("type"), type));
            EXPECT_EQ(OpenedFile(Path("type")).result, kSerializedFileLoadInvalid);
        }
    }
}

TEST_F(SerializedFileTest, FilesOfFourGigabytesOrMoreAreTooLarge)
{
    const std::string path = Path("huge");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 4294967296 is one byte more than the largest 32-bit size, 4294967295. The file holds only
    // zeros and so has no usable header, yet the expected result is "too large": the size counts
    // before the content.
    ASSERT_EQ(ftruncate(fd, off_t(4294967296ll)), 0);   // sparse: no disk space is used
    close(fd);
    LogLines log;
    OpenedFile file(path);
    EXPECT_EQ(file.result, kSerializedFileLoadTooLarge);
    EXPECT_TRUE(log.Contains("Serialized file size of 4.00 GB (4294967296 bytes) exceeds maximum. File name: " + path + ".")) << log.Text();
    EXPECT_TRUE(log.Contains("(4294967295 bytes) cannot be loaded by the player.")) << log.Text();
}

// The inner file sits 64 bytes into the outer one, with 32 bytes after it. The filler differs
// before and after, and neither looks like a header, so a read that forgot the offset would fail.
TEST_F(SerializedFileTest, AFileInsideALargerOneIsReadFromItsOffset)
{
    Options options;
    const std::string path = WriteTwoAssets(options, "inner");
    std::vector<uint8_t> inner = ReadAll(path);
    std::vector<uint8_t> outer(64 + inner.size() + 32, 0x77);
    std::fill(outer.begin(), outer.begin() + 64, uint8_t(0x5A));
    std::copy(inner.begin(), inner.end(), outer.begin() + 64);
    ASSERT_TRUE(WriteBytes(Path("outer"), outer));

    OpenedFile file(Path("outer"), 0, 64, int64_t(inner.size()));
    ASSERT_EQ(file.result, kSerializedFileLoadOK);
    SavedAsset* asset = CreateObjectOfType<SavedAsset>();
    // The offset has to be applied to object data as well as to the header, which is why an object
    // is read and not just the file opened.
    file->ReadObject(5, 0, false, nullptr, nullptr, *asset);
    EXPECT_STREQ(asset->name.c_str(), "efghijkl");

    // A readable length that ends before the declared size.
    EXPECT_EQ(OpenedFile(Path("outer"), 0, 64, int64_t(inner.size()) - 1).result, kSerializedFileLoadInvalid);
}

// Follows the layoutDiffers value of a type entry: -1 until an object of that type is first read,
// then 1 if the stored layout differs from the class or 0 if it is the same.
TEST_F(SerializedFileTest, AStoredLayoutThatDiffersIsReadThroughItsTreeOnceDecided)
{
    // An older layout of the class: the value was an int.
    OldSavedAsset old;
    old.name = "old!";
    old.value = 42;
    old.count = 3;
    TypeTree oldTree;
    // The tree comes from the same struct as the bytes, so the two agree with each other and
    // differ only from SavedAsset, which has a float value and an additional reference.
    GenerateTypeTreeOf(old, oldTree, kTransferReadWriteFromSerializedFile);

    for (int big = 0; big <= 1; ++big)
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        SerializedFileWriter writer;
        writer.options.bigEndian = big != 0;
        // Two objects with one tree share a type entry. Together with the asset of the current
        // layout added below, the file has three objects but two types.
        for (int64_t id : { 1, 2 })
        {
            RawObject raw;
            raw.localID = id;
            raw.classID = ClassID::TextAsset;
            raw.data = StreamedBytes(old, big != 0);
            raw.tree = &oldTree;
            writer.AddRawObject(raw);
        }
        // Stored with the current layout, so it gets the second type entry and shows that the
        // decision is made for each type, not for the whole file.
        writer.AddObject(*NewAsset("same", 0.5f, 1), 3);
        const std::string path = Write(writer, "layouts" + std::to_string(big));

        OpenedFile file(path);
        ASSERT_EQ(file.result, kSerializedFileLoadOK);
        ASSERT_EQ(file->GetTypes().size(), 2u);
        EXPECT_EQ(file->GetTypes()[0].layoutDiffers, -1);

        SavedAsset* asset = CreateObjectOfType<SavedAsset>();
        bool throughTree = false;
        file->ReadObject(1, 0, true, nullptr, &throughTree, *asset);
        EXPECT_TRUE(throughTree);
        // Reading object 1 settled the question for this entry, as the -1 checked before has
        // become 1.
        EXPECT_EQ(file->GetTypes()[0].layoutDiffers, 1);
        // The stored int is converted into the float field.
        EXPECT_EQ(asset->value, 42.0f);
        EXPECT_EQ(asset->count, 3);
        EXPECT_STREQ(asset->name.c_str(), "old!");

        SavedAsset* current = CreateObjectOfType<SavedAsset>();
        file->ReadObject(3, 0, true, nullptr, &throughTree, *current);
        EXPECT_FALSE(throughTree);
        EXPECT_EQ(file->GetTypes()[1].layoutDiffers, 0);
        EXPECT_EQ(current->value, 0.5f);
        DeleteAllObjects();
    }
}

// Each object is stored with four bytes more than its layout uses. The streamed read must report
// both numbers, while the read through a differing tree must stay silent.
TEST_F(SerializedFileTest, StoredDataOfAnotherSizeIsReportedOnTheStreamedPathOnly)
{
    SavedAsset* source = NewAsset("size", 2.0f, 4);
    const std::vector<uint8_t> exact = AssetBytes(*source, false);
    std::vector<uint8_t> longer = exact;
    longer.insert(longer.end(), 4, 0);
    // "Read" in the message is what the class consumes and "expected" is what the file stores, so
    // the shorter length belongs to the first and the longer to the second.
    const std::string read = std::to_string(exact.size());
    const std::string expected = std::to_string(longer.size());
    // Equal to the layout of the class, so the object takes the streamed path although the file
    // has trees, and the mismatch is still reported.
    TypeTree currentTree;
    GenerateTypeTree(*source, currentTree, kTransferReadWriteFromSerializedFile);
    OldSavedAsset old;
    TypeTree oldTree;
    GenerateTypeTreeOf(old, oldTree, kTransferReadWriteFromSerializedFile);

    struct Case
    {
        const char* what;
        int32_t classID;
        bool trees;
        const TypeTree* tree;
        std::string message;   // empty: nothing is reported
    };
    const Case cases[] = {
        { "engine class without trees", ClassID::TextAsset, false, nullptr,
          "Mismatched serialization in the builtin class 'TextAsset'. (Read " + read + " bytes but expected " + expected + " bytes)" },
        { "engine class with an equal tree", ClassID::TextAsset, true, &currentTree,
          "Mismatched serialization in the builtin class 'TextAsset'. (Read " + read + " bytes but expected " + expected + " bytes)" },
        { "class the build does not know", 999, false, nullptr,
          "Mismatched serialization in the unknown class with type id '999'. (Read " + read + " bytes but expected " + expected + " bytes)" },
        { "script behaviour", ClassID::MonoBehaviour, false, nullptr,
          "A script behaviour (script unknown or not yet loaded) has a different serialization layout when loading. (Read " + read +
              " bytes but expected " + expected + " bytes)\nDid you #ifdef VELTO_EDITOR a section of your serialized properties in any of your scripts?" },
        { "read through a differing tree", ClassID::TextAsset, true, &oldTree, "" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SerializedFileWriter writer;
        writer.options.typeTrees = c.trees;
        RawObject raw;
        raw.localID = 1;
        raw.classID = c.classID;
        // The differing-tree case needs bytes in the old layout, and it gets four extra bytes as
        // well. Its empty log therefore shows that the excess is ignored on that path, not that it
        // was absent.
        raw.data = c.tree == &oldTree ? StreamedBytes(old, false) : longer;
        if (c.tree == &oldTree)
            raw.data.insert(raw.data.end(), 4, 0);
        raw.tree = c.tree;
        writer.AddRawObject(raw);
        const std::string path = Write(writer, "sizes");
        OpenedFile file(path);
        ASSERT_EQ(file.result, kSerializedFileLoadOK);
        // A SavedAsset is read in all cases, whatever class id the file holds. The wording of the
        // message follows the id stored in the file, not the object passed in.
        SavedAsset* asset = CreateObjectOfType<SavedAsset>();
        LogLines log;
        file->ReadObject(1, 0, true, nullptr, nullptr, *asset);
        if (c.message.empty())
            EXPECT_EQ(log.Text(), "");
        else
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
}

TEST_F(SerializedFileTest, ObjectsOfTheBuiltinResourcesAreHidden)
{
    Options options;
    const std::string path = WriteTwoAssets(options, "resources");
    OpenedFile file(path, kSerializedFileIsBuiltinResources);
    ASSERT_EQ(file.result, kSerializedFileLoadOK);
    SavedAsset* asset = CreateObjectOfType<SavedAsset>();
    // 0x40 is 64, a bit outside the expected 63. Flags that were merely added would give 127, so
    // the check shows that the old value is replaced.
    asset->SetHideFlags(0x40);
    file->ReadObject(1, 0, true, nullptr, nullptr, *asset);
    EXPECT_EQ(asset->GetHideFlags(), 63);
}

TEST_F(SerializedFileTest, AShortReadIsNeverParsedAsObjectData)
{
    SerializedFileWriter writer;
    // Longer than what one system read brings in, so that the object's end is read only after
    // the file has shrunk.
    SavedAsset* big = NewAsset("", 3.0f, 5);
    std::string text(100000, ' ');
    // The letters repeat every 26 characters, so a block from a wrong position shows up: a shift
    // of 4096 bytes is 14 letters off, because 4096 leaves 14 when divided by 26.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    big->name = core::string(text.c_str());
    writer.AddObject(*big, 1);
    BuildInfo info;
    const std::string path = Write(writer, "shrinking", &info);
    OpenedFile file(path);
    ASSERT_EQ(file.result, kSerializedFileLoadOK);

    // The file shrinks under the open file: the blocks of the object can no longer be read whole.
    ASSERT_EQ(truncate(path.c_str(), off_t(info.objects[0].position + 100)), 0);
    SavedAsset* asset = CreateObjectOfType<SavedAsset>();
    LogLines log;
    file->ReadObject(1, 0, true, nullptr, nullptr, *asset);
    EXPECT_TRUE(log.Contains("is corrupted!")) << log.Text();
    // Value and count lie behind the text, in the part that is gone. They must come out as zero
    // and not as the 3.0 and 5 that were written.
    EXPECT_EQ(asset->value, 0.0f);
    EXPECT_EQ(asset->count, 0);
    // What was read before the shrink is the file's own text; after it only zeros, never the bytes
    // a buffer held for another position.
    const std::string name(asset->name.c_str(), asset->name.size());
    // The number of characters before the first zero, or the whole length if there is none. It
    // must be below 100000, or the shrink would have had no effect on the read.
    const size_t readable = name.find('\0') == std::string::npos ? name.size() : name.find('\0');
    EXPECT_LT(readable, text.size());
    EXPECT_EQ(text.substr(0, readable), name.substr(0, readable));
    EXPECT_EQ(std::string(name.size() - readable, '\0'), name.substr(readable));
}

TEST_F(SerializedFileTest, RetiredBuiltinScriptsAreRetyped)
{
    struct Case
    {
        const char* what;
        const char* path;
        GUID guid;
        int64_t scriptLocalID;
        int32_t expectedClass;
    };
    // The first two rows match by one property each, the path in any case or the GUID. The third
    // matches by both but has another script id, and the last has the right id but a GUID that
    // differs in its first number. Only the first two change class.
    const Case cases[] = {
        { "named built-in resources, any case", "Library/Velto Default Resources", GUID{{9, 9, 9, 9}}, 12000, TestClassID::MissingBuiltinScript },
        { "built-in resources by GUID", "somewhere/else", GUID{{0, 0, 14, 0}}, 12000, TestClassID::MissingBuiltinScript },
        { "another script of the built-in resources", "library/velto default resources", GUID{{0, 0, 14, 0}}, 11999, ClassID::MonoBehaviour },
        { "another file", "scripts.assets", GUID{{1, 0, 14, 0}}, 12000, ClassID::MonoBehaviour },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SerializedFileWriter writer;
        const int32_t external = writer.AddExternal(c.path, c.guid, 0);
        // The object carries no data of its own. The class is decided when the file is opened,
        // from the script reference, so nothing has to be read.
        RawObject raw;
        raw.localID = 3;
        raw.classID = ClassID::MonoBehaviour;
        raw.scriptTypeIndex = writer.AddScript(external, c.scriptLocalID);
        writer.AddRawObject(raw);
        OpenedFile file(Write(writer, "scripts"));
        ASSERT_EQ(file.result, kSerializedFileLoadOK);
        const TypeRecord* type = file->GetTypeOfObject(3);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->persistentTypeID, c.expectedClass);
        if (c.expectedClass == TestClassID::MissingBuiltinScript)
        {
            // Without a factory no object of this type can be created.
            EXPECT_EQ(type->factory, nullptr);
        }
    }
}

TEST_F(SerializedFileTest, OldFilesTakeScriptsFromTheBehavioursData)
{
    // A script behaviour of a version 10 file: its tree says where "m_Script" lies in its data.
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    tree.SetType(root, "MonoBehaviour");
    tree.SetName(root, "Base");
    auto addPointer = [&](const char* name, const char* type) {
        TypeTreeIterator node = tree.AddChild(tree.Root());
        tree.SetType(node, type);
        tree.SetName(node, name);
        tree.GetNodeMutable(node).m_ByteSize = 8;
        // The pointer node is remembered by its index, and a new iterator is made from it for each
        // child, because adding children changes the tree.
        const size_t index = node.GetIndex();
        for (const char* field : { "m_FileID", "m_PathID" })
        {
            TypeTreeIterator child = tree.AddChild(TypeTreeIterator(&tree, index));
            tree.SetType(child, "int");
            tree.SetName(child, field);
            tree.GetNodeMutable(child).m_ByteSize = 4;
        }
    };
    addPointer("m_GameObject", "PPtr<GameObject>");
    TypeTreeIterator enabled = tree.AddChild(tree.Root());
    tree.SetType(enabled, "UInt8");
    tree.SetName(enabled, "m_Enabled");
    tree.GetNodeMutable(enabled).m_ByteSize = 1;
    // m_Enabled is the single byte at 8. The align flag moves the next field from 9 to 12; without
    // it m_Script would be looked for in the wrong place.
    tree.GetNodeMutable(enabled).m_MetaFlag = kMetaFlagAlignBytes;
    addPointer("m_Script", "PPtr<MonoScript>");
    // 8 bytes for m_GameObject, 1 for m_Enabled, 3 of padding and 8 for m_Script make 20.
    tree.GetNodeMutable(tree.Root()).m_ByteSize = 20;

    // Builds data that fits the tree above: the enabled byte at 8, the file id of the script at 12
    // and its path id at 16. The ids are written in the byte order of the file, because raw data
    // is stored as given.
    auto behaviourData = [](int32_t fileID, int32_t pathID, bool big) {
        std::vector<uint8_t> data(20, 0);
        data[8] = 1;
        std::vector<uint8_t> patched = data;
        PatchValue32(patched, 12, uint32_t(fileID), big);
        PatchValue32(patched, 16, uint32_t(pathID), big);
        return patched;
    };

    for (int big = 0; big <= 1; ++big)
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        SerializedFileWriter writer;
        writer.options.version = 10;
        writer.options.bigEndian = big != 0;
        // The first two behaviours name the same script and the third another, so two script types
        // are expected for three objects. The pairs are only compared as identifiers; the scripts
        // themselves are not loaded.
        const int32_t scripts[3][2] = { { 0, 77 }, { 0, 77 }, { 2, 5 } };
        for (int i = 0; i < 3; ++i)
        {
            // No script type index is set, so the reference can only come from the object's data.
            RawObject raw;
            raw.localID = i + 1;
            raw.classID = ClassID::MonoBehaviour;
            raw.tree = &tree;
            raw.data = behaviourData(scripts[i][0], scripts[i][1], big != 0);
            writer.AddRawObject(raw);
        }
        OpenedFile file(Write(writer, "behaviours"));
        ASSERT_EQ(file.result, kSerializedFileLoadOK);
        ASSERT_EQ(file->GetScriptTypes().size(), 2u);
        for (int i = 0; i < 3; ++i)
        {
            const TypeRecord* type = nullptr;
            LocalSerializedObjectIdentifier script;
            MemLabelId label;
            ASSERT_TRUE(file->GetProduceData(i + 1, type, script, label));
            EXPECT_EQ(type, TYPEOF(MonoBehaviour));
            EXPECT_EQ(script.localSerializedFileIndex, scripts[i][0]);
            EXPECT_EQ(script.localIdentifierInFile, scripts[i][1]);
        }
        // The third behaviour runs another script: it has a type entry of its own.
        EXPECT_EQ(file->GetTypes().size(), 2u);
    }

    // A behaviour whose tree has no "m_Script".
    TypeTree bare;
    bare.SetType(bare.Root(), "MonoBehaviour");
    bare.SetName(bare.Root(), "Base");
    SerializedFileWriter writer;
    writer.options.version = 10;
    RawObject raw;
    raw.localID = 1;
    raw.classID = ClassID::MonoBehaviour;
    raw.tree = &bare;
    raw.data = std::vector<uint8_t>(8, 0);
    writer.AddRawObject(raw);
    const std::string path = Write(writer, "no-script");
    LogLines log;
    EXPECT_EQ(OpenedFile(path).result, kSerializedFileLoadInvalid);
    EXPECT_TRUE(log.Contains("Script extraction failure")) << log.Text();
}

TEST_F(SerializedFileTest, OldFilesNameTypesByKeyAndTakeMissingClassesFromTheirObjects)
{
    TypeTree assetTree;
    SavedAsset* source = NewAsset("keys", 6.0f, 2);
    // Generated from the current class, so the stored layout is really the same. Reading through
    // the tree below can then only come from the check being switched off for this type.
    GenerateTypeTree(*source, assetTree, kTransferReadWriteFromSerializedFile);
    SerializedFileWriter writer;
    writer.options.version = 15;
    RawObject raw;
    raw.localID = 4;
    raw.classID = ClassID::TextAsset;
    raw.hasTypeKey = true;
    raw.typeKey = -3;   // a negative key names no class: the object's own class id is taken
    raw.tree = &assetTree;
    raw.data = AssetBytes(*source, false);
    writer.AddRawObject(raw);
    OpenedFile file(Write(writer, "keys"));
    ASSERT_EQ(file.result, kSerializedFileLoadOK);
    EXPECT_EQ(file->GetTypeOfObject(4), TYPEOF(TextAsset));
    ASSERT_EQ(file->GetTypes().size(), 1u);
    EXPECT_FALSE(file->GetTypes()[0].layoutCheckAllowed);

    // Without the layout check the stored tree is used for reading.
    SavedAsset* asset = CreateObjectOfType<SavedAsset>();
    // Both ways of reading would give 6.0 here, so this flag is what tells them apart.
    bool throughTree = false;
    file->ReadObject(4, 0, true, nullptr, &throughTree, *asset);
    EXPECT_TRUE(throughTree);
    EXPECT_EQ(asset->value, 6.0f);
}
