#pragma once
// Second-order (nine-coefficient) spherical harmonics lighting per colour channel.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct ColorRGBAf;

// The order of the seven shader vectors, as the built-in properties "velto_SHAr", "velto_SHAg",
// "velto_SHAb", "velto_SHBr", "velto_SHBg", "velto_SHBb" and "velto_SHC".
enum
{
    kSHAr = 0, kSHAg, kSHAb, kSHBr, kSHBg, kSHBb, kSHC,
    kSphericalHarmonicsShaderVectorCount = 7
};

class SphericalHarmonicsL2
{
public:
    enum { kCoefficientCount = 9, kChannelCount = 3, kFloatCount = 27 };

    // Channel-major: 0..8 red, 9..17 green, 18..26 blue. Within a channel the basis functions are
    // the constant, the linear terms in y, z, x and the quadratic terms in xy, yz, z^2 - 1/3, xz,
    // x^2 - y^2. Serialized as "sh[ 0]" ... "sh[26]".
    float sh[kFloatCount];

    float& GetCoefficient(int channel, int index) { return sh[channel * kCoefficientCount + index]; }
    float GetCoefficient(int channel, int index) const { return sh[channel * kCoefficientCount + index]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Adds red, green and blue to the constant terms as they are.
    void AddAmbient(const ColorRGBAf& color);
    // Projects a directional light (unit direction towards the light) with the cosine lobe.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    // The seven shader vectors SHAr, SHAg, SHAb, SHBr, SHBg, SHBb, SHC.
    void GetShaderConstants(Vector4f outCoefficients[kSphericalHarmonicsShaderVectorCount]) const;
};

// Name of the serialized field of coefficient index: "sh[ 0]" ... "sh[ 9]", "sh[10]" ... "sh[26]".
const char* GetSphericalHarmonicsCoefficientName(int index);

// What a shader property sheet shows of its vector properties: the range [firstIndex, endIndex)
// of its property arrays, the name id of each property (-1 none; top two bits 01 marks a built-in
// property whose built-in index is in the low 30 bits), its value descriptor (low 20 bits: byte
// offset into the value buffer) and the value buffer (four floats per vector property).
struct ShaderSheetVectorProperties
{
    int32_t firstIndex;
    int32_t endIndex;
    const int32_t* nameIds;
    const uint32_t* valueDescriptors;
    const uint8_t* valueBuffer;
};

// Built-in vector property indices of "velto_SHAr" ... "velto_SHC".
enum { kFirstBuiltinSphericalHarmonicsVector = 67 };

// Starts from the defaults (all zero except SHC.w = 1); each of the seven built-in properties the
// sheet holds replaces its default. A null sheet gives the defaults.
void GetShaderConstantsFromSheet(Vector4f outCoefficients[kSphericalHarmonicsShaderVectorCount], const ShaderSheetVectorProperties* sheet);
