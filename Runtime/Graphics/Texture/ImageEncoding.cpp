/*
 * Turns a texture's pixels into PNG, JPEG or EXR bytes appended to the caller's vector.
 * EncodeTextureTo turns away compressed formats, gets an image reference from the texture and
 * hands it to one of three encoders by kind. An encoder converts the pixels through InFormat,
 * builds the file in a local vector and appends it as the last step, so a failure halfway leaves
 * the output as it was. libpng and libjpeg report errors here by longjmp, which is why WritePNG
 * and WriteJPG release their structures both after setjmp and at the normal end.
 */
#include "Runtime/Graphics/Texture/ImageEncoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ExrWriter.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // A copy of the image in the format when it is in another one.
    const ImageReference& InFormat(const ImageReference& image, int32_t format, Image& temporary)
    {
        // The result refers either to the argument or to `temporary`, so the caller has to own the
        // Image and keep it alive while it reads the pixels.
        if (image.GetFormat() == format)
            return image;
        temporary.ReformatImage(image.GetWidth(), image.GetHeight(), format, true);
        BlitImage(temporary, image, kImageBlitCopy);
        return temporary;
    }

    void PngWrite(png_structp png, png_bytep data, png_size_t size)
    {
        std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
        out->insert(out->end(), data, data + size);
    }
    // The bytes are in the vector already. The empty function must still be passed: given null,
    // libpng would use its own stdio flush on the vector pointer.
    void PngFlush(png_structp) {}

    // The whole file into `file`; false on any library error.
    bool WritePNG(const uint8_t* pixels, int width, int height, int rowBytes, int format, std::vector<uint8_t>& file)
    {
        png_structp png = png_create_write_struct("1.6.10", nullptr, nullptr, nullptr);
        png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
        if (png == nullptr || info == nullptr)
        {
            png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
            return false;
        }
        // Library errors in the calls below jump back here. `png` and `info` are not changed after
        // this point, so both still hold their values when they are destroyed.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_set_write_fn(png, &file, &PngWrite, &PngFlush);
        png_set_compression_level(png, 1);
        png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int row = height - 1; row >= 0; --row)
            png_write_row(png, pixels + size_t(row) * size_t(rowBytes));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return true;
    }

    // The manager has to stay the first member: JpegEncodeErrorExit casts libjpeg's pointer to it
    // back to the whole struct to reach the jump buffer.
    struct JpegEncodeError
    {
        jpeg_error_mgr manager;
        jmp_buf jump;
    };
    void JpegEncodeErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<JpegEncodeError*>(info->err)->jump, 1); }
    void JpegEncodeQuiet(j_common_ptr) {}

    // The callbacks cast info->dest back to this type, so here too the manager must come first.
    struct JpegDestination
    {
        jpeg_destination_mgr manager;
        std::vector<uint8_t>* file;
        uint8_t buffer[65535];
    };
    void JpegEncodeInit(j_compress_ptr info)
    {
        JpegDestination* d = reinterpret_cast<JpegDestination*>(info->dest);
        d->manager.next_output_byte = d->buffer;
        d->manager.free_in_buffer = sizeof(d->buffer);
    }
    // Called when the buffer is full. libjpeg does not promise that free_in_buffer is up to date
    // here, so the whole buffer is copied; TRUE tells it to carry on.
    boolean JpegEmpty(j_compress_ptr info)
    {
        JpegDestination* d = reinterpret_cast<JpegDestination*>(info->dest);
        d->file->insert(d->file->end(), d->buffer, d->buffer + sizeof(d->buffer));
        d->manager.next_output_byte = d->buffer;
        d->manager.free_in_buffer = sizeof(d->buffer);
        return TRUE;
    }
    // Moves the last, partly filled block: for a 70000-byte file 65535 bytes went through
    // JpegEmpty, and the remaining 4465 are copied here.
    void JpegEncodeTerm(j_compress_ptr info)
    {
        JpegDestination* d = reinterpret_cast<JpegDestination*>(info->dest);
        d->file->insert(d->file->end(), d->buffer, d->buffer + (sizeof(d->buffer) - d->manager.free_in_buffer));
    }

    // On failure `file` may already hold full blocks from JpegEmpty, so the caller passes a
    // scratch vector.
    bool WriteJPG(const uint8_t* pixels, int width, int height, int rowBytes, int quality, std::vector<uint8_t>& file)
    {
        jpeg_compress_struct info;
        // Zeroed so that jpeg_destroy_compress finds no memory to release if jpeg_create_compress
        // itself fails.
        memset(&info, 0, sizeof(info));
        JpegEncodeError error;
        JpegDestination* destination = new JpegDestination();
        destination->file = &file;
        info.err = jpeg_std_error(&error.manager);
        // A library error returns here instead of ending the process.
        error.manager.error_exit = &JpegEncodeErrorExit;
        error.manager.output_message = &JpegEncodeQuiet;
        if (setjmp(error.jump))
        {
            jpeg_destroy_compress(&info);
            delete destination;
            return false;
        }
        jpeg_create_compress(&info);
        // jpeg_create_compress clears the struct apart from a few fields such as the error
        // manager, so the destination is attached after it.
        destination->manager.init_destination = &JpegEncodeInit;
        destination->manager.empty_output_buffer = &JpegEmpty;
        destination->manager.term_destination = &JpegEncodeTerm;
        info.dest = &destination->manager;
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Needs in_color_space to be set already, and chooses a default quality, so
        // jpeg_set_quality has to follow. That call limits quality to 1..100: 0 encodes as 1 and
        // 250 as 100.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, quality, FALSE);
        jpeg_start_compress(&info, TRUE);
        // jpeg_write_scanlines advances next_scanline, which drives the loop: in a 4-row image
        // scanline 0 takes row 3 and scanline 3 takes row 0.
        while (info.next_scanline < info.image_height)
        {
            JSAMPROW row = const_cast<uint8_t*>(pixels) + size_t(height - 1 - int(info.next_scanline)) * size_t(rowBytes);
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Runs JpegEncodeTerm, so the last bytes reach the vector before the destination is
        // deleted.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        delete destination;
        return true;
    }

    bool IsCompressedForEncoding(int f)
    {
        return (f >= 10 && f <= 12) || (f >= 24 && f <= 34) || (f >= 41 && f <= 59) || f == 64 || f == 65;
    }
}

bool EncodeImagePNG(const ImageReference& image, std::vector<uint8_t>& out)
{
    Image temporary;
    const int format = HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    const ImageReference& source = InFormat(image, format, temporary);
    if (!source.HasPixels())
        return false;
    std::vector<uint8_t> file;
    file.reserve(4096);
    if (!WritePNG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), format, file) || file.empty())
        return false;
    out.insert(out.end(), file.begin(), file.end());
    return true;
}

bool EncodeImageJPG(const ImageReference& image, std::vector<uint8_t>& out, int32_t quality)
{
    Image temporary;
    const ImageReference& source = InFormat(image, kTexFormatRGB24, temporary);
    if (!source.HasPixels())
        return false;
    std::vector<uint8_t> file;
    if (!WriteJPG(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), quality, file) || file.empty())
        return false;
    out.insert(out.end(), file.begin(), file.end());
    return true;
}

bool EncodeImageEXR(const ImageReference& image, std::vector<uint8_t>& out, uint32_t flags)
{
    const bool alpha = HasAlphaTextureFormat(image.GetFormat());
    const int format = alpha ? kTexFormatRGBAFloat : kTexFormatRGBFloat;
    Image temporary;
    const ImageReference& source = InFormat(image, format, temporary);
    if (!source.HasPixels())
        return false;
    const int width = source.GetWidth(), height = source.GetHeight(), channels = alpha ? 4 : 3;
    std::vector<std::vector<float>> planes(size_t(channels), std::vector<float>(size_t(width) * size_t(height)));
    for (int line = 0; line < height; ++line)
    {
        const float* row = reinterpret_cast<const float*>(source.GetRowPtr(height - 1 - line));
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                planes[size_t(c)][size_t(line) * size_t(width) + size_t(x)] = row[x * channels + c];
    }
    // `exr` receives raw pointers into `planes`, which must not be resized or destroyed before
    // WriteEXRToMemory returns.
    ExrImage exr;
    exr.width = width;
    exr.height = height;
    ExrHeader header;
    // The planes hold 32-bit floats in either case; this is the sample type asked for in the file.
    const int requested = (flags & kExrEncodeFloat) != 0 ? kExrSampleFloat : kExrSampleHalf;
    const char* names[4] = {"R", "G", "B", "A"};
    for (int c = channels - 1; c >= 0; --c)  // alphabetical: A, B, G, R
    {
        // Names, types and planes are pushed together so that entry i of each list describes the
        // same channel.
        header.channels.push_back(names[c]);
        header.inputTypes.push_back(kExrSampleFloat);
        header.requestedTypes.push_back(requested);
        exr.planes.push_back(planes[size_t(c)].data());
    }
    header.compression = (flags & kExrEncodeZIP) != 0 ? kExrCompressionZIP
                       : (flags & kExrEncodeRLE) != 0 ? kExrCompressionRLE
                       : (flags & kExrEncodePIZ) != 0 ? kExrCompressionPIZ
                                                      : kExrCompressionNone;
    const char* error = nullptr;
    const std::vector<uint8_t> file = WriteEXRToMemory(&exr, header, &error);
    if (file.empty())
        return false;
    out.insert(out.end(), file.begin(), file.end());
    return true;
}

// The meaning of `flags` depends on the kind: the quality for JPG, ExrEncodeFlags for EXR, and
// nothing for PNG. Kinds other than PNG and JPG are treated as EXR.
bool EncodeTextureTo(Texture2D& texture, std::vector<uint8_t>& out, int32_t kind, uint32_t flags)
{
    const int format = texture.GetEffectiveFormat();
    if (IsCompressedForEncoding(format))
    {
        ErrorStringObject("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.", texture.GetInstanceID());
        return false;
    }
    ImageReference image;
    if (!texture.GetWritableImageReference(image, 0, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", texture.GetInstanceID());
        return false;
    }
    bool encoded = false;
    const char* name = "PNG";
    if (kind == kImageEncodePNG)
        encoded = EncodeImagePNG(image, out);
    else if (kind == kImageEncodeJPG)
    {
        name = "JPG";
        encoded = EncodeImageJPG(image, out, int32_t(flags));
    }
    else
    {
        name = "EXR";
        if (!IsHDRTextureFormat(format))
        {
            ErrorStringObject("Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.", texture.GetInstanceID());
            return false;
        }
        encoded = EncodeImageEXR(image, out, flags);
    }
    if (!encoded)
    {
        ErrorStringFormat("Failed to encode to %s", name);
        return false;
    }
    return true;
}
