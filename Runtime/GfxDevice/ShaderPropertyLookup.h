#pragma once
// The values GPU programs read, looked up by property name id: the local sheet (material or
// renderer) first, then the global sheet, the device's built-in values for built-in ids, and the
// defaults. Used wherever a program's parameters are packed for drawing.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

struct BuiltinShaderParamValues;

enum ShaderPropertySource
{
    kShaderPropertySourceLocal = 0,
    kShaderPropertySourceGlobal = 1,
    kShaderPropertySourceBuiltin = 2,
    kShaderPropertySourceUnset = 3,    // the name id -1
    kShaderPropertySourceNotFound = 4,
};

// Texture lookups accept any dimension when asked for dimension 1.
enum { kShaderLookupAnyDimension = 1 };

// A value found: where it is (owned by the sheet, the device or the defaults), its index in its sheet
// or built-in table (-1 for defaults), its array count and its source.
struct ShaderPropertyLookupResult
{
    const void* value;
    int index;
    int count;
    int source;

    const float* AsFloats() const { return static_cast<const float*>(value); }
    const Vector4f* AsVector() const { return static_cast<const Vector4f*>(value); }
    const Matrix4x4f* AsMatrix() const { return static_cast<const Matrix4x4f*>(value); }
    const int32_t* AsBuffer() const { return static_cast<const int32_t*>(value); }
};

// A texture binding: the first words that sheet texture records and built-in texture entries share.
struct ShaderTextureLookupResult
{
    int32_t textureID;
    int32_t dimension;
    int32_t extra;
    int32_t multisampled;
    int index;
    int source;
};


// The lookup of an id that is not a user id (-1 or a built-in id) and of a user id found in neither
// sheet, for a float, vector or matrix type.
ShaderPropertyLookupResult LookupNonUserProperty(int32_t id, int type, const BuiltinShaderParamValues& builtins);
// The whole texture lookup, below.
ShaderTextureLookupResult LookupTextureInAll(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int dimension, int flags, const BuiltinShaderParamValues& builtins);

// A user id's value in the local sheet, else the global one; inline, since programs' parameters are
// packed by the thousand a frame.
[[gnu::always_inline]] inline ShaderPropertyLookupResult LookupProperty(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int type, const BuiltinShaderParamValues& builtins)
{
    if ((id & kShaderPropBuiltinKindMask) == 0)
    {
        const ShaderPropertySheet* sheets[2] = {local, global};
        for (int source = 0; source < 2; ++source)
        {
            const ShaderPropertySheet* sheet = sheets[source];
            if (sheet == nullptr)
                continue;
            const ShaderPropertySheet::Location found = sheet->LocateProperty(id, type);
            if (found.index >= 0)
                return {sheet->GetValueBytes() + ShaderPropertySheet::GetOffset(found.layout), found.index, ShaderPropertySheet::GetArraySize(found.layout), source};
        }
    }
    return LookupNonUserProperty(id, type, builtins);
}

// The lookups against a given built-in block, and (the short forms) against the current device's.
[[gnu::always_inline]] inline ShaderPropertyLookupResult LookupFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, const BuiltinShaderParamValues& builtins)
{
    return LookupProperty(local, global, id, kShaderPropertyFloat, builtins);
}
[[gnu::always_inline]] inline ShaderPropertyLookupResult LookupVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, const BuiltinShaderParamValues& builtins)
{
    return LookupProperty(local, global, id, kShaderPropertyVector, builtins);
}
[[gnu::always_inline]] inline ShaderPropertyLookupResult LookupMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, const BuiltinShaderParamValues& builtins)
{
    return LookupProperty(local, global, id, kShaderPropertyMatrix, builtins);
}
// The common case inline: a user id whose local texture entry holds a texture of an acceptable
// dimension.
[[gnu::always_inline]] inline ShaderTextureLookupResult LookupTexture(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int dimension, int flags, const BuiltinShaderParamValues& builtins)
{
    if ((id & kShaderPropBuiltinKindMask) == 0 && local != nullptr)
    {
        const ShaderPropertySheet::Location found = local->LocateProperty(id, kShaderPropertyTexture);
        if (found.index >= 0)
        {
            const ShaderTextureRecord& record = *reinterpret_cast<const ShaderTextureRecord*>(local->GetValueBytes() + ShaderPropertySheet::GetOffset(found.layout));
            if (record.textureID != 0 && (dimension == kShaderLookupAnyDimension || dimension == record.dimension))
                return {record.textureID, record.dimension, record.extra, record.multisampled, found.index, kShaderPropertySourceLocal};
        }
    }
    return LookupTextureInAll(local, global, id, dimension, flags, builtins);
}
ShaderPropertyLookupResult LookupBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);

ShaderPropertyLookupResult LookupFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);
ShaderPropertyLookupResult LookupVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);
ShaderPropertyLookupResult LookupMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id);
ShaderTextureLookupResult LookupTexture(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int dimension, int flags);

// The engine's default texture of a dimension (the texture hook of the device services; 0 without).
int32_t GetDefaultTextureID(int dimension, int flags = 0);

// The binding of a texture to a sampler: when their multisample flags differ an error is logged and
// the default texture of the texture's dimension is bound (keeping the texture's flag); otherwise the
// texture, or the default texture when it has none.
void CheckTextureBinding(const ShaderTextureLookupResult& texture, bool samplerIsMultisampled, ShaderTextureLookupResult& binding);
