/*
 * Decodes single square ASTC blocks to four bytes per texel through the astcenc library and pastes
 * them into a larger image. A block passes through PhysicalToSymbolic, which checks it and keeps
 * its bytes, then DecompressSymbolicBlock, which produces the texels, then WriteDecodedBlock,
 * which copies them to their place and clips at the image edge. The library contexts are made
 * together on first use and shared by all callers, one per block size, each under its own lock.
 * Library errors go to an optional reporter, and the caller sees false.
 */
#include "Platform/AstcDecoder/AstcDecoder.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// The system library is the shared build, whose entries have C linkage.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

namespace astcdecoder
{
    namespace
    {
        // Atomic, so the reporter can be exchanged while other threads decode. Null means errors
        // are not reported.
        std::atomic<ErrorReporter> s_Reporter{nullptr};

        void Report(int line)
        {
            // Loaded once into a local, so the pointer that was tested is the one called even if
            // another thread changes the reporter in between.
            if (ErrorReporter reporter = s_Reporter.load(std::memory_order_acquire))
                reporter(__FILE__, line);
        }

        // The position in this list is also the index into s_Footprints: size 8 gives 3, and size
        // 7 is not listed and gives -1. The largest size, 12, decodes to 12 * 12 * 4 = 576 bytes,
        // which DecodedBlock::texels has to hold.
        constexpr int32_t kBlockSizes[] = {4, 5, 6, 8, 10, 12};
        constexpr int kBlockSizeCount = int(sizeof(kBlockSizes) / sizeof(kBlockSizes[0]));

        int BlockSizeIndex(int32_t blockSize)
        {
            for (int i = 0; i < kBlockSizeCount; ++i)
                if (kBlockSizes[i] == blockSize)
                    return i;
            return -1;
        }

        // One decompress-only context per footprint; the library decodes one image per context at a
        // time, so each is used under its own lock.
        struct Footprint
        {
            std::mutex lock;
            // Null until InitializeTables has run, and still null afterwards if creation failed,
            // so it is tested before each use.
            astcenc_context* context = nullptr;
        };
        Footprint s_Footprints[kBlockSizeCount];
        std::mutex s_InitializeLock;
        bool s_Initialized = false;

        astcenc_context* CreateContext(int32_t blockSize)
        {
            astcenc_config config;
            if (astcenc_config_init(ASTCENC_PRF_LDR, unsigned(blockSize), unsigned(blockSize), 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY,
                                    &config) != ASTCENC_SUCCESS)
            {
                Report(__LINE__);
                return nullptr;
            }
            astcenc_context* context = nullptr;
            // The context is made for one thread, which is why the decode call passes thread index
            // 0.
            if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS)
            {
                Report(__LINE__);
                return nullptr;
            }
            return context;
        }
    }

    void SetErrorReporter(ErrorReporter reporter) { s_Reporter.store(reporter, std::memory_order_release); }

    // Both block functions call this before they read a context pointer. Taking the mutex makes a
    // caller wait until every context has been tried, and makes the pointers written by another
    // thread visible to it; they do not change afterwards.
    void InitializeTables()
    {
        std::lock_guard<std::mutex> guard(s_InitializeLock);
        if (s_Initialized)
            return;
        for (int i = 0; i < kBlockSizeCount; ++i)
            s_Footprints[i].context = CreateContext(kBlockSizes[i]);
        // Set even when a context could not be made, so a failed block size is not tried again and
        // keeps being refused, while the others work.
        s_Initialized = true;
    }

    Image* AllocateImage(int32_t width, int32_t height)
    {
        // Tested before the conversion to size_t, which would turn a negative size into a huge
        // one.
        if (width <= 0 || height <= 0)
            return nullptr;
        Image* image = new (std::nothrow) Image;
        if (image == nullptr)
            return nullptr;
        // Zeroed memory, so texels that no block is written to stay 0 in all four channels. A 10
        // by 6 image takes 60 * 4 = 240 bytes.
        image->texels = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 4));
        if (image->texels == nullptr)
        {
            delete image;
            return nullptr;
        }
        image->width = width;
        image->height = height;
        return image;
    }

    void FreeImage(Image* image)
    {
        if (image == nullptr)
            return;
        // The texels came from calloc and the Image from new, so each is released by its own
        // counterpart.
        std::free(image->texels);
        delete image;
    }

    bool IsSupportedBlockSize(int32_t blockSize) { return BlockSizeIndex(blockSize) >= 0; }

    // No texels are decoded here: the library only inspects the block, whose bytes are then copied
    // for the later decode. The symbolic block is written only on success. An error block still
    // counts as success and is marked by errorBlock.
    bool PhysicalToSymbolic(int32_t blockSize, const uint8_t* physical, SymbolicBlock& symbolic)
    {
        const int index = BlockSizeIndex(blockSize);
        if (index < 0 || physical == nullptr)
            return false;
        InitializeTables();
        Footprint& footprint = s_Footprints[index];
        if (footprint.context == nullptr)
            return false;
        astcenc_block_info info;
        {
            // The lock covers only the library call; the copying below does not touch the context.
            std::lock_guard<std::mutex> guard(footprint.lock);
            if (astcenc_get_block_info(footprint.context, physical, &info) != ASTCENC_SUCCESS)
            {
                Report(__LINE__);
                return false;
            }
        }
        symbolic.blockSize = blockSize;
        symbolic.errorBlock = info.is_error_block;
        std::memcpy(symbolic.encoded, physical, sizeof(symbolic.encoded));
        return true;
    }

    bool DecompressSymbolicBlock(const SymbolicBlock& symbolic, DecodedBlock& decoded)
    {
        const int index = BlockSizeIndex(symbolic.blockSize);
        if (index < 0)
            return false;
        InitializeTables();
        Footprint& footprint = s_Footprints[index];
        if (footprint.context == nullptr)
            return false;
        // The library takes one pointer per depth slice, and a flat block has one. The image is
        // exactly one block in size, so the rows lie packed in decoded.texels, 16 bytes apart for
        // a 4 by 4 block.
        void* slices[1] = {decoded.texels};
        astcenc_image image;
        image.dim_x = unsigned(symbolic.blockSize);
        image.dim_y = unsigned(symbolic.blockSize);
        image.dim_z = 1;
        image.data_type = ASTCENC_TYPE_U8;
        image.data = slices;
        const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        std::lock_guard<std::mutex> guard(footprint.lock);
        // The result is kept while the reset readies the context for the next block, so the reset
        // also happens after a failed decode and still under the lock.
        const astcenc_error result = astcenc_decompress_image(footprint.context, symbolic.encoded, sizeof(symbolic.encoded), &image, &identity, 0);
        (void)astcenc_decompress_reset(footprint.context);
        if (result != ASTCENC_SUCCESS)
        {
            Report(__LINE__);
            return false;
        }
        // Set only on success; WriteDecodedBlock takes its row length from it.
        decoded.blockSize = symbolic.blockSize;
        return true;
    }

    // The position is in texels, not in blocks, and names the block's top left corner in the
    // image's row order.
    void WriteDecodedBlock(Image& image, int32_t x, int32_t y, const DecodedBlock& decoded)
    {
        const int32_t n = decoded.blockSize;
        if (image.texels == nullptr || n <= 0 || x >= image.width || y >= image.height || x < 0 || y < 0)
            return;
        // A block that crosses the right or bottom edge is cut off. At x = 8 in an image 10 wide,
        // a block of 4 keeps 2 columns. The test above ensures that at least one column and one
        // row remain.
        const int32_t columns = x + n <= image.width ? n : image.width - x;
        const int32_t rows = y + n <= image.height ? n : image.height - y;
        // Source rows stay n texels apart even when fewer columns are copied. In that example with
        // y = 4, row 1 copies 8 bytes from source offset 16 to image offset (5 * 10 + 8) * 4 =
        // 232.
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(image.texels + (size_t(y + row) * size_t(image.width) + size_t(x)) * 4, decoded.texels + size_t(row) * size_t(n) * 4,
                        size_t(columns) * 4);
    }
}
