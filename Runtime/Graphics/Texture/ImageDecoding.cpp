/*
 * Decodes PNG or JPEG bytes held in memory into a Texture2D. DecodeImageIntoTexture picks a
 * decoder by the first byte, and DecodeInto runs it in two steps: ReadHeader finds and checks the
 * size, then the texture is prepared and Decode writes the rows bottom-up. Both decoders turn
 * library errors into their failed flag through setjmp, and every failure frees the library state
 * at once. When no image could be decoded, the texture gets a small placeholder picture instead.
 * LoadImageIntoTexture adds the upload to the device.
 */
#include "Runtime/Graphics/Texture/ImageDecoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Deflate expands at most 1032 to 1; a JPEG spends at least one bit on each 8 x 8 block.
    constexpr uint64_t kMaxDeflateRatio = 1032;

    // A read position over bytes it does not own; they must outlive the decoder. A short count
    // from Read is the sign of the end, which PNG treats as an error and JPEG as the end of the
    // image.
    struct MemorySource
    {
        const uint8_t* data;
        uint64_t remaining;

        size_t Read(uint8_t* destination, size_t count)
        {
            const size_t n = size_t(std::min<uint64_t>(count, remaining));
            if (n != 0)
                memcpy(destination, data, n);
            data += n;
            remaining -= n;
            return n;
        }
    };

    // ---- PNG --------------------------------------------------------------------------------------

    struct PngDecoder
    {
        MemorySource source;
        uint64_t dataSize = 0;
        png_structp png = nullptr;
        png_infop info = nullptr;
        bool failed = false;
        uint32_t width = 0, height = 0;

        ~PngDecoder() { Destroy(); }
        // May run twice, as it does when the destructor follows Fail, because the pointers are
        // cleared afterwards.
        void Destroy()
        {
            if (png != nullptr)
                png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
            png = nullptr;
            info = nullptr;
        }
        void Fail()
        {
            failed = true;
            width = height = 0;
            Destroy();
        }

        // libpng has no short reads, so missing bytes must raise an error. png_error does not
        // return; it jumps to the setjmp of the method now running.
        static void ReadCallback(png_structp png, png_bytep destination, png_size_t count)
        {
            PngDecoder* self = static_cast<PngDecoder*>(png_get_io_ptr(png));
            if (self->source.Read(destination, count) < count)
                png_error(png, "Read Error");
        }
        // Returning from here does not resume decoding after an error: libpng goes on to its own
        // handler, which performs the longjmp.
        static void Quiet(png_structp, png_const_charp) {}

        // Must be called with the jump buffer set, since any libpng call in it may jump out. It
        // therefore holds no object that needs a destructor.
        bool ReadHeaderUnprotected()
        {
            png_set_read_fn(png, this, &ReadCallback);
            png_read_info(png, info);
            int bitDepth = 0, colorType = 0;
            png_uint_32 w = 0, h = 0;
            png_get_IHDR(png, info, &w, &h, &bitDepth, &colorType, nullptr, nullptr, nullptr);
            const int channels = png_get_channels(png, info);
            // The smallest filtered image of that header must fit in what the data can inflate to.
            const uint64_t rowBytes = 1 + (uint64_t(w) * uint64_t(bitDepth) * uint64_t(channels) + 7) / 8;
            // Width and height are bounded first, which keeps the product small. A 1000 x 1000
            // image with 8-bit RGBA needs 4001 * 1000 bytes, the extra one per row being the
            // filter type, so fewer than 3877 bytes of data are refused before any pixel memory is
            // reserved.
            if (w == 0 || h == 0 || w > 16384 || h > 16384 || rowBytes * h > dataSize * kMaxDeflateRatio)
                return false;
            width = w;
            height = h;
            return true;
        }

        void ReadHeader()
        {
            png = png_create_read_struct("1.6.10", nullptr, &Quiet, &Quiet);
            info = png != nullptr ? png_create_info_struct(png) : nullptr;
            if (png == nullptr || info == nullptr)
            {
                Fail();
                return;
            }
            // This jump target is valid only until ReadHeader returns, which is why Decode sets
            // its own.
            if (setjmp(png_jmpbuf(png)))
            {
                Fail();
                return;
            }
            if (!ReadHeaderUnprotected())
                Fail();
        }

        // Brings every PNG colour type to 8 bits per channel and four channels in the order of the
        // format, so a row takes width * 4 bytes. Returns false for formats other than the three
        // handled here.
        bool SetTransforms(int format)
        {
            const int colorType = png_get_color_type(png, info);
            png_set_strip_16(png);
            png_set_packing(png);
            // From here on chunks with a wrong checksum are used without complaint, so damage of
            // that kind alone does not fail the decode.
            png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
            if (colorType == PNG_COLOR_TYPE_PALETTE)
                png_set_palette_to_rgb(png);
            if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
            if (transparency)
                png_set_tRNS_to_alpha(png);
            if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
                png_set_gray_to_rgb(png);
            // Transparency may come from an alpha channel or from a tRNS chunk expanded above.
            // Only an image with neither gets an opaque filler, as adding one beside real alpha
            // would make five channels.
            const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
            switch (format)
            {
                case kTexFormatBGRA32:
                    png_set_bgr(png);
                    if (!alpha)
                        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
                    break;
                case kTexFormatARGB32:
                    if (!alpha)
                        png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
                    else
                        png_set_swap_alpha(png);
                    break;
                case kTexFormatRGBA32:
                    if (!alpha)
                        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
                    break;
                default: return false;
            }
            // Files without a gAMA chunk keep their sample values; the others are converted for a
            // display gamma of 2.0.
            double gamma = 0.0;
            if (png_get_gAMA(png, info, &gamma))
                png_set_gamma(png, 2.0, gamma);
            return true;
        }

        void Decode(uint8_t* destination, int rowBytes, bool flip, int format)
        {
            if (failed)
                return;
            // Built before setjmp, so that a jump back into this function still leaves the vector
            // to be destroyed normally on return.
            std::vector<png_bytep> rows(height);
            if (setjmp(png_jmpbuf(png)))
            {
                Fail();
                return;
            }
            if (!SetTransforms(format))
            {
                Fail();
                return;
            }
            // Interlace handling and the transforms must be set before the update call, after
            // which png_get_rowbytes reports the size of the converted rows.
            png_set_interlace_handling(png);
            png_read_update_info(png, info);
            // libpng writes whole rows without knowing the destination's stride, so a row that is
            // too long would run into the next one or past the buffer.
            if (png_get_rowbytes(png, info) > size_t(rowBytes))
            {
                Fail();
                return;
            }
            // When flipped, image row 0 goes to the last destination row: with a height of 4, rows
            // 0 to 3 land in 3, 2, 1, 0.
            for (uint32_t i = 0; i < height; ++i)
                rows[i] = destination + size_t(rowBytes) * (flip ? height - 1 - i : i);
            png_read_image(png, rows.data());
            // Reads the chunks after the pixels as well, so a file cut there still counts as
            // failed.
            png_read_end(png, nullptr);
        }
    };

    // ---- JPEG -------------------------------------------------------------------------------------

    struct JpegError
    {
        // Must stay the first member: JpegErrorExit gets a pointer to the manager and casts it to
        // the whole struct.
        jpeg_error_mgr manager;
        jmp_buf jump;
    };

    // libjpeg requires that this handler does not return, so it leaves through the jump buffer.
    void JpegErrorExit(j_common_ptr info)
    {
        JpegError* error = reinterpret_cast<JpegError*>(info->err);
        longjmp(error->jump, 1);
    }
    void JpegQuiet(j_common_ptr) {}

    // The manager comes first for the same cast as in JpegError. The buffer has two spare bytes
    // for the end marker that JpegFill appends to a short read.
    struct JpegSource
    {
        jpeg_source_mgr manager;
        MemorySource* memory;
        uint8_t buffer[65536 + 2];
    };

    // Nothing to set up, because ReadHeader fills the buffer itself before libjpeg calls this.
    void JpegInit(j_decompress_ptr) {}
    void JpegTerm(j_decompress_ptr) {}
    // Always supplies at least two bytes and returns TRUE, so libjpeg never suspends. A JPEG cut
    // in its pixel data can therefore still give a picture, unlike a cut PNG.
    boolean JpegFill(j_decompress_ptr info)
    {
        JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
        size_t n = source->memory->Read(source->buffer, 65536);
        if (n < 65536)
        {
            // Ends a cut stream with an end-of-image marker instead of waiting for more data.
            source->buffer[n++] = 0xFF;
            source->buffer[n++] = 0xD9;
        }
        source->manager.next_input_byte = source->buffer;
        source->manager.bytes_in_buffer = n;
        return TRUE;
    }
    void JpegSkip(j_decompress_ptr info, long count)
    {
        JpegSource* source = reinterpret_cast<JpegSource*>(info->src);
        // Skips across refills: with 40 bytes buffered, a skip of 100 drops them, refills and
        // moves on by 60. Past the end of the data each refill still brings the two marker bytes,
        // so the loop ends.
        while (count > long(source->manager.bytes_in_buffer))
        {
            count -= long(source->manager.bytes_in_buffer);
            JpegFill(info);
        }
        if (count > 0)
        {
            source->manager.next_input_byte += count;
            source->manager.bytes_in_buffer -= size_t(count);
        }
    }

    struct JpegDecoder
    {
        MemorySource source;
        uint64_t dataSize = 0;
        jpeg_decompress_struct info;
        JpegError error;
        bool created = false;
        bool failed = false;
        uint32_t width = 0, height = 0;

        JpegDecoder() { memset(&info, 0, sizeof(info)); }
        ~JpegDecoder() { Destroy(); }
        void Destroy()
        {
            if (created)
                jpeg_destroy_decompress(&info);
            created = false;
        }
        void Fail()
        {
            failed = true;
            width = height = 0;
            Destroy();
        }

        void ReadHeader()
        {
            // The error manager must be in place before the decompressor is created, since
            // creation can fail too. The library keeps pointers into this object, so a decoder
            // must not be copied or moved after this.
            info.err = jpeg_std_error(&error.manager);
            error.manager.error_exit = &JpegErrorExit;
            error.manager.output_message = &JpegQuiet;
            if (setjmp(error.jump))
            {
                Fail();
                return;
            }
            jpeg_create_decompress(&info);
            created = true;
            // Allocated from the permanent pool, so jpeg_destroy_decompress frees it. No
            // constructor runs, so each manager field the library uses has to be set here or by
            // JpegFill.
            JpegSource* src = static_cast<JpegSource*>((*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(JpegSource)));
            src->memory = &source;
            src->manager.init_source = &JpegInit;
            src->manager.fill_input_buffer = &JpegFill;
            src->manager.skip_input_data = &JpegSkip;
            src->manager.resync_to_restart = &jpeg_resync_to_restart;
            src->manager.term_source = &JpegTerm;
            info.src = &src->manager;
            JpegFill(&info);
            if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_height < 1)
            {
                Fail();
                return;
            }
            // Partial blocks at the edges count as whole ones. A 1000 x 1000 image has 125 * 125 =
            // 15625 blocks, so it needs at least 1954 bytes of data.
            const uint64_t blocks = (uint64_t(info.image_width) + 7) / 8 * ((uint64_t(info.image_height) + 7) / 8);
            if (info.image_width > 16384 || info.image_height > 16384 || blocks > dataSize * 8)
            {
                Fail();
                return;
            }
            width = info.image_width;
            height = info.image_height;
        }

        void Decode(uint8_t* destination, int rowBytes, bool flip, int format)
        {
            if (failed)
                return;
            J_COLOR_SPACE space;
            int bytes = 4;
            switch (format)
            {
                case kTexFormatRGB24: space = JCS_RGB; bytes = 3; break;
                case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
                case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
                case kTexFormatBGR24: space = JCS_EXT_BGR; bytes = 3; break;
                case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
                default: Fail(); return;
            }
            // Checked here because jpeg_read_scanlines is given only a row pointer and cannot see
            // where the row ends.
            if (int64_t(width) * bytes > rowBytes)
            {
                Fail();
                return;
            }
            // The buffer set in ReadHeader died with that call, so it is set again before the next
            // library call that may fail.
            if (setjmp(error.jump))
            {
                Fail();
                return;
            }
            info.out_color_space = space;
            jpeg_start_decompress(&info);
            // jpeg_read_scanlines advances output_scanline, so the row index is taken before each
            // call.
            while (info.output_scanline < info.output_height)
            {
                const uint32_t i = info.output_scanline;
                JSAMPROW row = destination + size_t(rowBytes) * (flip ? height - 1 - i : i);
                jpeg_read_scanlines(&info, &row, 1);
            }
            jpeg_finish_decompress(&info);
            Destroy();
        }
    };

    // ---- The texture side -------------------------------------------------------------------------

    const char kPlaceholder[8][9] = {"WWWRRWWW", "WWWRRWWW", "WWWWWWWW", "WWWRRWWW", "WWWWRRWW", "WRRWWRRW", "WRRWWRRW", "WWRRRRWW"};

    // Gives Decode a place to write. Storage that already matches in size and format is kept;
    // otherwise the texture is initialised again and keeps its choice of having mipmaps. With
    // compress set, the reference points into temporary, which must not be resized while it is in
    // use.
    bool PrepareDecodeTarget(Texture2D& texture, int format, int w, int h, bool compress, ImageReference& out, std::vector<uint8_t>& temporary)
    {
        const bool mip = (texture.GetCreationFlags() & Texture2D::kMipmapMask) != 0 || texture.HasMipMap();
        const SharedTextureData* data = texture.GetImageData();
        if (data == nullptr || data->GetWidth() != w || data->GetHeight() != h || data->GetFormat() != format || !data->HasBytes())
        {
            if (!texture.InitTexture(w, h, format, (mip ? Texture2D::kMipmapMask : 0) | Texture2D::kDontFillMask, 1, -1))
                return false;
        }
        if (compress)
        {
            const uint64_t size = mip ? CalculateFullMipChainSize(w, h, kTexFormatRGBA32) : CalculateImageSize(w, h, kTexFormatRGBA32);
            temporary.resize(size_t(size));
            out = ImageReference(w, h, w * 4, kTexFormatRGBA32, temporary.data());
            return true;
        }
        return texture.GetWritableImageReference(out, 0, 0);
    }

    // Decoder is PngDecoder or JpegDecoder, which share the same members and method names. The
    // header is read before the texture is changed, because the target needs its size.
    template<class Decoder>
    bool DecodeInto(Texture2D& texture, const uint8_t* data, uint64_t size, bool compress, int naturalFormat, std::vector<uint8_t>& temporary)
    {
        Decoder decoder;
        decoder.source = MemorySource{data, size};
        decoder.dataSize = size;
        if (data == nullptr)
            decoder.failed = true;
        else
            decoder.ReadHeader();
        if (decoder.failed)
            return false;
        ImageReference target;
        if (!PrepareDecodeTarget(texture, compress ? kTexFormatDXT5 : naturalFormat, int(decoder.width), int(decoder.height), compress, target, temporary))
            return false;
        decoder.Decode(target.GetImageData(), target.GetRowBytes(), true, target.GetFormat());
        // The target may be partly overwritten by now; returning false makes the caller replace it
        // with the placeholder.
        if (decoder.failed)
        {
            temporary.clear();
            return false;
        }
        return true;
    }
}

// Fills the texture's memory without uploading it. Input that cannot be decoded does not by itself
// give false, since the placeholder then stands in for the image.
bool DecodeImageIntoTexture(Texture2D& texture, const uint8_t* data, uint64_t size, bool compress, bool markNonReadable)
{
    compress = compress && GetGraphicsCaps().IsFormatSupportedForUsage1(99, 0);
    texture.UnshareImageData();
    std::vector<uint8_t> temporary;
    bool decoded = false;
    if (data != nullptr && size != 0)
    {
        // Only the first byte selects the decoder: 0xFF begins a JPEG start marker and 0x89 the
        // PNG signature. The libraries check the rest, and any other first byte leads to the
        // placeholder.
        if (data[0] == 0xFF)
            decoded = DecodeInto<JpegDecoder>(texture, data, size, compress, kTexFormatRGB24, temporary);
        else if (data[0] == 0x89)
            decoded = DecodeInto<PngDecoder>(texture, data, size, compress, kTexFormatARGB32, temporary);
    }
    if (!decoded)
    {
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1, 1))
            return false;
        texture.UnshareImageData();
        ImageReference pixels;
        if (texture.GetWritableImageReference(pixels, 0, 0))
        {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                {
                    // RGB24 takes three bytes per pixel: an R in the pattern becomes 255, 0, 0 and
                    // a W becomes 255, 255, 255.
                    uint8_t* p = pixels.GetRowPtr(y) + x * 3;
                    const bool red = kPlaceholder[y][x] == 'R';
                    p[0] = 255;
                    p[1] = red ? 0 : 255;
                    p[2] = red ? 0 : 255;
                }
        }
    }
    const int format = texture.GetEffectiveFormat();
    if (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5)
        return false;
    if (markNonReadable)
    {
        texture.SetIsReadable(false);
        texture.MarkMadeUnreadable();
    }
    return true;
}

// Decoding writes only the top level, so for uncompressed formats the smaller mip levels are
// rebuilt from it before the upload.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint64_t size, bool compress, bool markNonReadable)
{
    if (!DecodeImageIntoTexture(texture, data, size, compress, markNonReadable))
        return false;
    const int format = texture.GetEffectiveFormat();
    if (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5)
        texture.UploadImageData();
    else
        texture.RebuildMipsAndUpload();
    return true;
}
