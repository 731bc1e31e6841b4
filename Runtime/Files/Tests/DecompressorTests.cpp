// LZ4 and LZMA block decoding.
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/Decompressor.h"
#include "Testing/ArchiveWriter/ArchiveWriter.h"
#include <memory>

using namespace archivewriter;

namespace
{
    // The unique_ptr calls this only for a non-null pointer, so a type for which the factory makes
    // nothing needs no extra check. The label passed here is the one Make allocates with, and the
    // two have to stay the same.
    struct Deleter { void operator()(IDecompressor* d) const { DestroyDecompressor(d, kMemFile); } };
    typedef std::unique_ptr<IDecompressor, Deleter> DecompressorPtr;
    DecompressorPtr Make(int type) { return DecompressorPtr(CreateDecompressor(type, kMemFile)); }
}

TEST(Decompressor, TheFactoryChoosesByType)
{
    // A made of -1 stands for no decompressor. Types 2 and 3 share one decoder, so asking for 3
    // gives an object that reports 2; type 0 gives nothing and stays quiet, while 4 and 63 give
    // nothing and log it.
    struct Case { int type; int made; bool message; };
    for (const Case& c : { Case{ 0, -1, false }, Case{ 1, 1, false }, Case{ 2, 2, false }, Case{ 3, 2, false }, Case{ 4, -1, true }, Case{ 63, -1, true } })
    {
        LogCapture log;
        DecompressorPtr d = Make(c.type);
        const std::string expected = "Decompressing this format (" + std::to_string(c.type) + ") is not supported on this platform.";
        // Count ends the capture. Taking it before the expectations lets a failure message reach
        // the console instead of the captured text.
        const int logged = log.Count(expected);
        EXPECT_EQ(c.made, d ? d->GetCompressionType() : -1) << c.type;
        EXPECT_EQ(c.message ? 1 : 0, logged) << c.type;
    }
}

TEST(Decompressor, Lz4BlocksDecodeWithinTheirCapacity)
{
    const std::vector<uint8_t> plain = MakeTestBytes(50000, 1);
    for (bool high : { false, true })
    {
        const std::vector<uint8_t> packed = CompressLz4(plain.data(), plain.size(), high);
        for (int type : { 2, 3 })
        {
            DecompressorPtr d = Make(type);
            std::vector<uint8_t> out(plain.size());
            // Both sizes work in two directions: on entry they give the input length and the
            // output capacity, on return the bytes consumed and written. That is why they are set
            // again before calls that depend on them.
            size_t in = packed.size(), produced = out.size();
            ASSERT_TRUE(d->DecompressMemory(packed.data(), &in, out.data(), &produced));
            EXPECT_EQ(plain.size(), produced);
            EXPECT_EQ(packed.size(), in);
            EXPECT_EQ(plain, out);

            // One byte too few, 49,999 for 50,000: the call has to fail rather than report a
            // shortened result.
            std::vector<uint8_t> small(plain.size() - 1);
            produced = small.size();
            EXPECT_FALSE(d->DecompressMemory(packed.data(), &in, small.data(), &produced)) << "does not fit";

            std::vector<uint8_t> corrupt = packed;
            corrupt.resize(corrupt.size() / 2);
            size_t half = corrupt.size();
            produced = out.size();
            EXPECT_FALSE(d->DecompressMemory(corrupt.data(), &half, out.data(), &produced)) << "cut in half";

            // The size claims 2,147,483,647 bytes while packed holds far fewer, so the test counts
            // on the call failing before it reads beyond the buffer.
            size_t huge = 0x7FFFFFFFu;
            EXPECT_FALSE(d->DecompressMemory(packed.data(), &huge, out.data(), &produced));
            // LZ4 blocks are decoded only in one call here: asking for a streaming state is
            // refused, so there is none to free.
            void* state = nullptr;
            EXPECT_FALSE(d->CreateState(&state, 100));
        }
    }
}

TEST(Decompressor, LzmaDecodesInOneCall)
{
    const std::vector<uint8_t> plain = MakeTestBytes(70000, 2);
    const std::vector<uint8_t> packed = CompressLzma(plain.data(), plain.size());
    DecompressorPtr d = Make(1);
    std::vector<uint8_t> out(plain.size());
    size_t in = packed.size(), produced = out.size();
    ASSERT_TRUE(d->DecompressMemory(packed.data(), &in, out.data(), &produced));
    EXPECT_EQ(plain, out);
    EXPECT_EQ(plain.size(), produced);
    // The decoder may stop once the output is full, before the end of the input, so the consumed
    // count gets bounds instead of an exact value. Being above 5 shows that it took in more than
    // the property bytes.
    EXPECT_LE(in, packed.size());
    EXPECT_GT(in, 5u);

    size_t tiny = 4;
    EXPECT_FALSE(d->DecompressMemory(packed.data(), &tiny, out.data(), &produced)) << "fewer than five property bytes";

    size_t cut = packed.size() / 2;
    produced = out.size();
    EXPECT_FALSE(d->DecompressMemory(packed.data(), &cut, out.data(), &produced)) << "the stream ends early";

    std::vector<uint8_t> corrupt = packed;
    // Damage starts at byte 40, well behind the five property bytes, so the decoder still starts
    // normally and meets the changed bytes in the compressed data.
    for (size_t i = 40; i < 80 && i < corrupt.size(); ++i)
        corrupt[i] ^= 0x5A;
    in = corrupt.size();
    produced = out.size();
    // A raw LZMA stream carries no checksum, so damaged data may still decode without an error.
    // The test therefore rules out only a success that yields the full original bytes.
    EXPECT_FALSE(d->DecompressMemory(corrupt.data(), &in, out.data(), &produced) && produced == plain.size() &&
                 std::vector<uint8_t>(out.begin(), out.end()) == plain);
}

TEST(Decompressor, LzmaStreamsInAnyPieces)
{
    const std::vector<uint8_t> plain = MakeTestBytes(30000, 3);
    const std::vector<uint8_t> packed = CompressLzma(plain.data(), plain.size());
    DecompressorPtr d = Make(1);

    for (size_t piece : { (size_t)1, (size_t)7, packed.size() })
    {
        void* state = nullptr;
        ASSERT_TRUE(d->CreateState(&state, plain.size()));
        std::vector<uint8_t> out(plain.size());
        size_t consumed = 0, produced = 0;
        size_t pending = 0; // the first call needs all five property bytes at once
        while (produced < out.size() && consumed < packed.size())
        {
            // Example with piece 1: the first call offers max(1, 5) = 5 bytes, later ones 1. If a
            // call with 1 byte makes no progress, pending becomes 2 and the next call offers 2
            // bytes from the same place. The outer min keeps the window inside the packed data.
            size_t available = std::min(packed.size() - consumed, std::max(piece, pending ? pending : (size_t)(consumed == 0 ? 5 : 1)));
            size_t in = available, made = std::min<size_t>(out.size() - produced, 4096);
            ASSERT_TRUE(d->DecompressStream(state, packed.data() + consumed, &in, out.data() + produced, &made, false));
            consumed += in;
            produced += made;
            // Without progress the unread bytes must be offered again along with one more;
            // repeating the same window could keep the loop from ever ending.
            if (in == 0 && made == 0)
                pending = available + 1;
            else
                pending = 0;
        }
        EXPECT_EQ(plain, out) << "pieces of " << piece;

        // Recreating the state starts over: the properties are expected again.
        ASSERT_TRUE(d->CreateState(&state, plain.size()));
        // Three bytes cannot hold the five properties, so a state that really started over fails
        // here.
        size_t in = 3, made = 10;
        EXPECT_FALSE(d->DecompressStream(state, packed.data(), &in, out.data(), &made, false));
        // The state went back into CreateState without being freed in between, so one FreeState
        // ends it.
        d->FreeState(state);
    }
}

TEST(Decompressor, AFinishingLzmaStreamMustEndWhereItsDestinationIsFull)
{
    const std::vector<uint8_t> plain = MakeTestBytes(20000, 4);
    const std::vector<uint8_t> packed = CompressLzma(plain.data(), plain.size());
    DecompressorPtr d = Make(1);
    struct Case { size_t capacity; bool finish; bool ok; };
    const Case cases[] = {
        { plain.size(), true, true },      // ends exactly there (its end mark follows)
        { plain.size(), false, true },
        { plain.size() - 1, true, false }, // the data goes on past the end it was given
        { plain.size() - 1, false, true }, // it may go on
        { 1, true, false },
    };
    for (const Case& c : cases)
    {
        void* state = nullptr;
        ASSERT_TRUE(d->CreateState(&state, plain.size()));
        std::vector<uint8_t> out(c.capacity);
        size_t in = packed.size(), made = out.size();
        // The whole packed stream is offered each time, so only the capacity and the finish flag
        // decide the outcome.
        EXPECT_EQ(c.ok, d->DecompressStream(state, packed.data(), &in, out.data(), &made, c.finish)) << c.capacity << " " << c.finish;
        // After a failure neither the count nor the bytes written are checked; callers should not
        // rely on them.
        if (c.ok)
        {
            EXPECT_EQ(c.capacity, made);
            EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin())) << c.capacity;
        }
        d->FreeState(state);
    }

    // In pieces, finishing only with the last one.
    void* state = nullptr;
    ASSERT_TRUE(d->CreateState(&state, plain.size()));
    std::vector<uint8_t> out(plain.size());
    size_t consumed = 0, produced = 0;
    while (produced < out.size())
    {
        // 20,000 bytes make four windows of 4,096 and a last one of 3,616; only that one sets the
        // finish flag.
        const size_t window = std::min<size_t>(4096, out.size() - produced);
        const bool last = produced + window == out.size();
        // All the remaining input is offered, and the decoder reports how much it took, so the
        // next window goes on from there.
        size_t in = packed.size() - consumed, made = window;
        ASSERT_TRUE(d->DecompressStream(state, packed.data() + consumed, &in, out.data() + produced, &made, last)) << produced;
        // Stops the test when a call writes nothing, since the loop ends only through produced
        // growing.
        ASSERT_GT(made, 0u);
        consumed += in;
        produced += made;
    }
    EXPECT_EQ(plain, out);
    d->FreeState(state);
}
