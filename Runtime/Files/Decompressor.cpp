/*
 * Turns compressed data back into bytes with LZ4 or LZMA behind one interface. LZMA data starts
 * with five property bytes that configure a raw decoder, and both the one-shot and the streaming
 * path build theirs through InitRawDecoder. Streaming runs from CreateState through repeated
 * DecompressStream calls, each going on where the last one stopped, to FreeState. LZ4 works only
 * on whole buffers.
 */
#include "Runtime/Files/Decompressor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include <cstring>
#include <lz4.h>
#include <lzma.h>

IDecompressor* CreateDecompressor(int type, MemLabelId label)
{
    switch (type)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return VELTO_NEW(LzmaDecompressor, label);
        case kCompressionLz4:
        // LZ4HC differs only in how hard the compressor searches; the data format is the same, so
        // one decoder serves both and reports kCompressionLz4 for either.
        case kCompressionLz4HC:
            return VELTO_NEW(Lz4Decompressor, label);
        default:
            ErrorStringFormat("Decompressing this format (%d) is not supported on this platform.", type);
            return nullptr;
    }
}

void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label)
{
    VELTO_DELETE(decompressor, label);
}

// ---- LZ4 ----

bool Lz4Decompressor::DecompressMemory(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize)
{
    // The LZ4 call takes int sizes, and a larger value would turn negative in the casts below.
    if (*sourceSize > 0x7FFFFFFE || *destinationSize > 0x7FFFFFFE)
        return false;
    const int result = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination), (int)*sourceSize, (int)*destinationSize);
    *destinationSize = result > 0 ? (size_t)result : 0;
    // LZ4 returns a negative number for malformed input or a destination that is too small. A
    // result of zero bytes counts as failure here too.
    return result > 0;
}

// ---- LZMA ----

namespace
{
    enum { kLzmaPropsSize = 5 };

    void* LzmaAlloc(void*, size_t count, size_t size)
    {
        // Null on exhausted memory lets liblzma report an error that the callers turn into false.
        return AllocateWithLabel(count * size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    }

    void LzmaFree(void*, void* ptr)
    {
        if (ptr != nullptr)
            FreeWithLabel(ptr, kMemFile);
    }

    const lzma_allocator kLzmaAllocator = { LzmaAlloc, LzmaFree, nullptr };

    // A raw LZMA1 decoder (end mark allowed, size unknown) set up from the five property bytes. The
    // dictionary the properties ask for is only a bound: a stream of at most outputLimit bytes never
    // looks further back than that, so a larger window would be memory spent for nothing.
    bool InitRawDecoder(lzma_stream& stream, const uint8_t* props, size_t outputLimit)
    {
        lzma_filter filters[2];
        filters[0].id = LZMA_FILTER_LZMA1;
        filters[0].options = nullptr;
        // This id ends the filter list; the decoder reads entries until it meets it.
        filters[1].id = LZMA_VLI_UNKNOWN;
        filters[1].options = nullptr;
        if (lzma_properties_decode(&filters[0], &kLzmaAllocator, props, kLzmaPropsSize) != LZMA_OK)
            return false;
        lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
        // The window may not go below liblzma's minimum of 4096 bytes. For an output of 1000 bytes
        // and properties asking for 8 MiB, limit is 4096 and the dictionary shrinks to that. The
        // cast below cannot cut the value, since limit is then smaller than a 32-bit dict_size.
        const size_t limit = outputLimit < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : outputLimit;
        if (options->dict_size > limit)
            options->dict_size = (uint32_t)limit;
        // This overwrites the whole struct, so a decoder still living in it must be ended
        // beforehand, and the allocator can only be set afterwards.
        stream = LZMA_STREAM_INIT;
        stream.allocator = &kLzmaAllocator;
        const lzma_ret ret = lzma_raw_decoder(&stream, filters);
        // The options were allocated by lzma_properties_decode through this allocator and belong
        // to the caller. They are not needed once the decoder is set up, so they go whether or not
        // that worked.
        kLzmaAllocator.free(nullptr, filters[0].options);
        return ret == LZMA_OK;
    }

    struct LzmaStreamState
    {
        lzma_stream stream;
        bool allocated;
        size_t streamSize; // most bytes the stream decodes to
    };
}

bool LzmaDecompressor::DecompressMemory(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize)
{
    if (*sourceSize < kLzmaPropsSize)
        return false;
    lzma_stream stream;
    if (!InitRawDecoder(stream, static_cast<const uint8_t*>(source), *destinationSize))
        return false;
    stream.next_in = static_cast<const uint8_t*>(source) + kLzmaPropsSize;
    stream.avail_in = *sourceSize - kLzmaPropsSize;
    stream.next_out = static_cast<uint8_t*>(destination);
    stream.avail_out = *destinationSize;
    bool ok = false;
    for (;;)
    {
        const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        if (ret == LZMA_STREAM_END)
        {
            ok = true;
            break;
        }
        if (ret != LZMA_OK)
            break;
        // Without an end mark the stream ends when the destination is full.
        if (stream.avail_out == 0)
        {
            ok = true;
            break;
        }
        // Input used up before the output was complete: the stream is cut short.
        if (stream.avail_in == 0)
            break;
    }
    // The caller's sizes change only on success. total_in does not count the property bytes, which
    // were skipped by hand, so 100 bytes decoded are reported as 105 used.
    if (ok)
    {
        *sourceSize = (size_t)stream.total_in + kLzmaPropsSize;
        *destinationSize = (size_t)stream.total_out;
    }
    lzma_end(&stream);
    return ok;
}

// With a null *state this allocates one; otherwise it reuses the given one and ends its old
// decoder. If the allocation fails, *state stays null.
bool LzmaDecompressor::CreateState(void** state, size_t streamSize)
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(*state);
    if (s == nullptr)
    {
        s = static_cast<LzmaStreamState*>(VELTO_MALLOC_NULL(kMemFile, sizeof(LzmaStreamState)));
        if (s == nullptr)
            return false;
        memset(s, 0, sizeof(*s));
        *state = s;
    }
    else if (s->allocated)
        lzma_end(&s->stream);
    // The decoder itself is built by the first DecompressStream call, when the property bytes are
    // at hand. Until then this flag keeps lzma_end away from a stream that was not set up.
    s->allocated = false;
    s->streamSize = streamSize;
    return true;
}

void LzmaDecompressor::FreeState(void* state)
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(state);
    if (s == nullptr)
        return;
    if (s->allocated)
        lzma_end(&s->stream);
    VELTO_FREE(kMemFile, s);
}

bool LzmaDecompressor::DecompressStream(void* state, const void* source, size_t* sourceSize, void* destination, size_t* destinationSize, bool finish)
{
    LzmaStreamState* s = static_cast<LzmaStreamState*>(state);
    if (s == nullptr)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    size_t available = *sourceSize;
    size_t consumed = 0;
    if (!s->allocated)
    {
        // The first call must bring all five property bytes in one piece; with fewer it fails and
        // the state stays without a decoder.
        if (available < kLzmaPropsSize || !InitRawDecoder(s->stream, in, s->streamSize))
            return false;
        s->allocated = true;
        consumed = kLzmaPropsSize;
    }
    lzma_stream& stream = s->stream;
    size_t produced = 0;
    const size_t capacity = *destinationSize;
    bool ended = false;
    while (produced < capacity)
    {
        // The buffers may differ from call to call, so the stream's pointers are set anew from the
        // running counts, while the decoder keeps its own history inside.
        stream.next_in = in + consumed;
        stream.avail_in = available - consumed;
        stream.next_out = static_cast<uint8_t*>(destination) + produced;
        stream.avail_out = capacity - produced;
        const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        // Counted from what is left: of 100 bytes available with 30 remaining, 70 are consumed,
        // including the property bytes on a first call.
        consumed = available - stream.avail_in;
        produced = capacity - stream.avail_out;
        if (ret == LZMA_STREAM_END)
        {
            ended = true;
            break;
        }
        if (ret == LZMA_BUF_ERROR)
            break; // no progress possible: more input is needed
        if (ret != LZMA_OK)
            return false;
        // Running out of input is no failure here, unlike in DecompressMemory: the caller sees the
        // bytes produced and comes back with more.
        if (stream.avail_in == 0)
            break;
    }
    if (finish && !ended && produced == capacity)
    {
        // The stream must end here: its end mark may follow, or nothing; a decoder that still makes
        // a byte means the data goes on past the end it was given.
        uint8_t extra;
        stream.next_in = in + consumed;
        stream.avail_in = available - consumed;
        stream.next_out = &extra;
        stream.avail_out = 1;
        // LZMA_BUF_ERROR is accepted because it means that no input is left and no further byte
        // came out, which is how a stream without an end mark finishes. An end mark read here
        // counts as consumed.
        const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
        consumed = available - stream.avail_in;
        if (stream.avail_out == 0 || (ret != LZMA_OK && ret != LZMA_STREAM_END && ret != LZMA_BUF_ERROR))
            return false;
    }
    *sourceSize = consumed;
    *destinationSize = produced;
    // True does not promise a full destination, even with finish set: an early end mark or used-up
    // input also gets here, so the caller has to compare the produced size.
    return true;
}
