/*
 * Paints two small PNG pictures in memory, each split at mid-height into a lower and an upper
 * colour, and writes them into a bundle folder. The first failure ends the work with its path in
 * the error text, so the second picture is tried only after the first was written.
 */
#include "Testing/ContentBuilder/LaunchScreenWriter.h"

#include <vector>

#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/ImageEncoding.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Rows from the bottom up, as the encoder takes them: its first rows are the picture's lower part.
        bool WriteLaunchPNG(const std::string& path, int width, int height, const uint8_t* top, const uint8_t* bottom, std::string& error)
        {
            std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4u);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // The integer half goes to the lower colour: with 100 rows, y 0 to 49 take
                    // bottom and 50 to 99 take top.
                    const uint8_t* c = y < height / 2 ? bottom : top;
                    uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4u];
                    p[0] = c[0];
                    p[1] = c[1];
                    p[2] = c[2];
                    p[3] = 255;
                }
            std::vector<uint8_t> png;
            // The stride of width * 4 matches the loop above, which packs rows without padding.
            if (!EncodeImagePNG(ImageReference(width, height, width * 4, kTexFormatRGBA32, pixels.data()), png) ||
                !serializedwriter::WriteBytes(path, png))
            {
                error = "cannot write " + path;
                return false;
            }
            return true;
        }
    }

    bool WriteLaunchImages(const std::string& bundleFolder, std::string& error)
    {
        return WriteLaunchPNG(bundleFolder + "/LaunchImage-800-667h@2x.png", 60, 100, kLaunchImageTop, kLaunchImageBottom, error) &&
               WriteLaunchPNG(bundleFolder + "/LaunchImage.png", 8, 8, kLaunchImageFallback, kLaunchImageFallback, error);
    }
}
