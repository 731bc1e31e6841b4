// Textures that keep their pixels and buffers with real contents; the clear values as pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "Platform/Metal/MetalDeviceState.h"

namespace mtl
{
    namespace detail
    {
        namespace
        {
            // Clamps to 0..1 first, so a clear value outside the range saturates instead of
            // wrapping in the byte. Rounds to nearest, halves upward: 0.5 gives 127.5 and so 128.
            uint8_t Unorm8(double value) { return uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }
            uint16_t Unorm16(double value) { return uint16_t(std::lround(std::clamp(value, 0.0, 1.0) * 65535.0)); }
            // The sRGB transfer curve: linear near black, a power curve above. A linear 0.5 comes
            // out near 0.7354, which Unorm8 then stores as 188.
            double LinearToSRGB(double value)
            {
                value = std::clamp(value, 0.0, 1.0);
                return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
            }
            // Builds a 16-bit float by moving the fields of the 32-bit one: 1.0 has the biased
            // exponent 127, rebased to 15, and gives 0x3C00. The mantissa loses its low 13 bits by
            // truncation, not rounding.
            uint16_t Half(float value)
            {
                uint32_t bits;
                // The bits are copied rather than read through a cast pointer, which would break
                // the aliasing rules.
                std::memcpy(&bits, &value, 4);
                const uint32_t sign = (bits >> 16) & 0x8000;
                const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
                const uint32_t mantissa = bits & 0x7FFFFF;
                // Magnitudes below 2^-14, the smallest normal half, become zero with the sign
                // kept; no subnormal halves are produced.
                if (exponent <= 0)
                    return uint16_t(sign);
                // From 65536 up the exponent no longer fits in five bits, and the result is
                // infinity of the same sign.
                if (exponent >= 31)
                    return uint16_t(sign | 0x7C00);
                return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
            }
            template <class T>
            void Put(std::vector<uint8_t>& bytes, T value)
            {
                // Appends the value in the machine's own byte order, so the order of the Put calls
                // in a case is the order of the channels in memory.
                const size_t at = bytes.size();
                bytes.resize(at + sizeof(T));
                std::memcpy(bytes.data() + at, &value, sizeof(T));
            }
        }

        // Gives one pixel of the clear color as it lies in memory, always BytesPerPixel(format)
        // long, ready to be handed to FillImage as its repeating pattern.
        std::vector<uint8_t> EncodeClearColor(PixelFormat format, const ClearColor& c)
        {
            std::vector<uint8_t> bytes;
            const bool srgb = format == kPixelFormatR8Unorm_sRGB || format == kPixelFormatRG8Unorm_sRGB || format == kPixelFormatRGBA8Unorm_sRGB ||
                              format == kPixelFormatBGRA8Unorm_sRGB;
            // Only red, green and blue go through the curve. Alpha is stored linearly in sRGB
            // formats too, which is why the cases below read c.alpha directly.
            const double r = srgb ? LinearToSRGB(c.red) : c.red;
            const double g = srgb ? LinearToSRGB(c.green) : c.green;
            const double b = srgb ? LinearToSRGB(c.blue) : c.blue;
            switch (format)
            {
                case kPixelFormatA8Unorm: Put(bytes, Unorm8(c.alpha)); break;
                case kPixelFormatR8Unorm: case kPixelFormatR8Unorm_sRGB: Put(bytes, Unorm8(r)); break;
                case kPixelFormatRG8Unorm: case kPixelFormatRG8Unorm_sRGB: Put(bytes, Unorm8(r)); Put(bytes, Unorm8(g)); break;
                case kPixelFormatRGBA8Unorm:
                case kPixelFormatRGBA8Unorm_sRGB:
                    Put(bytes, Unorm8(r)); Put(bytes, Unorm8(g)); Put(bytes, Unorm8(b)); Put(bytes, Unorm8(c.alpha));
                    break;
                case kPixelFormatBGRA8Unorm:
                case kPixelFormatBGRA8Unorm_sRGB:
                    Put(bytes, Unorm8(b)); Put(bytes, Unorm8(g)); Put(bytes, Unorm8(r)); Put(bytes, Unorm8(c.alpha));
                    break;
                case kPixelFormatR16Unorm: Put(bytes, Unorm16(r)); break;
                case kPixelFormatRG16Unorm: Put(bytes, Unorm16(r)); Put(bytes, Unorm16(g)); break;
                case kPixelFormatRGBA16Unorm:
                    Put(bytes, Unorm16(r)); Put(bytes, Unorm16(g)); Put(bytes, Unorm16(b)); Put(bytes, Unorm16(c.alpha));
                    break;
                case kPixelFormatR16Float: Put(bytes, Half(float(r))); break;
                case kPixelFormatRG16Float: Put(bytes, Half(float(r))); Put(bytes, Half(float(g))); break;
                case kPixelFormatRGBA16Float:
                    Put(bytes, Half(float(r))); Put(bytes, Half(float(g))); Put(bytes, Half(float(b))); Put(bytes, Half(float(c.alpha)));
                    break;
                case kPixelFormatR32Float: Put(bytes, float(r)); break;
                case kPixelFormatRG32Float: Put(bytes, float(r)); Put(bytes, float(g)); break;
                case kPixelFormatRGBA32Float:
                    Put(bytes, float(r)); Put(bytes, float(g)); Put(bytes, float(b)); Put(bytes, float(c.alpha));
                    break;
                // Integer formats take the clear value as a number, not as a fraction of a range:
                // 7.0 is stored as 7, and a fractional part is dropped.
                case kPixelFormatR32Uint: Put(bytes, uint32_t(r)); break;
                case kPixelFormatRG32Uint: Put(bytes, uint32_t(r)); Put(bytes, uint32_t(g)); break;
                case kPixelFormatRGBA32Uint:
                    Put(bytes, uint32_t(r)); Put(bytes, uint32_t(g)); Put(bytes, uint32_t(b)); Put(bytes, uint32_t(c.alpha));
                    break;
                // Packed formats, the first channel named in the lowest bits.
                case kPixelFormatB5G6R5Unorm:
                    // Blue fills bits 0 to 4, green 5 to 10 and red 11 to 15. Pure red is 31 <<
                    // 11, or 0xF800.
                    Put(bytes, uint16_t((std::lround(std::clamp(b, 0.0, 1.0) * 31)) | (std::lround(std::clamp(g, 0.0, 1.0) * 63) << 5) |
                                        (std::lround(std::clamp(r, 0.0, 1.0) * 31) << 11)));
                    break;
                case kPixelFormatABGR4Unorm:
                    // Four bits each with alpha lowest: opaque red is 15 | 15 << 12, or 0xF00F.
                    Put(bytes, uint16_t((std::lround(std::clamp(c.alpha, 0.0, 1.0) * 15)) | (std::lround(std::clamp(b, 0.0, 1.0) * 15) << 4) |
                                        (std::lround(std::clamp(g, 0.0, 1.0) * 15) << 8) | (std::lround(std::clamp(r, 0.0, 1.0) * 15) << 12)));
                    break;
                case kPixelFormatA1BGR5Unorm:
                    // The single alpha bit is a threshold at 0.5 and sits in bit 0, which moves
                    // blue, green and red up to bits 1, 6 and 11.
                    Put(bytes, uint16_t((c.alpha >= 0.5 ? 1 : 0) | (std::lround(std::clamp(b, 0.0, 1.0) * 31) << 1) |
                                        (std::lround(std::clamp(g, 0.0, 1.0) * 31) << 6) | (std::lround(std::clamp(r, 0.0, 1.0) * 31) << 11)));
                    break;
                case kPixelFormatRGB10A2Unorm:
                    // Each rounded channel is made unsigned before its shift, since alpha's 3 <<
                    // 30 reaches the top bit and would not fit a signed 32-bit value. Opaque red
                    // gives 0xC00003FF.
                    Put(bytes, uint32_t(uint32_t(std::lround(std::clamp(r, 0.0, 1.0) * 1023)) | (uint32_t(std::lround(std::clamp(g, 0.0, 1.0) * 1023)) << 10) |
                                        (uint32_t(std::lround(std::clamp(b, 0.0, 1.0) * 1023)) << 20) |
                                        (uint32_t(std::lround(std::clamp(c.alpha, 0.0, 1.0) * 3)) << 30)));
                    break;
                case kPixelFormatRGBA16Uint:
                    Put(bytes, uint16_t(r)); Put(bytes, uint16_t(g)); Put(bytes, uint16_t(b)); Put(bytes, uint16_t(c.alpha));
                    break;
                default:
                    break;
            }
            // A format without a case above has put nothing, so this turns it into a pixel of
            // zeros. For the others it holds the length to the format's pixel size.
            bytes.resize(size_t(BytesPerPixel(format)), 0);
            return bytes;
        }

        // The depth is stored as given, without a clamp, for Depth32Float; any other format gets
        // zero bytes of its pixel size.
        std::vector<uint8_t> EncodeClearDepth(PixelFormat format, double depth)
        {
            std::vector<uint8_t> bytes;
            if (format == kPixelFormatDepth32Float)
                Put(bytes, float(depth));
            bytes.resize(size_t(BytesPerPixel(format)), 0);
            return bytes;
        }

        // Keeps the low 8 bits of the stencil value, so 0x1FF is stored as 0xFF. Formats other
        // than Stencil8 get zeros.
        std::vector<uint8_t> EncodeClearStencil(PixelFormat format, uint32_t stencil)
        {
            std::vector<uint8_t> bytes(size_t(BytesPerPixel(format)), 0);
            if (format == kPixelFormatStencil8 && !bytes.empty())
                bytes[0] = uint8_t(stencil);
            return bytes;
        }
    }

    // ----- Textures -----

    struct Texture::Storage
    {
        // Guards both maps. Image does not take it, so the caller must already hold it and keep it
        // for as long as it uses the returned reference.
        mutable std::mutex mutex;
        // The descriptor of the texture that made this storage, not of a view. Set once in the
        // Texture constructor; ImageBytes takes its sizes from it.
        TextureDescriptor base;
        // Filled on demand: a level and slice nobody has touched has no entry and takes no memory.
        // While a key is also in pendingFills, the bytes here are out of date.
        std::map<std::pair<int, int>, std::vector<uint8_t>> images;
        // Whole images cleared and not looked at since: each one's pixel, written into its bytes
        // when the image is next read or written in part. A target cleared in every frame and never
        // read back (a shadow map, a depth buffer) costs no pass over its bytes.
        std::map<std::pair<int, int>, std::vector<uint8_t>> pendingFills;
        // Bytes of one slice of a level, rows tightly packed and partial blocks counted whole. At
        // 10 x 10 pixels with 4 x 4 blocks of 8 bytes, level 0 is 3 x 3 blocks or 72 bytes, and
        // level 1 (5 x 5) is 2 x 2 or 32.
        size_t ImageBytes(int level) const
        {
            const PixelFormatLayout layout = FormatLayout(base.pixelFormat);
            const int w = (std::max(1, base.width >> level) + layout.blockWidth - 1) / layout.blockWidth;
            const int h = (std::max(1, base.height >> level) + layout.blockHeight - 1) / layout.blockHeight;
            const int d = base.type == kTextureType3D ? std::max(1, base.depth >> level) : 1;
            return size_t(w) * size_t(h) * size_t(d) * size_t(layout.bytesPerBlock);
        }
        // The way to get at an image's current bytes: makes it as zeros on first use and settles a
        // waiting clear. Going to the images map directly skips the clear, which is right only
        // when the whole image is about to be overwritten.
        std::vector<uint8_t>& Image(int level, int slice)
        {
            std::vector<uint8_t>& image = images[{level, slice}];
            if (image.empty())
                image.assign(ImageBytes(level), 0);
            if (!pendingFills.empty())
            {
                const auto pending = pendingFills.find({level, slice});
                if (pending != pendingFills.end())
                {
                    FillPixels(image.data(), image.size(), pending->second);
                    // The entry must go once it is written, or the next call would fill again and
                    // wipe out whatever was drawn or copied in between.
                    pendingFills.erase(pending);
                }
            }
            return image;
        }
        // Whole pixels from the start of the bytes, a partial one at the end left as it is: the
        // first pixel, then the filled part copied onto what follows it, doubling each time (a clear
        // of a large target takes a few dozen copies rather than one per pixel).
        static void FillPixels(uint8_t* out, size_t size, const std::vector<uint8_t>& pixel)
        {
            const size_t stride = pixel.size();
            if (stride == 0 || size < stride)
                return;
            const size_t total = size / stride * stride;
            std::memcpy(out, pixel.data(), stride);
            for (size_t filled = stride; filled < total;)
            {
                // The copy never exceeds what is already filled, so source and destination do not
                // overlap and memcpy is allowed. The second bound stops the last doubling at
                // total.
                const size_t copied = std::min(filled, total - filled);
                std::memcpy(out + filled, out, copied);
                filled += copied;
            }
        }
    };

    // Every texture starts with a storage of its own; NewTextureView swaps it for the shared one
    // afterwards.
    Texture::Texture(const TextureDescriptor& descriptor, detail::DeviceStateRef device)
        : Object("Texture"), m_Descriptor(descriptor), m_Device(std::move(device)), m_Storage(std::make_shared<Storage>())
    {
        m_Storage->base = descriptor;
    }

    Texture::~Texture() = default;

    // Halves per level, rounded down and never below 1: a width of 5 gives 5, 2, 1, 1. Depth
    // shrinks only in 3D textures and is 1 for all others. The level counts from this view's
    // first.
    Size Texture::LevelSize(int level) const
    {
        Size size;
        size.width = std::max(1, m_Descriptor.width >> level);
        size.height = std::max(1, m_Descriptor.height >> level);
        size.depth = m_Descriptor.type == kTextureType3D ? std::max(1, m_Descriptor.depth >> level) : 1;
        return size;
    }

    // A cube face counts as a slice, so a cube array with an arrayLength of 2 has 12 slices.
    int Texture::SliceCount() const
    {
        const bool cube = m_Descriptor.type == kTextureTypeCube || m_Descriptor.type == kTextureTypeCubeArray;
        return m_Descriptor.arrayLength * (cube ? 6 : 1);
    }

    // The level measured in blocks, rounded up so that a partial block at the edge counts. Depth
    // stays in pixels, as blocks are flat.
    Size Texture::LevelBlocks(int level) const
    {
        const PixelFormatLayout layout = FormatLayout(Format());
        Size size = LevelSize(level);
        size.width = (size.width + layout.blockWidth - 1) / layout.blockWidth;
        size.height = (size.height + layout.blockHeight - 1) / layout.blockHeight;
        return size;
    }

    // Converts a pixel region to blocks, or returns false and leaves blocks alone when it cuts
    // through one. The origin must lie on a block corner; the far edges may also end at the
    // level's own edge.
    bool Texture::RegionBlocks(const Region& region, int level, Region& blocks) const
    {
        const PixelFormatLayout layout = FormatLayout(Format());
        const Size size = LevelSize(level);
        const int right = region.origin.x + region.size.width, bottom = region.origin.y + region.size.height;
        // On a level 10 wide with blocks of 4, x 8 and width 2 ends at 10, the level's edge, and
        // is accepted; width 1 would end at 9, inside a block, and is refused.
        if (region.origin.x % layout.blockWidth != 0 || region.origin.y % layout.blockHeight != 0 ||
            (right % layout.blockWidth != 0 && right != size.width) || (bottom % layout.blockHeight != 0 && bottom != size.height))
            return false;
        blocks.origin = {region.origin.x / layout.blockWidth, region.origin.y / layout.blockHeight, region.origin.z};
        // The size is the rounded-up end less the origin, which keeps the partial edge block: for
        // x 8 and width 2 that is 13 / 4 - 2, one block.
        blocks.size = {(right + layout.blockWidth - 1) / layout.blockWidth - blocks.origin.x, (bottom + layout.blockHeight - 1) / layout.blockHeight - blocks.origin.y,
                       region.size.depth};
        return true;
    }

    namespace
    {
        // A range test, so it relies on the PVRTC formats being consecutive in the enumeration
        // with these two at the ends.
        bool IsPVRTC(PixelFormat format) { return format >= kPixelFormatPVRTC_RGB_2BPP && format <= kPixelFormatPVRTC_RGBA_4BPP_sRGB; }

        // The far edge may touch the limit, and a region of size zero counts as inside.
        bool RegionInside(const Region& region, const Size& size)
        {
            return region.origin.x >= 0 && region.origin.y >= 0 && region.origin.z >= 0 && region.size.width >= 0 && region.size.height >= 0 &&
                   region.size.depth >= 0 && region.origin.x + region.size.width <= size.width &&
                   region.origin.y + region.size.height <= size.height && region.origin.z + region.size.depth <= size.depth;
        }
        std::string RegionText(const Region& r)
        {
            return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) + " x " +
                   std::to_string(r.size.height) + ")";
        }
    }

    namespace
    {
        // Copies rows of blocks between caller memory and an image of the level's blocks.
        void CopyRows(uint8_t* image, const Size& levelBlocks, const Region& blocks, size_t blockBytes, uint8_t* memory, size_t bytesPerRow,
                      size_t bytesPerImage, bool toImage)
        {
            for (int z = 0; z < blocks.size.depth; ++z)
                for (int y = 0; y < blocks.size.height; ++y)
                {
                    // Image rows are packed at the level's width while the caller's rows follow
                    // its own pitches. With 4 blocks to a row and 8 bytes to a block, block (1, 2)
                    // of the first plane starts at (2 * 4 + 1) * 8 = 72.
                    uint8_t* at = image + ((size_t(blocks.origin.z + z) * size_t(levelBlocks.height) + size_t(blocks.origin.y + y)) * size_t(levelBlocks.width) +
                                           size_t(blocks.origin.x)) * blockBytes;
                    uint8_t* row = memory + size_t(z) * bytesPerImage + size_t(y) * bytesPerRow;
                    if (toImage)
                        std::memcpy(at, row, size_t(blocks.size.width) * blockBytes);
                    else
                        std::memcpy(row, at, size_t(blocks.size.width) * blockBytes);
                }
        }
    }

    // The shared gate of ReplaceRegion and GetBytes: an empty string means the access may go
    // ahead, anything else is the text to report. On success blocks holds the region in blocks,
    // ready for CopyRows.
    std::string Texture::CheckCPUAccess(const Region& region, int level, int slice, const void* bytes, size_t bytesPerRow, Region& blocks) const
    {
        const size_t blockBytes = size_t(FormatLayout(Format()).bytesPerBlock);
        if (GetStorageMode() == kStorageModeMemoryless || GetStorageMode() == kStorageModePrivate || IsFramebufferOnly())
            return "texture " + Name() + " has no CPU access";
        if (SampleCount() > 1)
            return "multisample texture " + Name();
        // Level and slice are relative to this view. The level has to be checked before LevelSize,
        // which shifts by it.
        if (level < 0 || level >= MipmapLevelCount())
            return "level " + std::to_string(level) + " is past the " + std::to_string(MipmapLevelCount()) + " levels of " + Name();
        if (slice < 0 || slice >= SliceCount())
            return "slice " + std::to_string(slice) + " is past the " + std::to_string(SliceCount()) + " slices of " + Name();
        if (!RegionInside(region, LevelSize(level)))
            return "region " + RegionText(region) + " is past level " + std::to_string(level) + " of " + Name();
        if (!RegionBlocks(region, level, blocks))
            return "region " + RegionText(region) + " is not on whole blocks of " + PixelFormatName(Format());
        if (bytes == nullptr)
            return "no bytes";
        // Comes before the general pitch test, which would turn down the 0 that these formats
        // require.
        if (IsPVRTC(Format()))
        {
            // PVRTC levels go whole and tightly packed, with a row pitch of 0.
            const Size size = LevelSize(level);
            if (bytesPerRow != 0 || region.origin.x != 0 || region.origin.y != 0 || region.size.width != size.width || region.size.height != size.height)
                return "a PVRTC texture takes whole levels with bytesPerRow 0";
            return {};
        }
        if (bytesPerRow < size_t(blocks.size.width) * blockBytes)
            return "bytesPerRow " + std::to_string(bytesPerRow) + " is less than a row of " + std::to_string(size_t(blocks.size.width) * blockBytes);
        return {};
    }

    // Checks first, then copies under the lock. A failed check is reported through the device and
    // leaves the pixels as they were.
    void Texture::ReplaceRegion(const Region& region, int level, int slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage)
    {
        Region blocks;
        const std::string failure = CheckCPUAccess(region, level, slice, bytes, bytesPerRow, blocks);
        if (!failure.empty())
        {
            m_Device->Validation("replaceRegion:mipmapLevel:slice:withBytes:bytesPerRow:bytesPerImage: " + failure);
            return;
        }
        // A pitch of 0 passes the check for PVRTC, or for a region without width, and stands for
        // tightly packed rows. Likewise a bytesPerImage of 0 means planes that follow each other
        // without a gap.
        if (bytesPerRow == 0)
            bytesPerRow = size_t(blocks.size.width) * size_t(FormatLayout(Format()).bytesPerBlock);
        if (bytesPerImage == 0)
            bytesPerImage = bytesPerRow * size_t(blocks.size.height);
        std::lock_guard<std::mutex> lock(m_Storage->mutex);
        // Image settles a waiting clear before the copy, so pixels outside the region show the
        // clear color and not older contents.
        std::vector<uint8_t>& image = m_Storage->Image(level + m_BaseLevel, slice + m_BaseSlice);
        // The const_cast only serves CopyRows' shared signature: with toImage true the caller's
        // memory is read and not written.
        CopyRows(image.data(), LevelBlocks(level), blocks, size_t(FormatLayout(Format()).bytesPerBlock), static_cast<uint8_t*>(const_cast<void*>(bytes)),
                 bytesPerRow, bytesPerImage, true);
    }

    // The mirror of ReplaceRegion, with the same checks and pitch defaults. Although const, it may
    // create the image or write a waiting clear into it, since the storage lies behind a pointer.
    void Texture::GetBytes(void* bytes, size_t bytesPerRow, const Region& region, int level, int slice, size_t bytesPerImage) const
    {
        Region blocks;
        const std::string failure = CheckCPUAccess(region, level, slice, bytes, bytesPerRow, blocks);
        if (!failure.empty())
        {
            m_Device->Validation("getBytes:bytesPerRow:bytesPerImage:fromRegion:mipmapLevel:slice: " + failure);
            return;
        }
        if (bytesPerRow == 0)
            bytesPerRow = size_t(blocks.size.width) * size_t(FormatLayout(Format()).bytesPerBlock);
        if (bytesPerImage == 0)
            bytesPerImage = bytesPerRow * size_t(blocks.size.height);
        std::lock_guard<std::mutex> lock(m_Storage->mutex);
        std::vector<uint8_t>& image = m_Storage->Image(level + m_BaseLevel, slice + m_BaseSlice);
        CopyRows(image.data(), LevelBlocks(level), blocks, size_t(FormatLayout(Format()).bytesPerBlock), static_cast<uint8_t*>(bytes), bytesPerRow,
                 bytesPerImage, false);
    }

    // Makes a texture over the same bytes with its own format, type, levels and slices. Writes
    // through either one show in the other. A request that breaks a rule is reported and returns
    // nullptr.
    TextureRef Texture::NewTextureView(PixelFormat format, TextureType type, Range levels, Range slices)
    {
        std::string failure;
        const PixelFormatLayout mine = FormatLayout(Format()), theirs = FormatLayout(format);
        if (levels.length == 0 || slices.length == 0 || levels.location + levels.length > size_t(MipmapLevelCount()) ||
            slices.location + slices.length > size_t(SliceCount()))
            failure = "the levels or slices are past " + Name();
        else if (mine.bytesPerBlock != theirs.bytesPerBlock || mine.blockWidth != theirs.blockWidth || mine.blockHeight != theirs.blockHeight)
            failure = std::string("the format ") + PixelFormatName(format) + " differs in pixel size from " + PixelFormatName(Format());
        else if (format != Format() && (Usage() & kTextureUsagePixelFormatView) == 0)
            failure = "a view of another format needs the PixelFormatView usage on " + Name();
        if (!failure.empty())
        {
            m_Device->Validation("newTextureViewWithPixelFormat:textureType:levels:slices: " + failure);
            return nullptr;
        }
        // Starts from the parent's descriptor, so what is not replaced below, such as the usage,
        // carries over.
        TextureDescriptor descriptor = m_Descriptor;
        const Size base = LevelSize(int(levels.location));
        descriptor.pixelFormat = format;
        descriptor.type = type;
        // The view's level 0 is the parent's first chosen level. Since halving rounds down each
        // time, the view's later levels still match the storage: 13 >> 1 >> 1 and 13 >> 2 are both
        // 3.
        descriptor.width = base.width;
        descriptor.height = base.height;
        descriptor.depth = base.depth;
        descriptor.mipmapLevelCount = int(levels.length);
        const bool cube = type == kTextureTypeCube || type == kTextureTypeCubeArray;
        // For cubes arrayLength counts cubes, not faces: 12 slices become 2, which SliceCount
        // multiplies back to 12.
        descriptor.arrayLength = cube ? std::max<int>(1, int(slices.length) / 6) : int(slices.length);
        TextureRef view = std::make_shared<Texture>(descriptor, m_Device);
        view->m_Storage = m_Storage;
        // The bases add up, so a view of a view still uses the storage's own numbering: one from
        // level 1, then another from its level 2, starts at level 3.
        view->m_BaseLevel = m_BaseLevel + int(levels.location);
        view->m_BaseSlice = m_BaseSlice + int(slices.location);
        return view;
    }

    TextureRef Texture::NewTextureView(PixelFormat format)
    {
        return NewTextureView(format, GetTextureType(), Range{0, size_t(MipmapLevelCount())}, Range{0, size_t(SliceCount())});
    }

    // Copies out the bytes of the block that holds the pixel, in the first depth plane. It does
    // not apply the CPU access rules, so private textures can be read as well. Positions, levels
    // or slices out of range give an empty vector.
    std::vector<uint8_t> Texture::PixelBytes(int x, int y, int level, int slice) const
    {
        const PixelFormatLayout layout = FormatLayout(Format());
        const Size size = LevelSize(level);
        if (x < 0 || y < 0 || x >= size.width || y >= size.height || level < 0 || level >= MipmapLevelCount() || slice < 0 || slice >= SliceCount())
            return {};
        const Size blocks = LevelBlocks(level);
        const size_t bytes = size_t(layout.bytesPerBlock);
        std::lock_guard<std::mutex> lock(m_Storage->mutex);
        std::vector<uint8_t>& image = m_Storage->Image(level + m_BaseLevel, slice + m_BaseSlice);
        // For a compressed format x and y pick the block: with 4 x 4 blocks, pixel (5, 2) lies in
        // block (1, 0), and the whole block is returned.
        const size_t at = (size_t(y / layout.blockHeight) * size_t(blocks.width) + size_t(x / layout.blockWidth)) * bytes;
        return std::vector<uint8_t>(image.begin() + long(at), image.begin() + long(at + bytes));
    }

    std::array<uint8_t, 4> Texture::ReadRGBA8(int x, int y, int level, int slice) const
    {
        std::vector<uint8_t> bytes = PixelBytes(x, y, level, slice);
        std::array<uint8_t, 4> rgba{0, 0, 0, 0};
        // Covers a position outside the texture as well as formats that are not 4 bytes wide; both
        // read as zeros, alpha included.
        if (bytes.size() != 4)
            return rgba;
        // Swaps blue and red so that callers see RGBA order. Other 4-byte formats come back as raw
        // bytes, and sRGB values are not decoded.
        if (Format() == kPixelFormatBGRA8Unorm || Format() == kPixelFormatBGRA8Unorm_sRGB)
            return {bytes[2], bytes[1], bytes[0], bytes[3]};
        return {bytes[0], bytes[1], bytes[2], bytes[3]};
    }

    // Reads the first four bytes as a float, so the result is meaningful for 32-bit float formats,
    // where it is the first channel. Stencil8 gives its value as a number, and fewer than four
    // bytes give 0.
    float Texture::ReadFloat(int x, int y, int level, int slice) const
    {
        std::vector<uint8_t> bytes = PixelBytes(x, y, level, slice);
        if (Format() == kPixelFormatStencil8 && bytes.size() == 1)
            return float(bytes[0]);
        float value = 0.0f;
        if (bytes.size() >= 4)
            std::memcpy(&value, bytes.data(), 4);
        return value;
    }

    std::vector<uint8_t> Texture::CopyImage(int level, int slice) const
    {
        std::lock_guard<std::mutex> lock(m_Storage->mutex);
        // The returned copy is made before the lock is released, so it is a consistent snapshot.
        return m_Storage->Image(level + m_BaseLevel, slice + m_BaseSlice);
    }

    void Texture::WriteImage(int level, int slice, const std::vector<uint8_t>& pixels)
    {
        std::lock_guard<std::mutex> lock(m_Storage->mutex);
        std::vector<uint8_t>& image = m_Storage->Image(level + m_BaseLevel, slice + m_BaseSlice);
        // Shorter input replaces only the start of the image, and longer input is cut off at its
        // end.
        std::memcpy(image.data(), pixels.data(), std::min(image.size(), pixels.size()));
    }

    // Copies a whole image between textures, handing on a waiting clear where it can instead of
    // moving bytes. Sizes may differ: the shorter one sets how much is copied.
    void Texture::WriteImageFrom(int level, int slice, const Texture& source, int sourceLevel, int sourceSlice)
    {
        const std::pair<int, int> to{level + m_BaseLevel, slice + m_BaseSlice};
        const std::pair<int, int> from{sourceLevel + source.m_BaseLevel, sourceSlice + source.m_BaseSlice};
        // A texture and its view share one mutex, which must not be locked twice by the same
        // thread, so this case locks once and goes its own way.
        if (m_Storage == source.m_Storage)
        {
            std::lock_guard<std::mutex> lock(m_Storage->mutex);
            if (to == from)
                return;
            const std::vector<uint8_t> pixels = m_Storage->Image(from.first, from.second);
            std::vector<uint8_t>& image = m_Storage->Image(to.first, to.second);
            std::memcpy(image.data(), pixels.data(), std::min(image.size(), pixels.size()));
            return;
        }
        // Takes both locks together without deadlock, even if another thread copies in the
        // opposite direction at the same time.
        std::scoped_lock lock(m_Storage->mutex, source.m_Storage->mutex);
        const size_t bytes = m_Storage->ImageBytes(to.first);
        // A source image that holds nothing but a clear not yet looked at (a multisampled target
        // cleared and resolved into the drawable in every frame) hands the clear on: the copy takes
        // the same pending pixel, and neither image's bytes are written now. Only where the copy
        // would have come out the same: both images of the copy's size, a whole number of pixels.
        if (const auto fill = source.m_Storage->pendingFills.find(from); fill != source.m_Storage->pendingFills.end())
        {
            const auto sized = [bytes](const Storage& storage, const std::pair<int, int>& key) {
                const auto image = storage.images.find(key);
                // An image without an entry counts as the right size, because Image would create
                // it at the size ImageBytes gives.
                return image == storage.images.end() || image->second.size() == bytes;
            };
            if (source.m_Storage->ImageBytes(from.first) == bytes && bytes % fill->second.size() == 0 && sized(*source.m_Storage, from) &&
                sized(*m_Storage, to))
            {
                // Replaces any clear already waiting on the target. Bytes the target holds are now
                // out of date and get overwritten when Image is next called for it.
                m_Storage->pendingFills[to] = fill->second;
                return;
            }
        }
        // From here real bytes are needed: this settles the source's waiting clear, or creates the
        // source as zeros if it was never written.
        const std::vector<uint8_t>& pixels = source.m_Storage->Image(from.first, from.second);
        // A clear still waiting on the target is overwritten by a copy of the whole image; under a
        // smaller one its pixels stay where the copy does not reach.
        if (const auto pending = m_Storage->pendingFills.find(to); pending != m_Storage->pendingFills.end() && pixels.size() >= bytes)
            m_Storage->pendingFills.erase(pending);
        // A clear still listed here means the copy is too short to cover the target, so Image
        // writes it out first. Otherwise the entry is taken directly and may be new and empty,
        // which the next steps handle.
        std::vector<uint8_t>& image = m_Storage->pendingFills.count(to) != 0 ? m_Storage->Image(to.first, to.second) : m_Storage->images[to];
        // An image not yet written takes the source's bytes as it is made, rather than zeros first.
        if (image.empty() && pixels.size() >= bytes)
        {
            image.assign(pixels.begin(), pixels.begin() + std::ptrdiff_t(bytes));
            return;
        }
        if (image.empty())
            image.assign(bytes, 0);
        std::memcpy(image.data(), pixels.data(), std::min(image.size(), pixels.size()));
    }

    // Fills one image with a repeated pixel, such as those the EncodeClear functions return. A
    // negative plane means the whole image; otherwise only that depth plane of a 3D level. An
    // empty pixel does nothing.
    void Texture::FillImage(int level, int slice, const std::vector<uint8_t>& pixel, int plane)
    {
        if (pixel.empty())
            return;
        std::lock_guard<std::mutex> lock(m_Storage->mutex);
        const std::pair<int, int> key{level + m_BaseLevel, slice + m_BaseSlice};
        if (plane < 0)
        {
            // The whole image: its bytes take the pixel when they are next looked at.
            m_Storage->pendingFills[key] = pixel;
            return;
        }
        // A single plane cannot wait, as pendingFills describes whole images. An earlier whole
        // clear is written first, so the other planes keep it.
        std::vector<uint8_t>& image = m_Storage->Image(key.first, key.second);
        const Size size = LevelBlocks(level);
        const size_t planeBytes = size_t(size.width) * size_t(size.height) * pixel.size();
        // Both ends are held to the image size, so a plane past the last gives an empty range and
        // FillPixels returns at once.
        const size_t begin = std::min(image.size(), size_t(plane) * planeBytes);
        const size_t end = std::min(image.size(), begin + planeBytes);
        Storage::FillPixels(image.data() + begin, end - begin, pixel);
    }

    // ----- Buffers -----

    Buffer::Buffer(size_t length, uint32_t options, detail::DeviceStateRef device)
        : Object("Buffer"), m_Bytes(length, 0), m_Options(options), m_Device(std::move(device))
    {
    }

    // Private and memoryless buffers have no address for the CPU, so callers must be ready for
    // nullptr. For the rest the pointer leads to the buffer's real bytes, not to a copy.
    void* Buffer::Contents()
    {
        const StorageMode mode = GetStorageMode();
        return mode == kStorageModePrivate || mode == kStorageModeMemoryless ? nullptr : m_Bytes.data();
    }

    // Nothing is copied, because writes through Contents land in m_Bytes directly. The call only
    // reports a range that runs past the end; one that ends exactly at the length is accepted.
    void Buffer::DidModifyRange(Range range)
    {
        if (range.location + range.length > m_Bytes.size())
            m_Device->Validation("didModifyRange: range " + std::to_string(range.location) + " + " + std::to_string(range.length) +
                                 " is past the length " + std::to_string(m_Bytes.size()) + " of " + Name());
    }
}
