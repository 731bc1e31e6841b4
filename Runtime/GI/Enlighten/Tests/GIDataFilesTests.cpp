// The loaders of the eight GI data kinds on sample files, on the damaged copies, and with the quiet
// flag. Every test also checks (in the fixture) that the kit's allocations are all given back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Platform/GIKit/GeoAllocator.h"
#include "Runtime/GI/Enlighten/GIDataFileOpening.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/Tests/GITestSupport.h"
#include "Testing/GIWriter/GIWriter.h"

namespace
{
    // The system and the probe set have separate hashes, since a file's path is made from its hash
    // and its tag.
    const Hash128 kGIFilesSystem(0x0123456789abcdefull, 0x1122334455667788ull);
    const Hash128 kGIFilesProbeSet(0x00aa00bb00cc00ddull, 0x99);

    // Compares a loaded block with the sample block the writer makes for the same tag and size. An
    // empty block must carry a null pointer; any other must start on a 16-byte boundary. The null
    // and alignment tests come before the memcmp, so a null pointer gives false instead of being
    // read. The solver must be 5 in either case.
    bool GIBlockHolds(const Enlighten::DataBlock& block, uint16_t tag, size_t size)
    {
        const giwriter::Bytes expected = giwriter::SampleBlockBytes(tag, size);
        return block.tag == tag && block.solver == 5 && block.length == int32_t(size) &&
               (size == 0 ? block.data == nullptr
                          : block.data != nullptr && (reinterpret_cast<uintptr_t>(block.data) & 15) == 0 &&
                                memcmp(block.data, expected.data(), size) == 0);
    }

    // Loads a file of the tag with its loader and releases what it gave; answers what the loader did.
    struct GILoadResult
    {
        // The return value and the object are kept apart because they can disagree: a quiet load
        // of an unreadable file returns true and still leaves the pointer null.
        bool returned = false;
        bool object = false;
    };
    // Picks the loader by the tag and notes whether it returned true and whether it set the
    // pointer, before anything is released. The object is released here because the fixture
    // expects the kit's allocations back by the end of the test. The quiet flag goes to the loader
    // unchanged.
    GILoadResult GILoadKind(const std::string& tag, const std::string& folder, const Hash128& hash, bool quiet)
    {
        GILoadResult result;
        const core::string gi(folder.c_str());
        if (tag == giwriter::kInputWorkspaceTag)
        {
            Enlighten::InputWorkspace* out = nullptr;
            result.returned = LoadInputWorkspaceFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            // The Enlighten release functions are called even when the load left the pointer null;
            // the objects released through their own Release() need the null check first, as a
            // member call needs an object.
            Enlighten::ReleaseInputWorkspace(out);
        }
        else if (tag == giwriter::kVisibilityTag)
        {
            Enlighten::VisibilityData* out = nullptr;
            result.returned = LoadVisibilityDataFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            Enlighten::ReleaseVisibilityData(out);
        }
        else if (tag == giwriter::kMaterialDataTag)
        {
            Enlighten::ClusterAlbedoWorkspaceMaterialData* out = nullptr;
            result.returned = LoadMaterialDataFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(out);
        }
        else if (tag == giwriter::kSystemCoreTag)
        {
            Enlighten::RadSystemCore* out = nullptr;
            result.returned = LoadSystemCoreFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            Enlighten::ReleaseRadSystemCore(out);
        }
        else if (tag == giwriter::kRGBXTextureTag)
        {
            Geo::GeoRGBXTexture* out = nullptr;
            result.returned = LoadRGBXTextureFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            if (out != nullptr)
                out->Release();
        }
        else if (tag == giwriter::kChartIndexMapTag)
        {
            GIChartIndexMap* out = nullptr;
            result.returned = LoadChartIndexMapFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            if (out != nullptr)
            {
                // Of the chart maps loaded through this helper, only the one with width 0 gives an
                // object, so the map must be empty here: no grid, and a height of 0 along with the
                // width. A test that loads a full map this way would fail.
                EXPECT_EQ(nullptr, out->grid);
                EXPECT_EQ(0, out->width);
                EXPECT_EQ(0, out->height);
                out->Release();
            }
        }
        else if (tag == giwriter::kProbeSetCoreTag)
        {
            Enlighten::RadProbeSetCore* out = nullptr;
            result.returned = LoadProbeSetCoreFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            Enlighten::ReleaseRadProbeSetCore(out);
        }
        else
        {
            // The last branch takes whatever tag did not match above, so a new kind of file
            // without a branch of its own would be read as probe set positions.
            ProbeSetPositions* out = nullptr;
            result.returned = LoadProbeSetPositionsFile(out, gi, hash, kGIPlatformSolver, quiet);
            result.object = out != nullptr;
            if (out != nullptr)
            {
                // The positions file that loads through this helper is the one with a count of 0;
                // a file with entries would fail this check.
                EXPECT_EQ(0u, out->size);
                out->Release();
            }
        }
        return result;
    }

    using GIDataFilesTest = GIDataTest;
}

TEST_F(GIDataFilesTest, LoadsEveryKindOfASystemAndAProbeSet)
{
    // 64 × 32 becomes the output size the system core reports further down; the 4 on the next line
    // becomes the probe count and the number of positions.
    ASSERT_TRUE(giwriter::WriteSampleSystem(folder, kGIFilesSystem, 64, 32));
    ASSERT_TRUE(giwriter::WriteSampleProbeSet(folder, kGIFilesProbeSet, 4));
    const core::string gi(folder.c_str());

    Enlighten::InputWorkspace* workspace = nullptr;
    ASSERT_TRUE(LoadInputWorkspaceFile(workspace, gi, kGIFilesSystem, kGIPlatformSolver, false));
    ASSERT_NE(nullptr, workspace);
    // The first and last of the 16 identifier bytes are checked, so an identifier read from the
    // wrong offset or cut short shows up.
    EXPECT_EQ(0x10, workspace->identifier[0]);
    EXPECT_EQ(0x1f, workspace->identifier[15]);
    EXPECT_TRUE(GIBlockHolds(workspace->main, 1, 96));
    EXPECT_TRUE(GIBlockHolds(workspace->optional[0], 2, 8));
    EXPECT_TRUE(GIBlockHolds(workspace->optional[1], 3, 0));
    EXPECT_TRUE(GIBlockHolds(workspace->optional[2], 4, 24));
    // The 4 bit is missing here, where optional[1] is empty, and it is the only bit set in the
    // system core below, where optional[1] is the one optional block with data.
    EXPECT_EQ(2u | 8u | 16u, workspace->presence);
    Enlighten::ReleaseInputWorkspace(workspace);

    Enlighten::VisibilityData* visibility = nullptr;
    ASSERT_TRUE(LoadVisibilityDataFile(visibility, gi, kGIFilesSystem, kGIPlatformSolver, false));
    // An assertion, not an expectation, because the memcmp below reads 256 bytes from the data.
    ASSERT_EQ(256, visibility->length);
    EXPECT_EQ(0, memcmp(visibility->data, giwriter::SampleVisibilityData().data(), 256));
    Enlighten::ReleaseVisibilityData(visibility);

    Enlighten::ClusterAlbedoWorkspaceMaterialData* material = nullptr;
    ASSERT_TRUE(LoadMaterialDataFile(material, gi, kGIFilesSystem, kGIPlatformSolver, false));
    EXPECT_TRUE(GIBlockHolds(material->first, 11, 40));
    EXPECT_TRUE(GIBlockHolds(material->second, 12, 64));
    Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData(material);

    // Only the middle optional block is read; the large ones around it are passed over by length.
    Enlighten::RadSystemCore* core = nullptr;
    ASSERT_TRUE(LoadSystemCoreFile(core, gi, kGIFilesSystem, kGIPlatformSolver, false));
    EXPECT_EQ(64, core->GetOutputWidth());
    EXPECT_EQ(32, core->GetOutputHeight());
    EXPECT_TRUE(GIBlockHolds(core->main, 21, 128));
    // A block that was passed over still has its tag but a null data pointer, so the tag alone
    // does not show that a block was read.
    EXPECT_EQ(nullptr, core->optional[0].data);
    EXPECT_EQ(22, core->optional[0].tag);
    EXPECT_TRUE(GIBlockHolds(core->optional[1], 23, 48));
    EXPECT_EQ(nullptr, core->optional[2].data);
    EXPECT_EQ(24, core->optional[2].tag);
    EXPECT_EQ(4u, core->presence);
    Enlighten::ReleaseRadSystemCore(core);

    Geo::GeoRGBXTexture* texture = nullptr;
    ASSERT_TRUE(LoadRGBXTextureFile(texture, gi, kGIFilesSystem, kGIPlatformSolver, false));
    EXPECT_EQ(4u, texture->GetWidth());
    EXPECT_EQ(2u, texture->GetHeight());
    EXPECT_EQ(7u, texture->GetExtra()[0]);
    EXPECT_EQ(9u, texture->GetExtra()[1]);
    // 4 × 2 texels of 4 bytes each make the 32 bytes compared.
    EXPECT_EQ(0, memcmp(texture->GetTexels(), giwriter::SampleRGBXTexture().texels.data(), 32));
    texture->Release();

    GIChartIndexMap* map = nullptr;
    ASSERT_TRUE(LoadChartIndexMapFile(map, gi, kGIFilesSystem, kGIPlatformSolver, false));
    // The sizes are asserted before the grid is read: 3 × 2 gives the 6 entries copied below.
    ASSERT_EQ(3, map->width);
    ASSERT_EQ(2, map->height);
    EXPECT_EQ(std::vector<int32_t>({0, 0, 1, 1, 2, 2}), std::vector<int32_t>(map->grid, map->grid + 6));
    map->Release();

    Enlighten::RadProbeSetCore* probes = nullptr;
    ASSERT_TRUE(LoadProbeSetCoreFile(probes, gi, kGIFilesProbeSet, kGIPlatformSolver, false));
    EXPECT_EQ(4, probes->GetProbeCount());
    // Block i has tag 31 + i and 16 × (i + 1) bytes: tags 31 to 35 with 16, 32, 48, 64 and 80
    // bytes. As the sizes differ, swapped blocks fail.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(GIBlockHolds(probes->optional[i], uint16_t(31 + i), size_t(16 * (i + 1)))) << i;
    Enlighten::ReleaseRadProbeSetCore(probes);

    ProbeSetPositions* positions = nullptr;
    ASSERT_TRUE(LoadProbeSetPositionsFile(positions, gi, kGIFilesProbeSet, kGIPlatformSolver, false));
    ASSERT_EQ(4u, positions->size);
    EXPECT_EQ(3.0f, positions->entries[3].x);
    EXPECT_EQ(-3.0f, positions->entries[3].z);
    positions->Release();

    // The loads above were loud, so an empty log means that none of them reported a problem.
    EXPECT_TRUE(logged.empty());
}

TEST_F(GIDataFilesTest, DamagedFilesAreRefusedWithTheKitsMessageThenTheFileOrLoadAsTheLayoutSays)
{
    struct Case
    {
        giwriter::Damage damage;
        // Stands for both the return value and the object, which agree in the loud loads tested
        // here.
        bool loads;
        const char* kitMessage; // the start of the kit's report, or null for none
    };
    // The kit's messages carry numbers from the damaged bytes: the truncated visibility file
    // claims 256 bytes and has 126 left. Version 16 is refused without a kit message, so the
    // loader's line stands alone. The last three still load: an unknown chunk is reported but does
    // not stop the load, and a zero width or count gives an empty object.
    const Case cases[] = {
        {giwriter::kDamageWrongMagic, false, "ReadInputWorkspace failed : invalid data format"},
        {giwriter::kDamageVersion16, false, nullptr},
        {giwriter::kDamageTruncatedMaterial, false,
         "ReadClusterAlbedoWorkspaceMaterialData failed : corrupt data (a length of 64 bytes with 54 bytes left)"},
        {giwriter::kDamageTruncatedVisibility, false, "ReadVisibilityData failed : corrupt data (a length of 256 bytes with 126 bytes left)"},
        {giwriter::kDamageNegativeBlockLength, false, "ReadInputWorkspace failed : corrupt data"},
        {giwriter::kDamageHugeBlockLength, false, "ReadRadSystemCore failed : corrupt data (a length of 2147483647 bytes with "},
        {giwriter::kDamageHugeVisibility, false, "ReadVisibilityData failed : corrupt data (a length of 2147483647 bytes with 256 bytes left)"},
        {giwriter::kDamageUnknownRGBXChunk, true, "Unknown block : JUNK\n"},
        {giwriter::kDamageChartMapWidth0, true, nullptr},
        {giwriter::kDamagePositionsCount0, true, nullptr},
    };
    for (const Case& c : cases)
    {
        const giwriter::DamagedFile damaged = giwriter::MakeDamagedFile(c.damage);
        SCOPED_TRACE(damaged.name);
        // Log and peak size are cleared per case; otherwise a message or a large allocation from
        // an earlier case would count against this one.
        logged.clear();
        Geo::ResetLargestAllocationSize();
        ASSERT_TRUE(giwriter::WriteFile(folder, kGIFilesSystem, damaged.tag, damaged.bytes));

        const GILoadResult result = GILoadKind(damaged.tag, folder, kGIFilesSystem, false);
        EXPECT_EQ(c.loads, result.returned);
        EXPECT_EQ(c.loads, result.object);
        // Nothing is allocated beyond what the file holds.
        EXPECT_LE(Geo::GetLargestAllocationSize(), damaged.bytes.size() + 256);

        // The kit speaks first, then the loader names the file. A refused file with a kit message
        // gives two lines, version 16 one, the unknown chunk one, and an empty map or position
        // list none.
        std::vector<std::string> expected;
        if (c.kitMessage != nullptr)
            expected.push_back(c.kitMessage);
        if (!c.loads)
            expected.push_back("Failed reading from: '" + giwriter::RelativePath(kGIFilesSystem, damaged.tag) + "'.\n");
        // Equal sizes are asserted first because the loop indexes the log by the length of the
        // expected list. The comparison is by prefix, so a kit message may go on after the listed
        // text.
        ASSERT_EQ(expected.size(), logged.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(0u, logged[i].find(expected[i])) << logged[i];
    }
}

TEST_F(GIDataFilesTest, SizesInRecordsAreCheckedAgainstTheFileBeforeAllocating)
{
    struct Case
    {
        const char* name;
        const char* tag;
        giwriter::Bytes bytes;
    };
    giwriter::ChartIndexMapContent bigMap;
    // 65536 × 65536 is 2^32, which wraps to 0 in 32 bits, so a check on a 32-bit product would see
    // an empty map.
    bigMap.width = 65536;
    bigMap.height = 65536;
    giwriter::ChartIndexMapContent negativeMap;
    // -4 × -4 is 16, so the product alone looks valid; the sign of the sides has to be checked.
    negativeMap.width = -4;
    negativeMap.height = -4;
    giwriter::Bytes manyPositions = giwriter::WriteProbeSetPositions(giwriter::SampleProbeSetPositions(2));
    // The count is little-endian at the start of the file, so byte 3 is its top byte: 02 00 00 00
    // becomes 02 00 00 10.
    manyPositions[3] = 0x10; // 0x10000002 entries claimed, 2 present
    giwriter::RGBXContent bigTexture = giwriter::SampleRGBXTexture();
    giwriter::Bytes bigTextureBytes = giwriter::WriteRGBXTexture(bigTexture);
    // Counted from the end: 32 texel bytes, then 16 bytes of body header that start with the
    // width, whose top byte is at + 3. The width 4 becomes 0x40000004, and 0x40000004 × 2 × 4
    // bytes is 0x200000020, which wraps in 32 bits to 32, just what the file holds.
    bigTextureBytes[bigTextureBytes.size() - 32 - 16 + 3] = 0x40; // width 0x40000004
    // A form and its body whose lengths agree with each other and with the body's 65536 x 16383
    // texels, but not with the file.
    giwriter::Bytes hugeForm = giwriter::WriteRGBXTexture(giwriter::SampleRGBXTexture());
    // Overwrites four bytes in little-endian order and leaves the size of the file as it is:
    // 0x3FFF is stored as FF 3F 00 00.
    const auto putWord = [](giwriter::Bytes& bytes, size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
    };
    // The lengths nest: the body starts at offset 32 and would end at 0xFFFC0030, inside the
    // form's end at 8 + 0xFFFFFFF0 = 0xFFFFFFF8. 0x10000 × 0x3FFF × 4 = 0xFFFC0000 texel bytes fit
    // the body as well, so it takes a comparison with the real file size to refuse it.
    putWord(hugeForm, 4, 0xFFFFFFF0u);   // FORM length
    putWord(hugeForm, 28, 0xFFFC0010u);  // BODY length: 16 + 0xFFFC0000 texel bytes
    putWord(hugeForm, 32, 0x10000u);     // width
    putWord(hugeForm, 36, 0x3FFFu);      // height
    const Case cases[] = {
        {"ecm of 65536 x 65536", giwriter::kChartIndexMapTag, giwriter::WriteChartIndexMap(bigMap)},
        {"rgb form and body longer than the file", giwriter::kRGBXTextureTag, hugeForm},
        {"ecm of -4 x -4", giwriter::kChartIndexMapTag, giwriter::WriteChartIndexMap(negativeMap)},
        {"pos claiming more entries than it holds", giwriter::kProbeSetPositionsTag, manyPositions},
        {"rgb body larger than its chunk", giwriter::kRGBXTextureTag, bigTextureBytes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        logged.clear();
        Geo::ResetLargestAllocationSize();
        // The positions case too is written and loaded under the system's hash; writer and loader
        // agree on the path because both get the same hash and tag.
        ASSERT_TRUE(giwriter::WriteFile(folder, kGIFilesSystem, c.tag, c.bytes));
        const GILoadResult result = GILoadKind(c.tag, folder, kGIFilesSystem, false);
        EXPECT_FALSE(result.returned);
        EXPECT_FALSE(result.object);
        EXPECT_LE(Geo::GetLargestAllocationSize(), c.bytes.size() + 256);
        // back() needs a line to exist. Just the last line is compared, so a kit report ahead of
        // it may have any wording.
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ("Failed reading from: '" + giwriter::RelativePath(kGIFilesSystem, c.tag) + "'.\n", logged.back());
    }
}

TEST_F(GIDataFilesTest, QuietLoadsOfUnreadableAndMissingFiles)
{
    const giwriter::DamagedFile damaged = giwriter::MakeDamagedFile(giwriter::kDamageVersion16);
    // The visibility kind is not written here, which the second half of the test relies on.
    ASSERT_TRUE(giwriter::WriteFile(folder, kGIFilesSystem, damaged.tag, damaged.bytes));

    // Present but unreadable: true and no object, and nothing said.
    GILoadResult result = GILoadKind(damaged.tag, folder, kGIFilesSystem, true);
    EXPECT_TRUE(result.returned);
    EXPECT_FALSE(result.object);
    EXPECT_TRUE(logged.empty());

    // Missing: false, quietly; loud, the opener names it and the loader adds nothing.
    result = GILoadKind(giwriter::kVisibilityTag, folder, kGIFilesSystem, true);
    EXPECT_FALSE(result.returned);
    EXPECT_TRUE(logged.empty());
    result = GILoadKind(giwriter::kVisibilityTag, folder, kGIFilesSystem, false);
    EXPECT_FALSE(result.returned);
    // The quiet loads left the log empty, so the one line here comes from the loud load.
    ASSERT_EQ(1u, logged.size());
    EXPECT_EQ(0u, logged[0].find("Failed opening GI file at relative path: '" +
                                 giwriter::RelativePath(kGIFilesSystem, giwriter::kVisibilityTag) + "'."));
}
