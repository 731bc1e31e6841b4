/*
 * Accumulates ambient and directional light into 27 floats, nine per colour channel, and turns
 * them into the seven vectors a shader reads. The Add methods only add to the array, so SetZero
 * must run before the first of them on a new object. AddDirectionalLight applies the cosine
 * factors while adding, so GetShaderConstants only regroups and rescales terms.
 * GetShaderConstantsFromSheet is a separate route to the same seven vectors: it copies them from a
 * property sheet and uses no coefficients.
 */
#include "Runtime/Math/SphericalHarmonicsL2.h"

#include <cstring>

#include "Runtime/Math/Color.h"

namespace
{
    // The basis constants of the nine functions.
    const float kY0 = 0.2820948f;
    const float kY1 = 0.48860252f;
    const float kY4 = 1.0925485f;
    // Three times sqrt(5) / (4 sqrt(pi)), because the basis below uses z^2 - 1/3 rather than 3 z^2
    // - 1.
    const float kY6 = 0.9461747f;
    const float kY8 = 0.5462742f;

    // The cosine-lobe band factors of each coefficient (signs fold in the basis signs).
    const float kBandFactors[SphericalHarmonicsL2::kCoefficientCount] = {
        0.2820948f,                              // 1 / (2 sqrt(pi))
        -0.325735f, 0.325735f, -0.325735f,       // sqrt(3) / (3 sqrt(pi))
        0.2731371f, -0.2731371f,                 // sqrt(15) / (8 sqrt(pi))
        0.07884789f,                             // sqrt(5) / (16 sqrt(pi))
        -0.2731371f,
        0.13656854f,                             // sqrt(15) / (16 sqrt(pi))
    };

    // Makes a light of colour 1 give 1 on a surface facing it: for direction (0, 0, 1) the
    // unscaled terms sum to 0.0796 + 0.1592 + 0.0995 = 0.3382, and 0.3382 * 2.9568 = 1.
    const float kDirectionalLightScale = 2.956793f; // 16 pi / 17

    const Vector4f kDefaultShaderVectors[kSphericalHarmonicsShaderVectorCount] = {
        Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0),
        Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0),
        Vector4f(0, 0, 0, 1),
    };

    const uint32_t kNameIdKindMask = 0xC0000000u;
    const uint32_t kBuiltinNameIdKind = 0x40000000u;
    const uint32_t kBuiltinIndexMask = 0x3FFFFFFFu;
    const uint32_t kValueOffsetMask = 0xFFFFFu;
}

void SphericalHarmonicsL2::SetZero()
{
    std::memset(sh, 0, sizeof(sh));
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    sh[0] += color.r;
    sh[kCoefficientCount] += color.g;
    sh[2 * kCoefficientCount] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;
    // The entries with a minus sign meet negative band factors at the same index, so the signs
    // cancel. Change one only together with the other.
    const float basis[kCoefficientCount] = {
        kY0,
        -kY1 * y,
        kY1 * z,
        -kY1 * x,
        kY4 * x * y,
        -kY4 * y * z,
        kY6 * (z * z - 1.0f / 3.0f),
        -kY4 * x * z,
        kY8 * (x * x - y * y),
    };

    const float channels[kChannelCount] = {
        color.r * kDirectionalLightScale,
        color.g * kDirectionalLightScale,
        color.b * kDirectionalLightScale,
    };
    for (int ch = 0; ch < kChannelCount; ++ch)
        for (int k = 0; k < kCoefficientCount; ++k)
            sh[ch * kCoefficientCount + k] += basis[k] * kBandFactors[k] * channels[ch];
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[kSphericalHarmonicsShaderVectorCount]) const
{
    for (int ch = 0; ch < kChannelCount; ++ch)
    {
        const float* c = sh + ch * kCoefficientCount;
        // The coefficient of z^2 - 1/3 is split as 3 c[6] z^2 - c[6]: the constant part joins c[0]
        // here and the z^2 part goes into the second vector.
        out[kSHAr + ch] = Vector4f(c[3], c[1], c[2], c[0] - c[6]);
        out[kSHBr + ch] = Vector4f(c[4], c[5], 3.0f * c[6], c[7]);
    }
    out[kSHC] = Vector4f(sh[8], sh[kCoefficientCount + 8], sh[2 * kCoefficientCount + 8], 1.0f);
}

const char* GetSphericalHarmonicsCoefficientName(int index)
{
    static const char* const kNames[SphericalHarmonicsL2::kFloatCount] = {
        "sh[ 0]", "sh[ 1]", "sh[ 2]", "sh[ 3]", "sh[ 4]", "sh[ 5]", "sh[ 6]", "sh[ 7]", "sh[ 8]",
        "sh[ 9]", "sh[10]", "sh[11]", "sh[12]", "sh[13]", "sh[14]", "sh[15]", "sh[16]", "sh[17]",
        "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]",
    };
    if (index < 0 || index >= SphericalHarmonicsL2::kFloatCount)
        return "";
    return kNames[index];
}

void GetShaderConstantsFromSheet(Vector4f out[kSphericalHarmonicsShaderVectorCount], const ShaderSheetVectorProperties* sheet)
{
    // Defaults go in first because the loop writes only the vectors it finds.
    for (int i = 0; i < kSphericalHarmonicsShaderVectorCount; ++i)
        out[i] = kDefaultShaderVectors[i];
    if (sheet == nullptr)
        return;

    for (int32_t i = sheet->firstIndex; i < sheet->endIndex; ++i)
    {
        const uint32_t nameId = (uint32_t)sheet->nameIds[i];
        // An id of -1 has both top bits set, so it fails this test like any other id that is not
        // built-in.
        if ((nameId & kNameIdKindMask) != kBuiltinNameIdKind)
            continue;
        const uint32_t builtin = nameId & kBuiltinIndexMask;
        if (builtin < (uint32_t)kFirstBuiltinSphericalHarmonicsVector ||
            builtin >= (uint32_t)kFirstBuiltinSphericalHarmonicsVector + kSphericalHarmonicsShaderVectorCount)
            continue;
        const uint32_t offset = sheet->valueDescriptors[i] & kValueOffsetMask;
        // Id 0x40000049 is built-in 73 and lands in out[6], SHC. If an id occurs twice, the later
        // entry wins.
        std::memcpy(&out[builtin - kFirstBuiltinSphericalHarmonicsVector], sheet->valueBuffer + offset, sizeof(Vector4f));
    }
}
