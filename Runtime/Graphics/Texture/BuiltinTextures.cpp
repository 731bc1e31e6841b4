/*
 * Fills small lookup and constant-colour textures on the CPU, uploads them and keeps plain
 * pointers to them in static tables indexed by two enums. CreateBuiltinTextures runs the whole
 * sequence behind a created flag and ends by copying texture IDs from the tables into the device's
 * built-in parameter values, so the tables must be filled first. The 2D textures come from one
 * template that calls a per-texel function, while cube maps, the 2D array and volumes come from
 * factories that may be absent. A texture that could not be made leaves a null entry, which the
 * lookups report as null or ID 0. Clean-up empties the tables and clears the flag.
 */
#include "Runtime/Graphics/Texture/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/CubemapArray.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureServices.h"
#include "Runtime/Objects/Core/EngineClasses.h"

namespace
{
    // The values index both kBuiltinTextureNames and s_BuiltinTextures, so a new entry needs its
    // name at the same position.
    enum BuiltinIndex
    {
        kNormalMap,
        kWhite,
        kBlack,
        kRandomRotation,
        kRed,
        kGrey,
        kGrayscaleRamp,
        kHalo,
        kAttenuation,
        kDefault2D,
        kDitherMask2D,
        kNHxRoughness,
        kBuiltinCount
    };
    const char* const kBuiltinTextureNames[kBuiltinCount] = {"VeltoNormalMap",      "VeltoWhite", "VeltoBlack",       "VeltoRandomRotation",
                                               "VeltoRed",            "VeltoGrey",  "VeltoGrayscaleRamp", "VeltoHalo",
                                               "VeltoAttenuation",    "VeltoDefault2D", "VeltoDitherMask2D", "VeltoNHxRoughness"};

    // The kinds other modules make through the texture services' factories.
    enum OtherBuiltinIndex
    {
        // These values index s_OtherBuiltinTextures and appear in AssignBuiltinProperties with 100
        // added.
        kBlackCube,
        kDefaultCube,
        kDefault3D,
        kDitherMask3D,
        kDefault2DArray,
        kDefaultCubeArray,
        kOtherBuiltinCount
    };

    // Set before the first texture is made, so a texture that failed is not tried again until
    // clean-up has cleared the flag.
    bool s_BuiltinsCreated = false;
    Texture2D* s_BuiltinTextures[kBuiltinCount] = {};
    Texture* s_OtherBuiltinTextures[kOtherBuiltinCount] = {};
    // By dimension 0 to 6 (entry 0 stays empty, entry 1 is entry 2).
    Texture* s_DefaultTextures[7] = {};
    // State of the rotation generator. Clean-up does not reset it, so a second creation continues
    // the sequence and gives other rotations than the first.
    uint32_t s_RotationRandom[4] = {0, 1, 0x6C078966u, 0x714ACB3Fu};

    // Rounds to the nearest byte after clamping: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5,
    // cut to 255.
    uint8_t QuantizeUnit(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

    // The pixel function receives the texel's address, its x and y, and the texture's width and
    // height. It must write no more bytes than one texel of the format holds. A failed
    // initialisation returns null and leaves the table entry as it was.
    template<class PixelFunction>
    Texture2D* MakeBuiltin2D(BuiltinIndex index, int width, int height, int format, bool sRGB, bool mips, PixelFunction pixel)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        texture->SetHideFlags(125);
        if (!texture->InitTexture(width, height, format, mips ? Texture2D::kMipmapMask : 0u, 1, -1))
        {
            DeleteEngineObject(texture);
            return nullptr;
        }
        texture->SetStoredColorSpaceNoDirtyNoApply(sRGB ? 1 : 0);
        texture->SetName(kBuiltinTextureNames[index]);
        texture->GetSettingsForWrite().m_Aniso = 0;
        texture->UnshareImageData();
        uint8_t* data = texture->GetImageData()->GetData();
        int bytes = GetBytesPerPixel(format);
        // One byte is exempt from the rounding down to an even step, because clearing its low bit
        // would give a step of 0 and put all texels on the first byte.
        if (bytes > 1)
            bytes &= ~1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, data += bytes)
                pixel(data, x, y, width, height);
        // The loop filled just the base level, so a texture with mips has to derive the smaller
        // levels from it before the upload.
        if (mips)
            texture->RebuildMipsAndUpload();
        else
            texture->UploadImageData();
        s_BuiltinTextures[index] = texture;
        return texture;
    }

    // Writes four bytes a texel, so it fits four-byte formats; with an Alpha8 texture the last
    // texels would write past the image.
    auto ConstantPixels(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
    {
        return [=](uint8_t* p, int, int, int, int) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = a;
        };
    }

    void ClampBuiltin(Texture2D* texture)
    {
        // Accepts null so that the result of MakeBuiltin2D can be passed straight in.
        if (texture == nullptr)
            return;
        GLTextureSettings& settings = texture->GetSettingsForWrite();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = 1;
        texture->ApplySettings();
    }

    // A xorshift step over four words: the oldest word is mixed into the newest and the others
    // move down. With the initial state the oldest word is 0, so t is 0 and the first result is
    // 0x714ACB3F ^ 0xE29 = 0x714AC516.
    uint32_t NextRotationRandom()
    {
        uint32_t t = s_RotationRandom[0] ^ (s_RotationRandom[0] << 11);
        s_RotationRandom[0] = s_RotationRandom[1];
        s_RotationRandom[1] = s_RotationRandom[2];
        s_RotationRandom[2] = s_RotationRandom[3];
        s_RotationRandom[3] = s_RotationRandom[3] ^ (s_RotationRandom[3] >> 19) ^ t ^ (t >> 8);
        return s_RotationRandom[3];
    }

    // Inverse falloff 1 / (25t + 1), pulled linearly to zero between the knee at 0.64 and t = 1.
    // At t = 0.2 it gives 1/6; at t = 0.82 the factor is one half, so 1/21.5 becomes about 0.023.
    float AttenuationCurve(float t)
    {
        const float knee = 0.640000045f;
        if (t > 1.0f)
            return 0.0f;
        const float f = 1.0f / (25.0f * t + 1.0f);
        return t < knee ? f : f * (1.0f + (t - knee) / -0.359999955f);
    }

    // Expects a value from 0 to 1, since nothing is clamped here. A value of 0.5 is stored as
    // 32768 in sixteen bits or as 128 in eight.
    void StoreLookupValue(uint8_t* p, float value, bool sixteen)
    {
        if (sixteen)
        {
            const uint16_t v = uint16_t(std::floor(value * 65535.0f + 0.5f));
            memcpy(p, &v, 2);
        }
        else
            p[0] = uint8_t(std::floor(value * 255.0f + 0.5f));
    }

    const uint8_t kDefaultGrey[4] = {128, 128, 128, 128};
    const uint8_t kClearBlack[4] = {0, 0, 0, 0};

    // Without a registered factory the table entry becomes null, and the caller gets that same
    // null.
    Texture* MakeCubemap(OtherBuiltinIndex index, const char* name, const uint8_t colour[4])
    {
        Texture* (*make)(const char*, const uint8_t*, bool) = GetTextureServices().makeBuiltinCubemap;
        return s_OtherBuiltinTextures[index] = make != nullptr ? make(name, colour, true) : nullptr;
    }

    Texture* MakeArrayTexture(OtherBuiltinIndex index, const char* name, int dimension)
    {
        Texture* (*make)(const char*, int, const uint8_t*) = GetTextureServices().makeBuiltinArrayTexture;
        return s_OtherBuiltinTextures[index] = make != nullptr ? make(name, dimension, kDefaultGrey) : nullptr;
    }

    Texture* MakeVolumeTexture(OtherBuiltinIndex index, const char* name, int width, int height, int depth, int format, const uint8_t* pixels, bool point)
    {
        Texture* (*make)(const char*, int, int, int, int, const uint8_t*, bool) = GetTextureServices().makeBuiltinVolumeTexture;
        return s_OtherBuiltinTextures[index] = make != nullptr ? make(name, width, height, depth, format, pixels, point) : nullptr;
    }

    bool HasVolumeTextures() { return GetGraphicsCaps().features.has3DTextures; }

    // Builds sixteen 4 x 4 layers stacked in one 4 x 64 image. Layer i below 8 sets the texels
    // whose threshold is less than i, and layer 15 - i is its complement. Layer 1 therefore has 1
    // texel set, layer 7 has 7, layer 8 has 9 and layer 15 all 16. A threshold of 9 is above any
    // i, so those texels are set in the upper half alone.
    void MakeDitherMask()
    {
        const int kThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
        uint8_t mask[256] = {};
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 16; ++j)
            {
                mask[16 * i + j] = kThresholds[j] < i ? 255 : 0;
                mask[240 - 16 * i + j] = kThresholds[j] >= i ? 255 : 0;
            }
        Texture2D* texture = CreateObjectOfType<Texture2D>();
        texture->Reset();
        texture->AwakeAfterLoad(AwakeFromLoadMode(4));
        texture->SetHideFlags(61);
        if (!texture->InitTexture(4, 64, kTexFormatAlpha8, 0, 1, -1))
        {
            DeleteEngineObject(texture);
            return;
        }
        texture->SetName(kBuiltinTextureNames[kDitherMask2D]);
        texture->GetSettingsForWrite().m_FilterMode = 0;
        texture->GetSettingsForWrite().m_Aniso = 0;
        texture->UnshareImageData();
        // The volume takes the same 256 bytes as 4 x 4 x 16. It is reached after the 2D texture
        // has been initialised, so a failure there leaves both masks unmade.
        if (HasVolumeTextures())
            MakeVolumeTexture(kDitherMask3D, "VeltoDitherMask3D", 4, 4, 16, kTexFormatAlpha8, mask, true);
        memcpy(texture->GetImageData()->GetData(), mask, sizeof(mask));
        texture->RebuildMipsAndUpload();
        s_BuiltinTextures[kDitherMask2D] = texture;
    }

    int32_t BuiltinID(const Texture* texture) { return texture != nullptr ? int32_t(texture->GetTextureID().id) : 0; }

    // The position in kTextures is the property index, so the order is fixed. A missing texture is
    // bound as ID 0 with dimension 0.
    void AssignBuiltinProperties(GfxDevice& device)
    {
        // By property index ("white" ... "velto_SpecCube0"): a 2D built-in, or an other kind's (encoded
        // as 100 + its index).
        const int kTextures[21] = {kWhite, kBlack, kRed, kGrey, kGrey, kGrayscaleRamp, kGrayscaleRamp, kNormalMap, 100 + kBlackCube, kBlack, kBlack,
                                   kBlack, kWhite, kBlack, kBlack, kBlack, 100 + kDitherMask3D, kDitherMask2D, kRandomRotation, kNHxRoughness, 100 + kBlackCube};
        BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
        for (int k = 0; k < 21; ++k)
        {
            const Texture* texture = kTextures[k] >= 100 ? s_OtherBuiltinTextures[kTextures[k] - 100] : s_BuiltinTextures[kTextures[k]];
            values.textures[k].words[0] = BuiltinID(texture);
            values.textures[k].words[1] = texture != nullptr ? texture->GetDimension() : 0;
        }
        values.dirty = true;
    }
}

void CreateBuiltinTextures()
{
    GfxDevice* device = GetFrontGfxDevicePointer();
    // Without a device the flag stays clear, so a later call can still create the textures.
    if (s_BuiltinsCreated || device == nullptr)
        return;
    s_BuiltinsCreated = true;
    // This choice sets both the lookup format and the width StoreLookupValue writes. The two must
    // agree, or two-byte values would be written at one-byte steps.
    const bool sixteen = GetGraphicsCaps().IsFormatSupportedForUsage1(59, 0);
    const int lookupFormat = sixteen ? kTexFormatAlpha16 : kTexFormatAlpha8;

    MakeBuiltin2D(kNormalMap, 4, 4, kTexFormatRGBA32, false, false, ConstantPixels(127, 127, 255, 255));
    MakeBuiltin2D(kWhite, 4, 4, kTexFormatRGBA32, true, false, ConstantPixels(255, 255, 255, 255));
    MakeBuiltin2D(kBlack, 4, 4, kTexFormatRGBA32, true, false, ConstantPixels(0, 0, 0, 0));
    MakeBuiltin2D(kRandomRotation, 16, 16, kTexFormatRGBA32, false, false, [](uint8_t* p, int, int, int, int) {
        // Scales 23 random bits to an angle from 0 to 2 pi. The texel holds the rotation matrix c,
        // -s, s, c moved from -1..1 to 0..1; an angle of 0 gives 255, 128, 128, 255.
        const float a = float(NextRotationRandom() & 0x7FFFFF) * 1.19209304e-07f * 6.28318548f;
        const float c = std::cos(a), s = std::sin(a);
        p[0] = QuantizeUnit(0.5f * c + 0.5f);
        p[1] = QuantizeUnit(0.5f - 0.5f * s);
        p[2] = QuantizeUnit(0.5f * s + 0.5f);
        p[3] = QuantizeUnit(0.5f * c + 0.5f);
    });
    MakeBuiltin2D(kRed, 4, 4, kTexFormatRGBA32, true, true, ConstantPixels(255, 0, 0, 0));
    MakeBuiltin2D(kGrey, 4, 4, kTexFormatRGBA32, true, false, ConstantPixels(127, 127, 127, 127));
    ClampBuiltin(MakeBuiltin2D(kGrayscaleRamp, 256, 2, kTexFormatRGBA32, false, false, [](uint8_t* p, int x, int, int, int) {
        p[0] = p[1] = p[2] = p[3] = uint8_t(x);
    }));
    ClampBuiltin(MakeBuiltin2D(kHalo, 64, 64, kTexFormatAlpha8, false, false, [](uint8_t* p, int x, int y, int w, int h) {
        // The half-texel offset makes the disc symmetric: columns 31 and 32 lie at -1/64 and
        // +1/64. Outside the unit circle the squared radius is cut to 1, so the corners are 0.
        const float u = (float(x) - float(w / 2) + 0.5f) / float(w / 2);
        const float v = (float(y) - float(h / 2) + 0.5f) / float(h / 2);
        p[0] = uint8_t(std::floor((1.0f - std::min(u * u + v * v, 1.0f)) * 255.0f + 0.5f));
    }));
    ClampBuiltin(MakeBuiltin2D(kAttenuation, 1024, 1, lookupFormat, false, false, [sixteen](uint8_t* p, int x, int, int w, int) {
        // The last texel is forced to 0 because the texture is clamped: the curve would leave
        // about 7 of 65535 there, and lookups past the edge would repeat it.
        StoreLookupValue(p, x < w - 1 ? AttenuationCurve(float(x) / float(w)) : 0.0f, sixteen);
    }));
    MakeCubemap(kBlackCube, "VeltoBlackCube", kClearBlack);
    s_DefaultTextures[2] = MakeBuiltin2D(kDefault2D, 16, 16, kTexFormatRGBA32, true, false, ConstantPixels(128, 128, 128, 128));
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (HasVolumeTextures())
        s_DefaultTextures[3] = MakeVolumeTexture(kDefault3D, "VeltoDefault3D", 1, 1, 1, kTexFormatRGBA32, kDefaultGrey, false);
    if (caps.features.has2DArrayTextures)
        s_DefaultTextures[5] = MakeArrayTexture(kDefault2DArray, "VeltoDefault2DArray", 5);
    if ((caps.shaderCaps & kShaderCapsCubeArray) != 0)
        s_DefaultTextures[6] = s_OtherBuiltinTextures[kDefaultCubeArray] = MakeBuiltinCubemapArray("VeltoDefaultCubeArray", kDefaultGrey);
    s_DefaultTextures[4] = MakeCubemap(kDefaultCube, "VeltoDefaultCube", kDefaultGrey);
    MakeDitherMask();
    ClampBuiltin(MakeBuiltin2D(kNHxRoughness, 256, 64, lookupFormat, false, false, [sixteen](uint8_t* p, int x, int y, int w, int h) {
        // The x axis is stored as a fourth root, which gives more texels to values of n near 1.
        const float n = std::pow(float(x) / float(w - 1), 0.25f);
        const float r = float(y) / (float(h) - 0.5f);
        // The scale and offset keep the logarithm's argument between about 0.038 and 0.998, so it
        // is neither 0 nor 1 and the division is defined. The resulting exponent runs from about 3
        // million in row 0 to about 1.1 in row 63.
        float power = 10.0f / std::log2((1.0f - r) * 0.967999995f + 0.0299999993f);
        power = power * power * 0.25f;
        float v = std::clamp(std::pow(n, power) * ((power + 2.0f) / 6.28318548f) / 445.721954f, 0.0f, 1.0f);
        // Applies the sRGB encoding curve to the linear result; 0.25 becomes about 0.537.
        if (v <= 0.00313080009f)
            v *= 12.9200001f;
        else if (v < 1.0f)
            v = 1.05499995f * std::pow(v, 0.416666687f) - 0.0549999997f;
        StoreLookupValue(p, v, sixteen);
    }));
    s_DefaultTextures[1] = s_DefaultTextures[2];
    AssignBuiltinProperties(*device);
}

void CleanupBuiltinTextures()
{
    s_BuiltinsCreated = false;
    std::fill(std::begin(s_BuiltinTextures), std::end(s_BuiltinTextures), nullptr);
    std::fill(std::begin(s_OtherBuiltinTextures), std::end(s_OtherBuiltinTextures), nullptr);
    std::fill(std::begin(s_DefaultTextures), std::end(s_DefaultTextures), nullptr);
}

Texture2D* GetWhiteTexture() { return s_BuiltinTextures[kWhite]; }
Texture2D* GetBlackTexture() { return s_BuiltinTextures[kBlack]; }
Texture2D* GetAttenuationTexture() { return s_BuiltinTextures[kAttenuation]; }
Texture2D* GetHaloTexture() { return s_BuiltinTextures[kHalo]; }
Texture* GetBlackCubeTexture() { return s_OtherBuiltinTextures[kBlackCube]; }

// Compares exact names, so name must not be null. The search covers the 2D table alone:
// "VeltoBlackCube" gives null here.
Texture2D* GetBuiltinTexture(const char* name)
{
    for (int i = 0; i < kBuiltinCount; ++i)
        if (strcmp(kBuiltinTextureNames[i], name) == 0)
            return s_BuiltinTextures[i];
    return nullptr;
}

int32_t GetBuiltinDefaultTextureID(int dimension, int flags)
{
    // The flag replaces the dimension before the range check, so even an out-of-range dimension
    // then yields the 2D texture's ID.
    if (flags != 0)
        dimension = 2;
    return dimension >= 0 && dimension < 7 ? BuiltinID(s_DefaultTextures[dimension]) : 0;
}

void ProvideBuiltinTextureCallbacks()
{
    // Starts from what is already provided for the class, so that setting the two callbacks keeps
    // the other fields.
    EngineClassImplementation settings;
    (void)GetProvidedEngineClassImplementation(ClassID::RenderSettings, settings);
    settings.postInitCallback = &CreateBuiltinTextures;
    settings.cleanupCallback = &CleanupBuiltinTextures;
    ProvideEngineClassImplementation(ClassID::RenderSettings, settings);
}
