/*
 * Checks core::string in its three storage modes: text inside the object, an owned heap block and
 * borrowed external characters. The tests push strings across the borders between these modes,
 * then compare pointer, capacity, size or label beside the text, since a wrong storage choice can
 * still give the right characters. The tests share no mutable state, so their order does not
 * matter.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

namespace
{
    // Tells inline text by its address: the pointer must fall in the half-open byte range of the
    // object itself.
    bool TextIsInsideObject(const core::string& s)
    {
        const char* p = s.c_str();
        const char* obj = reinterpret_cast<const char*>(&s);
        return p >= obj && p < obj + sizeof(s);
    }
    const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
}

TEST(CoreString, ShortTextStaysInlineAndLongerTextTakesAnExactBlock)
{
    struct Case { size_t length; bool inlineText; size_t capacity; };
    // Length 15 is the last that stays inline, 16 the first to take a block. The heap rows expect
    // capacity to equal length, with no rounding up or doubling.
    const Case cases[] = {
        { 0, true, 15 }, { 1, true, 15 }, { 15, true, 15 }, { 16, false, 16 }, { 40, false, 40 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.length);
        core::string s;
        s.assign(kAlphabet, c.length);
        EXPECT_EQ(c.inlineText, TextIsInsideObject(s));
        EXPECT_EQ(c.capacity, s.capacity());
        EXPECT_EQ(c.length, s.size());
        EXPECT_EQ(0, strncmp(s.c_str(), kAlphabet, c.length));
        EXPECT_EQ('\0', s.c_str()[c.length]);
        if (!c.inlineText)
        {
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(s.c_str()) % 16);
        }
        EXPECT_EQ(kMemString, s.label());
    }
}

TEST(CoreString, ShorterTextReusesTheHeapBlock)
{
    core::string s(kAlphabet, 30);
    const char* block = s.c_str();
    // Five characters would fit inline, but the same pointer and a capacity still at 30 show that
    // shorter text keeps the block.
    s.assign("short");
    EXPECT_EQ(block, s.c_str());
    EXPECT_EQ(30u, s.capacity());
    EXPECT_STREQ("short", s.c_str());
}

TEST(CoreString, AssigningAPartOfItselfKeepsTheRightCharacters)
{
    struct Case { size_t length; size_t offset; size_t count; const char* expected; };
    const Case cases[] = {
        { 30, 5, 10, "fghijklmno" },          // heap, middle
        { 30, 25, 100, "z0123" },             // heap, length past the end is clipped
        { 12, 2, 4, "cdef" },                 // inline
        { 12, 0, 12, "abcdefghijkl" },        // whole text onto itself
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        core::string s(kAlphabet, c.length);
        // The source lies in the string's own buffer, so the copy must cope with overlap. With
        // length 30, offset 25 and count 100, only 5 characters remain to take: "z0123".
        s.assign(s.c_str() + c.offset, c.count);
        EXPECT_STREQ(c.expected, s.c_str());
        EXPECT_EQ(strlen(c.expected), s.size());
    }

    core::string t(kAlphabet, 20);
    t = t.substr(3, 4);
    EXPECT_STREQ("defg", t.c_str());
}

TEST(CoreString, AppendingItselfAcrossAGrowthReadsTheOldText)
{
    core::string inlineText("0123456789");
    inlineText.append(inlineText.c_str(), inlineText.size());  // inline -> heap
    EXPECT_STREQ("01234567890123456789", inlineText.c_str());

    core::string heap(kAlphabet, 16);
    // The block is full at 16 and 22 characters need a new one. The source points into the old
    // block, which must stay readable until its last 6 characters are copied.
    heap.append(heap.c_str() + 10, 6);  // heap -> larger heap block
    EXPECT_EQ(core::string("abcdefghijklmnopklmnop"), heap);

    core::string s("ab");
    // Nothing grows here, but opening the gap moves 'b' from index 1 to 3, so the second source
    // character must be read from its new place or saved first.
    s.insert(1, s.c_str(), 2);
    EXPECT_STREQ("aabb", s.c_str());
}

TEST(CoreString, ExternalTextIsSharedUntilChanged)
{
    char text[] = "external characters here";
    const size_t length = strlen(text);
    core::string ext(kMemTempAlloc);
    ext.assign_external(text, length);
    EXPECT_TRUE(ext.is_external());
    EXPECT_EQ(text, ext.c_str());
    EXPECT_EQ(length, ext.capacity());

    core::string copy(kMemDefault);
    // Assignment shares the external pointer yet keeps the target's label; the copy construction
    // below takes the source's label.
    copy = ext;
    EXPECT_TRUE(copy.is_external());
    EXPECT_EQ(text, copy.c_str());
    EXPECT_EQ(kMemDefault, copy.label());

    core::string constructed(ext);
    EXPECT_EQ(text, constructed.c_str());
    EXPECT_EQ(kMemTempAlloc, constructed.label());

    copy.append("!");
    EXPECT_FALSE(copy.is_external());
    EXPECT_NE(text, copy.c_str());
    EXPECT_STREQ("external characters here!", copy.c_str());

    // Non-const indexing hands out a writable reference, so the string must take its own copy
    // before the write can happen.
    constructed[0] = 'E';
    EXPECT_FALSE(constructed.is_external());
    EXPECT_EQ('E', constructed.c_str()[0]);

    ext.assign("tiny");       // fits any storage, but the external characters are not ours
    ext.erase(0, 0);
    EXPECT_STREQ("tiny", ext.c_str());
    EXPECT_STREQ("external characters here", text);
}

TEST(CoreString, SmallChangesToExternalTextNeverWriteIntoIt)
{
    char text[] = "0123456789";
    core::string s;
    s.assign_external(text, 10);
    // Each result fits in the 10 external characters, so a capacity check alone would allow
    // writing in place. The text goes from "0156789" to "0156" to "0156x".
    s.erase(2, 3);
    s.resize(4);
    s.append("x");
    EXPECT_STREQ("0156x", s.c_str());
    EXPECT_STREQ("0123456789", text);
}

TEST(CoreString, GrowthDoublesWhereAllowedAndReserveIsExact)
{
    struct Case { size_t start; size_t resizeTo; bool doubling; size_t capacity; };
    // With doubling, growth takes the larger of the request and twice the old capacity: 20 to 25
    // gives 40, but 20 to 50 gives 50. Inline text counts as capacity 15, so 16 gives 30.
    const Case cases[] = {
        { 20, 25, true, 40 },  { 20, 25, false, 25 }, { 20, 50, true, 50 },
        { 20, 10, true, 20 },  { 5, 16, true, 30 },   { 5, 15, true, 15 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.start << "->" << c.resizeTo << (c.doubling ? " doubling" : ""));
        core::string s(kAlphabet, c.start);
        s.resize(c.resizeTo, c.doubling);
        EXPECT_EQ(c.capacity, s.capacity());
        EXPECT_EQ(c.resizeTo, s.size());
        EXPECT_EQ(0, strncmp(s.c_str(), kAlphabet, c.start < c.resizeTo ? c.start : c.resizeTo));
    }

    core::string s("abc");
    s.append(kAlphabet, 13);  // 16 > 15: append doubles the inline capacity
    EXPECT_EQ(30u, s.capacity());
    s.reserve(100);
    EXPECT_EQ(100u, s.capacity());
    s.reserve(50);
    EXPECT_EQ(100u, s.capacity());
    EXPECT_EQ(0, strncmp(s.c_str(), "abcabcdefghijklm", 16));
}

TEST(CoreString, LabelsFollowTheRules)
{
    core::string a("left", kMemTempAlloc);
    core::string b("right", kMemDefault);
    EXPECT_EQ(kMemTempAlloc, core::string(a).label());
    // A concatenation takes the label of its left string, or of the only string when the other
    // side is a literal.
    EXPECT_EQ(kMemTempAlloc, (a + "!").label());
    EXPECT_EQ(kMemDefault, ("!" + b).label());
    EXPECT_EQ(kMemTempAlloc, (a + b).label());
    EXPECT_EQ(core::string("left!"), a + "!");
    EXPECT_EQ(core::string("!right"), "!" + b);

    core::string target(kMemDefault);
    target = a;  // assignment keeps the target's label
    EXPECT_EQ(kMemDefault, target.label());
    target = core::string(kAlphabet, 30, kMemTempAlloc);  // a move between labels copies
    EXPECT_EQ(kMemDefault, target.label());
    EXPECT_EQ(30u, target.size());
}

TEST(CoreString, SearchAndComparison)
{
    const core::string s("a/b/c.txt");
    EXPECT_EQ(3u, s.rfind('/'));
    // The position is the last index where a match may start: from 2 the slash at 1 is found, from
    // 0 only 'a' is seen. A position past the end, such as 100, searches the whole text.
    EXPECT_EQ(1u, s.rfind('/', 2));
    EXPECT_EQ(core::string::npos, s.rfind('/', 0));
    EXPECT_EQ(core::string::npos, core::string().rfind('/'));
    EXPECT_EQ(8u, s.rfind('t', 100));
    EXPECT_EQ(5u, s.find(".txt"));
    EXPECT_EQ(core::string::npos, s.find(".txt", 6));
    EXPECT_EQ(1u, s.find_first_of("./"));
    EXPECT_EQ(5u, s.find_last_of("./"));
    EXPECT_EQ(0u, s.find_first_not_of("/"));
    EXPECT_EQ(7u, s.find_last_not_of("t"));
    EXPECT_EQ(core::string::npos, core::string("///").find_first_not_of("/"));

    struct Case { const char* a; const char* b; int sign; };
    // The last row requires bytes to compare as unsigned: 0xff counts as 255 and sorts after 'a',
    // where a signed char would be -1 and sort before it.
    const Case cases[] = {
        { "abc", "abc", 0 }, { "abc", "abd", -1 }, { "abc", "ab", 1 }, { "ab", "abc", -1 },
        { "", "", 0 }, { "", "a", -1 }, { "\xff", "a", 1 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        core::string a(c.a);
        core::string b(c.b);
        int r = a.compare(c.b);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0));
        r = a.compare(b);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0));
        EXPECT_EQ(c.sign == 0, a == b);
        EXPECT_EQ(c.sign == 0, a == c.b);
        EXPECT_EQ(c.sign < 0, a < b);
    }
}

TEST(CoreString, EditingOperations)
{
    core::string s("hello world");
    s.erase(5, 100);
    EXPECT_STREQ("hello", s.c_str());
    s.insert(0, "[");
    s.insert(s.size(), "]");
    EXPECT_STREQ("[hello]", s.c_str());
    s.replace(1, 5, "bye");
    EXPECT_STREQ("[bye]", s.c_str());
    // One character gives way to 62, which outgrows the inline buffer, so the tail "bye]" has to
    // move into the larger storage too.
    s.replace(0, 1, kAlphabet);
    EXPECT_EQ(core::string(kAlphabet) + "bye]", s);
    EXPECT_EQ(core::string("bye"), s.substr(s.size() - 4, 3));
    EXPECT_EQ(core::string(""), s.substr(1000));
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_STREQ("", s.c_str());
    s.push_back('x');
    s += "yz";
    s += core::string("!");
    EXPECT_STREQ("xyz!", s.c_str());
    s.resize(6, '.');
    EXPECT_STREQ("xyz!..", s.c_str());
}

TEST(CoreString, FailedAllocationLeavesTheStringUnchanged)
{
    for (size_t length : { size_t(5), size_t(40) })
    {
        SCOPED_TRACE(length);
        core::string s(kAlphabet, length);
        const char* before = s.c_str();
        size_t capacity = s.capacity();

        s.reserve(kImpossibleAllocationSize);
        s.resize(kImpossibleAllocationSize, true);
        s.append(kImpossibleAllocationSize, 'x');
        s.reserve(size_t(-1));  // the block size would overflow

        // The old storage may be given up only once a new allocation has succeeded; these checks
        // show that nothing was half updated.
        EXPECT_EQ(before, s.c_str());
        EXPECT_EQ(capacity, s.capacity());
        EXPECT_EQ(length, s.size());
        EXPECT_EQ(0, strncmp(s.c_str(), kAlphabet, length));
        EXPECT_EQ('\0', s.c_str()[length]);
    }
}

TEST(CoreString, MoveAndSwapKeepEachMode)
{
    char text[] = "outside";
    core::string ext;
    ext.assign_external(text);
    core::string heap(kAlphabet, 20);
    core::string small("in");

    core::string moved(std::move(heap));
    EXPECT_EQ(20u, moved.size());
    EXPECT_TRUE(heap.empty());

    // Swaps a heap string with an inline one. Inline text lives in its object, so its characters
    // must be copied across; exchanging pointers alone would leave moved pointing into small.
    moved.swap(small);
    EXPECT_STREQ("in", moved.c_str());
    EXPECT_TRUE(TextIsInsideObject(moved));
    EXPECT_EQ(20u, small.size());

    core::string movedExt(std::move(ext));
    EXPECT_EQ(text, movedExt.c_str());
}
