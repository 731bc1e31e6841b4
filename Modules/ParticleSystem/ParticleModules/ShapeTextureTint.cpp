// The shape module's texture tint: the texel under each new particle's texture coordinate, point or
// bilinear, clipped by one channel against a threshold and multiplied into the particle's colour.
#include <cstdint>
#include <cstring>

#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeEmission.h"
#include "Modules/ParticleSystem/ParticleModules/ShapeModule.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Color.h"

namespace
{
    // The float just above 100: an age fraction the emission step removes.
    constexpr float kShapeTintRemovedAge = 100.00001f;

    // Coordinates outside 0..1 would index before a row or past it: they are clamped (NaN to 0).
    inline float ShapeTintClampCoordinate(float c)
    {
        // NaN fails every ordering test, so the negated form sends it down this branch together
        // with zero and the negatives.
        if (!(c > 0.0f))
            return 0.0f;
        // Stopping short of 1 keeps the scaled coordinate below the size: at width 256, a
        // coordinate of 1 becomes 255.97 and truncates to column 255, where an unclamped 1 would
        // give column 256, the start of the next row.
        return c < 0.9999f ? c : 0.9999f;
    }

    // a + floor((b − a) × w / 256) on each 8-bit channel.
    inline ColorRGBA32 ShapeTintMix(ColorRGBA32 a, ColorRGBA32 b, int w)
    {
        // The shift rounds down for falling channels too: from 100 to 50 with w = 1, -50 >> 8 is
        // -1 and the result is 99.
        const auto channel = [w](uint8_t x, uint8_t y) { return uint8_t(int(x) + ((int(y) - int(x)) * w >> 8)); };
        return ColorRGBA32(channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b), channel(a.a, b.a));
    }

    // a × t / 255 to the nearest integer.
    inline uint8_t ShapeTintMultiply(uint8_t a, uint8_t t)
    {
        // Adding 128 and folding the high byte back in replaces a division by 255. For 200 and
        // 128, p is 25728 and the result is 25828 >> 8 = 100, while 255 times 255 gives exactly
        // 255, so a white texel leaves a channel unchanged.
        const uint32_t p = uint32_t(a) * uint32_t(t) + 128u;
        return uint8_t((p + (p >> 8)) >> 8);
    }
}

// Scales the threshold to the byte range that ApplyClipAndAffects compares with: 0.5 becomes 128.
// Zero, negatives and NaN give 0, which no byte is below, so nothing is clipped; 1 and above give
// 256, which every byte is below.
int32_t ShapeTextureSampler::ClipThresholdOf(float threshold)
{
    if (!(threshold > 0.0f))
        return 0;
    return threshold < 1.0f ? int32_t(threshold * 256.0f) : 256;
}

void ShapeTextureSampler::Init(const ShapeModule& module)
{
    *this = ShapeTextureSampler();
    // The reset has already happened, so each early return leaves a default sampler rather than
    // values from an earlier module.
    if (module.sourceTexture == nullptr)
        return;
    const int32_t w = module.sourceTexture->GetDataWidth(), h = module.sourceTexture->GetDataHeight();
    // Fetch4 indexes by width and height with no check of its own, so the pixel count has to match
    // them exactly.
    if (w <= 0 || h <= 0 || module.texturePixels.size() != size_t(w) * size_t(h))
        return;
    // Only the pointer is kept: the module's pixel array must outlive the sampler's use and must
    // not be reallocated meanwhile.
    pixels = module.texturePixels.data();
    width = w;
    height = h;
    clipChannel = module.m_TextureClipChannel;
    clipThreshold = ClipThresholdOf(module.m_TextureClipThreshold);
    colorAffects = module.m_TextureColorAffectsParticles;
    alphaAffects = module.m_TextureAlphaAffectsParticles;
    bilinear = module.m_TextureBilinearFiltering;
}

ColorRGBA32 ShapeTextureSampler::ApplyClipAndAffects(ColorRGBA32 texel) const
{
    const uint8_t bytes[4] = {texel.r, texel.g, texel.b, texel.a};
    // The test reads the texel as sampled, before the switches below replace channels with 255, so
    // clipping by alpha works even when alpha does not affect particles. The mask keeps the index
    // within the four bytes.
    if (int32_t(bytes[clipChannel & 3]) < clipThreshold)
    {
        texel.a = 0;
        return texel;
    }
    if (!colorAffects)
        texel.r = texel.g = texel.b = 255;
    if (!alphaAffects)
        texel.a = 255;
    return texel;
}

// Reads through pixels without a null test, so it may run only after an Init that got past its
// checks.
void ShapeTextureSampler::Fetch4(const float u[4], const float v[4], ColorRGBA32 out[4]) const
{
    for (int k = 0; k < 4; ++k)
    {
        float x = ShapeTintClampCoordinate(u[k]) * float(width);
        float y = ShapeTintClampCoordinate(v[k]) * float(height);
        ColorRGBA32 texel;
        if (!bilinear)
            texel = pixels[int32_t(x) + width * int32_t(y)];
        else
        {
            // Half a texel is taken off so that whole numbers fall on texel centres: at width 4, u
            // = 0.5 gives 1.5, an even blend of columns 1 and 2. The first half texel is held at
            // 0.
            x = x - 0.5f > 0.0f ? x - 0.5f : 0.0f;
            y = y - 0.5f > 0.0f ? y - 0.5f : 0.0f;
            const int32_t x0 = int32_t(x), y0 = int32_t(y);
            // At the last column or row both neighbours are the same texel, so the edge is
            // repeated and does not wrap round.
            const int32_t x1 = x0 + 1 < width ? x0 + 1 : width - 1;
            const int32_t y1 = y0 + 1 < height ? y0 + 1 : height - 1;
            const int wx = int((x - float(x0)) * 255.0f), wy = int((y - float(y0)) * 255.0f);
            const ColorRGBA32 top = ShapeTintMix(pixels[x0 + width * y0], pixels[x1 + width * y0], wx);
            const ColorRGBA32 bottom = ShapeTintMix(pixels[x0 + width * y1], pixels[x1 + width * y1], wx);
            texel = ShapeTintMix(top, bottom, wy);
        }
        out[k] = ApplyClipAndAffects(texel);
    }
}

void ShapeTextureSampler::Tint4(ParticleStore& store, size_t index, const float u[4], const float v[4]) const
{
    ColorRGBA32 texels[4];
    Fetch4(u, v, texels);
    const size_t count = store.GetParticleCount();
    const size_t capacity = store.color.capacity();
    // Lanes are bounded by the colour array's capacity, not by the particle count, so a group of
    // four may also tint words beyond the last particle.
    for (size_t k = 0; k < 4 && index + k < capacity; ++k)
    {
        uint32_t& word = store.color.data()[index + k];
        ColorRGBA32 c;
        std::memcpy(&c, &word, sizeof(c));
        c = ColorRGBA32(ShapeTintMultiply(c.r, texels[k].r), ShapeTintMultiply(c.g, texels[k].g),
                        ShapeTintMultiply(c.b, texels[k].b), ShapeTintMultiply(c.a, texels[k].a));
        std::memcpy(&word, &c, sizeof(c));
        // The test is on the multiplied alpha: with clipping on, a particle whose own alpha is 0,
        // or whose product rounds to 0, is removed as well. The age is written only for lanes
        // below the particle count.
        if (clipThreshold > 0 && c.a == 0 && index + k < count && index + k < store.ageFraction.size())
            store.ageFraction[index + k] = kShapeTintRemovedAge;
    }
}
