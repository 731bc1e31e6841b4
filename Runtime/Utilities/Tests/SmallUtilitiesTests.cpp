/*
 * Checks a set of small, independent helpers for text conversion, reference counts, checksums,
 * identifiers, bit words, buffers, chunked output and cached positions against known results and
 * edge cases. Several tests walk a table of inputs and expected outputs, with SCOPED_TRACE naming
 * the row that failed. Ownership is checked by comparing pointers, flags and live counts. Where
 * memory is released, a sanitizer build adds what the assertions can't see.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Utilities/AlignedGrowableBuffer.h"
#include "Runtime/Utilities/BitSetWords.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/ChunkedTextOutput.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/DateTimeTicks.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/QuantizedPositionCache.h"
#include "Runtime/Utilities/UTF16String.h"
#include "Runtime/Utilities/WeakPtr.h"

namespace
{
    // Copies by length and not up to a terminator, so it also works for views whose characters
    // have no closing zero.
    std::vector<uint16_t> Units(const UTF16String& s) { return std::vector<uint16_t>(s.text, s.text + s.length); }
}

TEST(UTF16String, ConvertsUTF8IncludingSurrogatePairsAndMalformedBytes)
{
    struct Case
    {
        const char* utf8;
        std::vector<uint16_t> units;
    };
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00. Each malformed sequence here becomes a single U+FFFD, whether it has
    // one, two or three bytes.
    const Case cases[] = {
        {"", {}},
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},        // é t é
        {"\xE2\x82\xAC", {0x20AC}},                       // euro sign
        {"\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}},     // U+1F600: a surrogate pair
        {"a\xFFz", {'a', 0xFFFD, 'z'}},                   // invalid byte
        {"\xE2\x82", {0xFFFD}},                           // cut sequence at the end
        {"\xC0\xAF", {0xFFFD}},                           // overlong encoding
        {"\xED\xA0\x80", {0xFFFD}},                       // encoded surrogate
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        UTF16String s(c.utf8);
        EXPECT_EQ(c.units, Units(s));
        // This holds for the empty text too: it owns a buffer with just the terminator.
        EXPECT_EQ(1u, s.owns);
        EXPECT_EQ(0, s.text[s.length]);  // owned text is zero-terminated
    }

    // Null differs from an empty string: the length is 0 as well, but nothing is owned.
    UTF16String none(nullptr);
    EXPECT_EQ(0, none.length);
    EXPECT_EQ(0u, none.owns);
}

TEST(UTF16String, CopiesOwnTheirTextAndManagedStringsAreOnlyReferenced)
{
    UTF16String original("h\xC3\xA9llo", kMemUTF16String);
    // The copy lives under the label passed here, not under the label of its source.
    UTF16String copy(original, kMemDefault);
    EXPECT_EQ(Units(original), Units(copy));
    EXPECT_NE(original.text, copy.text);
    EXPECT_EQ(kMemDefault, copy.label);
    EXPECT_EQ(1u, copy.owns);

    // A managed string's characters are referred to, not copied.
    const uint16_t managed[] = {'x', 'y'};
    UTF16String view;
    // The view borrows the array, so the array has to stay alive while the view is read.
    view.AssignManaged(managed, 2);
    EXPECT_EQ(managed, view.text);
    EXPECT_EQ(2, view.length);
    EXPECT_EQ(0u, view.owns);

    // Assigning from the view copies (owned afterwards); the earlier text is freed.
    copy = view;
    EXPECT_EQ((std::vector<uint16_t>{'x', 'y'}), Units(copy));
    EXPECT_NE(managed, copy.text);
    EXPECT_EQ(1u, copy.owns);
    const UTF16String& self = copy;
    // Self-assignment must keep the text. Freeing the old buffer before reading the source would
    // destroy it.
    copy = self;
    EXPECT_EQ((std::vector<uint16_t>{'x', 'y'}), Units(copy));

    // A view over text this string owns stays readable through the copy.
    view.AssignManaged(copy.text, copy.length);
    copy = view;
    EXPECT_EQ((std::vector<uint16_t>{'x', 'y'}), Units(copy));
}

namespace
{
    int s_SharedAlive = 0;
    // Naming itself as the template argument lets the base's Release destroy the complete derived
    // object, which the live count confirms.
    struct Shared : ThreadSharedObject<Shared>
    {
        explicit Shared(MemLabelId label) : ThreadSharedObject<Shared>(label) { ++s_SharedAlive; }
        ~Shared() { --s_SharedAlive; }
    };
}

TEST(ThreadSharedObject, TheLastReleaseDestroysAndFreesUnderTheLabel)
{
    // One label serves the allocation and the other goes to the constructor. They have to agree,
    // because the last Release frees the memory under the stored label.
    Shared* shared = VELTO_NEW(Shared, kMemDefault, kMemDefault);
    // The creator holds the first reference. The count goes 1, 2, 1 and then 0, after which the
    // pointer must not be used.
    EXPECT_EQ(1, shared->GetRefCount());
    shared->AddRef();
    shared->Release();
    EXPECT_EQ(1, s_SharedAlive);
    shared->Release();
    EXPECT_EQ(0, s_SharedAlive);

    WeakPtrSharedData* block = VELTO_NEW(WeakPtrSharedData, kMemDefault, kMemDefault);
    EXPECT_EQ(1, block->GetRefCount());
    EXPECT_EQ(kMemDefault, block->GetMemoryLabel());
    block->AddRef();
    EXPECT_EQ(2, block->GetRefCount());
    block->Release();
    block->Release();  // freed here; the sanitizer build reports a leak or a double free otherwise
}

TEST(CRC32, MatchesTheIEEECheckValueAndFeedsInPieces)
{
    const char* text = "123456789";
    // Begin gives the running state, Feed advances it and Done turns it into the final checksum.
    EXPECT_EQ(0xCBF43926u, CRCDone(CRCFeed(CRCBegin(), text, 9)));
    EXPECT_EQ(0u, CRCDone(CRCFeed(CRCBegin(), "", 0)));
    // The unfinished state is passed on between pieces. Calling Done in between would change the
    // result.
    uint32_t crc = CRCFeed(CRCBegin(), text, 4);
    crc = CRCFeed(crc, text + 4, 5);
    EXPECT_EQ(0xCBF43926u, CRCDone(crc));
}

TEST(CRC32, ManagedStringsHashTheirASCIIBytesOrTheirUTF8Text)
{
    const uint16_t ascii[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // Each ASCII unit counts as one byte, so the result equals that of the plain char text.
    EXPECT_EQ(0xCBF43926u, ComputeCRC32OfManagedString(ascii, 9));

    // Non-ASCII text hashes its UTF-8 bytes, also across the internal piece boundary with a pair on it.
    std::vector<uint16_t> units(255, 'a');
    // With 255 letters in front, the pair occupies indices 255 and 256. Its halves must be
    // converted together, or the four bytes F0 9F 98 80 could not result.
    units.push_back(0xD83D);
    units.push_back(0xDE00);
    units.push_back(0xE9);
    std::string utf8(255, 'a');
    utf8 += "\xF0\x9F\x98\x80\xC3\xA9";
    EXPECT_EQ(CRCDone(CRCFeed(CRCBegin(), utf8.data(), utf8.size())),
              ComputeCRC32OfManagedString(units.data(), (int)units.size()));

    // A null pointer with length 0 counts as empty text, whose checksum is 0.
    EXPECT_EQ(0u, ComputeCRC32OfManagedString(nullptr, 0));
}

TEST(GUID, TextsAndHashes)
{
    char text[kGUIDStringLength + 1];
    struct Case
    {
        GUID guid;
        const char* text;
    };
    // Within each 32-bit word the lowest hex digit is written first, so 0x12345678 becomes
    // "87654321" and 0xABCDEF01 becomes "10fedcba".
    const Case cases[] = {
        {{{1, 0, 0, 0}}, "10000000000000000000000000000000"},
        {{{0x12345678, 0, 0, 0xABCDEF01}}, "87654321000000000000000010fedcba"},
        {{{0xFFFFFFFF, 0x0000000F, 0xF0000000, 0}}, "fffffffff00000000000000f00000000"},
    };
    for (const Case& c : cases)
    {
        GUIDToString(c.guid, text);
        EXPECT_STREQ(c.text, text);
    }
    // With the two middle words zero, the hash is the exclusive or of the outer two: 0xB9F9B979.
    EXPECT_EQ(0x12345678u ^ 0xABCDEF01u, GUIDHash(GUID{{0x12345678, 0, 0, 0xABCDEF01}}));

    const uint8_t bytes[16] = {0x00, 0x01, 0xAB, 0xFF, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7E};
    char hash[33];
    // Here bytes are written in order with the high digit first, so 0xAB reads "ab", unlike the
    // reversed digits of GUIDToString.
    Hash128ToString(bytes, hash);
    EXPECT_STREQ("0001abff10000000000000000000007e", hash);
}

TEST(GUID, GeneratedIdentifiersAreRandomVersion4UUIDs)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        GUID guid = GenerateGUID();
        uint8_t bytes[16];
        memcpy(bytes, guid.data, 16);
        // A version 4 UUID carries 4 in the upper half of byte 6 and the bits 10 at the top of
        // byte 8. The masks leave out the random bits beside them.
        EXPECT_EQ(0x40, bytes[6] & 0xF0);
        EXPECT_EQ(0x80, bytes[8] & 0xC0);
        char text[kGUIDStringLength + 1];
        GUIDToString(guid, text);
        seen.insert(text);
    }
    EXPECT_EQ(64u, seen.size());
}

TEST(SmallUtilities, TicksAndBitSetWords)
{
    // Ticks are 100 nanoseconds long and start at year 1, so second 0 of Unix time already has a
    // large value. A day adds 86400 times 10,000,000.
    EXPECT_EQ(621355968000000000LL, SecondsToTicks(0));
    EXPECT_EQ(621355968000000000LL + 86400LL * 10000000LL, SecondsToTicks(86400));

    // The word count rounds up: 32 bits fit one word, and the 33rd needs another.
    EXPECT_EQ(0u, BitSetWordCount(0));
    EXPECT_EQ(1u, BitSetWordCount(32));
    EXPECT_EQ(2u, BitSetWordCount(33));
    uint32_t a[2] = {0xFFFF00FF, 0x1};
    const uint32_t b[2] = {0x0F0F0F0F, 0x1};
    // Clears in a the bits that are set in b: 0xFFFF00FF & 0xF0F0F0F0 is 0xF0F000F0.
    BitSetAndNot(a, b, 2);
    EXPECT_EQ(0xF0F000F0u, a[0]);
    EXPECT_EQ(0u, a[1]);
    uint32_t c[2];
    BitSetCopy(c, b, 2);
    EXPECT_EQ(b[1], c[1]);
    BitSetClear(c, 2);
    EXPECT_EQ(0u, c[0] | c[1]);
}

TEST(AlignedGrowableBuffer, GrowsByTheLargerOfTheStepAndTheNeedKeepingContentsAligned)
{
    AlignedGrowableBuffer buffer(kMemDefault, 100, 256);
    ASSERT_NE(nullptr, buffer.data);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.data) % 64);
    for (int i = 0; i < 100; ++i)
        buffer.data[i] = (uint8_t)i;
    // Writing through the data pointer does not move the size, so it is set by hand.
    buffer.size = 100;

    // Grow takes the current capacity and the size needed. The shortfall of 20 is below the step,
    // so the capacity becomes 100 + 256 = 356.
    buffer.Grow(100, 120);  // need 20 < step 256
    EXPECT_EQ(356u, buffer.capacity);
    // The shortfall of 1000 exceeds the step, so the capacity rises to exactly the 1356 needed.
    buffer.Grow(356, 1356);  // need 1000 > step
    EXPECT_EQ(1356u, buffer.capacity);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(buffer.data) % 64);
    // The last byte written at the start has survived both calls to Grow.
    EXPECT_EQ(99, buffer.data[99]);

    AlignedGrowableBuffer copy(buffer);
    EXPECT_EQ(buffer.capacity, copy.capacity);
    EXPECT_EQ(0, memcmp(buffer.data, copy.data, 100));
    EXPECT_NE(buffer.data, copy.data);
}

namespace
{
    // A builder with tiny chunks, so that numbers and texts cross chunk boundaries.
    struct TinyChunkBuilder : ChunkedTextBuilder
    {
        std::vector<std::string> chunks;
        // Eight chunks of three bytes give 24 bytes in total, one more than the 23 characters
        // written first.
        char chunk[8][3];
        int used = 0;
        // Closes the chunk in use by saving its text up to the write position, then opens the next
        // one and returns its end. Returning the write position itself means an empty span, which
        // tells the writer to stop.
        char* NextSpan(char*& writePosition, bool wantMore) override
        {
            // Assigning instead of appending lets the same chunk be saved again later with more
            // text in it, as happens when Text is called twice.
            if (used > 0)
                chunks.back().assign(chunk[used - 1], writePosition);
            if (!wantMore || used == 8)
                return writePosition;
            chunks.emplace_back();
            writePosition = chunk[used++];
            return writePosition + 3;
        }
        std::string Text()
        {
            // Saves the open chunk without starting another. The write position stays where it is,
            // so output can go on afterwards.
            NextSpan(write, false);
            std::string all;
            for (const std::string& c : chunks)
                all += c;
            return all;
        }
    };
}

TEST(ChunkedTextOutput, WritesDecimalTextAcrossChunks)
{
    TinyChunkBuilder builder;
    // Written as a subtraction because 2147483648 does not fit an int. Its negation does not fit
    // either, so the conversion can't simply flip the sign.
    AppendInt(builder, -2147483647 - 1);
    AppendChars(builder, ", ", 2);
    AppendUInt(builder, 4294967295u);
    EXPECT_EQ("-2147483648, 4294967295", builder.Text());
    // 11 + 2 + 10 = 23 characters fill seven chunks and two bytes of the eighth.
    EXPECT_EQ(8u, builder.chunks.size());

    // A builder that runs out of space stops the output: the last chunk's one free byte takes "m".
    AppendChars(builder, "more", 4);
    // The "m" takes byte 24. A ninth chunk is refused, so "ore" is dropped.
    EXPECT_EQ("-2147483648, 4294967295m", builder.Text());
    EXPECT_EQ(8u, builder.chunks.size());
}

TEST(CityHash64, MatchesTheReferenceForEveryLengthClass)
{
    // CityHash64 treats lengths up to 16, 17 to 32, 33 to 64 and above 64 differently, so the
    // table has lengths on both sides of each limit.
    struct Case
    {
        size_t length;
        uint64_t hash;
    };
    // Reference values over bytes (i * 13 + 5) & 0xFF.
    const Case cases[] = {
        {0, 0x9ae16a3b2f90404fULL},   {1, 0xd020916ec7d8cfe2ULL},   {3, 0x98a8e7d2bc8db8f0ULL},
        {4, 0xcf459512f2623236ULL},   {7, 0x6e39ef5432b90a3eULL},   {8, 0x34fc542c547f8d98ULL},
        {12, 0xdaf889fbc602e4deULL},  {16, 0xe2f7d94e514c10f0ULL},  {17, 0xa6166c46c4b590d5ULL},
        {32, 0xe0358d27bc0d7ccfULL},  {33, 0xa418a4d043bd0e4fULL},  {64, 0x3d54144ed46b7cadULL},
        {65, 0x87a5e53a6cbe4492ULL},  {128, 0x82c9110935c093b8ULL}, {200, 0xb1452175f5b3c8e6ULL},
        {300, 0xfc712ade8d64e7dfULL},
    };
    // Sized for the longest case, and shorter cases hash a prefix of the same bytes.
    uint8_t data[300];
    for (int i = 0; i < 300; ++i)
        data[i] = (uint8_t)((i * 13 + 5) & 0xFF);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(c.hash, CityHash64(data, c.length));
    }
}

TEST(QuantizedPositionCache, SharesEntriesPerCellAndDirection)
{
    QuantizedPositionCache cache(kMemDefault);
    const float cell = 1.0f;
    // Directions need not have unit length. In left the x part is the largest in size and
    // negative, so it must be told apart from right, which has the same axis.
    const float up[3] = {0, 1, 0}, right[3] = {1, 0, 0}, left[3] = {-2, 1, 1};
    const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    const float p[3] = {0.2f, 0.5f, 0.7f};
    EXPECT_TRUE(cache.Store(p, up, a, b, 7, 8, cell));

    float outA[3], outB[3];
    int32_t va = 0, vb = 0;
    struct Case
    {
        const char* what;
        float position[3];
        const float* direction;
        bool found;
    };
    // A cell is 1 wide on x and z but 4 tall on y: 3.9 / 4 floors to 0 and 4.0 / 4 to 1. On x,
    // -0.1 floors to -1, whereas cutting off the fraction would give 0 and a false match.
    const Case cases[] = {
        {"same cell", {0.9f, 0.1f, 0.0f}, up, true},
        {"y cells are four times as tall", {0.5f, 3.9f, 0.5f}, up, true},
        {"next cell on y", {0.5f, 4.0f, 0.5f}, up, false},
        {"next cell on x", {1.0f, 0.5f, 0.5f}, up, false},
        {"negative side floors down", {-0.1f, 0.5f, 0.5f}, up, false},
        {"other direction", {0.2f, 0.5f, 0.7f}, right, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.found, cache.Find(c.position, c.direction, outA, outB, va, vb, cell));
    }
    // The last rows above were misses, so the stored key is looked up again before the outputs are
    // read.
    ASSERT_TRUE(cache.Find(p, up, outA, outB, va, vb, cell));
    EXPECT_EQ(2.0f, outA[1]);
    EXPECT_EQ(6.0f, outB[2]);
    EXPECT_EQ(7, va);
    EXPECT_EQ(8, vb);

    // A second store at the same key overwrites.
    const float c2[3] = {9, 9, 9};
    cache.Store(p, up, c2, c2, 1, 2, cell);
    // Storing again under the same key replaces both vectors and both numbers and adds no entry.
    EXPECT_EQ(1u, cache.GetEntryCount());
    ASSERT_TRUE(cache.Find(p, up, outA, outB, va, vb, cell));
    EXPECT_EQ(9.0f, outA[0]);
    EXPECT_EQ(1, va);

    // Direction codes: the dominant axis and its sign.
    EXPECT_NE(QuantizedPositionCache::ComputeKey(p, right, cell), QuantizedPositionCache::ComputeKey(p, left, cell));
}
