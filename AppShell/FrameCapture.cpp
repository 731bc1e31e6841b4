/*
 * Turns a bottom-up RGBA picture, read from the main surface or handed in by the caller, into a
 * PNG file. Both entry points meet in WritePicturePNG, which checks the size, encodes in memory
 * and only then touches the disk, so a picture that cannot be encoded creates no file. The rename
 * comes last, so the wanted name never stands for a half-written picture.
 */
#include "AppShell/FrameCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <unistd.h>

#include "Platform/EGL/EGLShell.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ImageEncoding.h"

bool WriteMainDisplayPNG(const std::string& file, std::string& error)
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    if (!ReadMainSurfacePixels(width, height, pixels))
    {
        error = "the display's picture could not be read";
        return false;
    }
    return WritePicturePNG(width, height, pixels, file, error);
}

bool WritePicturePNG(int width, int height, const std::vector<uint8_t>& pixels, const std::string& file, std::string& error)
{
    // Widening to size_t before multiplying keeps a large picture from overflowing int. A 2 x 3
    // picture must bring exactly 2 * 3 * 4 = 24 bytes.
    if (width <= 0 || height <= 0 || pixels.size() != size_t(width) * size_t(height) * 4)
    {
        error = "the picture has no pixels of its size";
        return false;
    }
    // A GL read-back has the bottom row first; the encoder writes the last row first, so the file
    // starts with the top row.
    const ImageReference image(width, height, width * 4, kTexFormatRGBA32, const_cast<uint8_t*>(pixels.data()));
    std::vector<uint8_t> png;
    if (!EncodeImagePNG(image, png))
    {
        error = "the picture could not be encoded";
        return false;
    }
    const std::string temporary = file + ".tmp-" + std::to_string(getpid());
    FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
    {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), out) == png.size();
    // fclose may change errno, so the reason for a short write is saved before it.
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
    {
        error = std::strerror(written ? errno : writeErrno);
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0)
    {
        error = std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
