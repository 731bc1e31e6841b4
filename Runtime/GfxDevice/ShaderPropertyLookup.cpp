/*
 * Resolves shader property ids to values when the inline lookups of the header do not settle them.
 * Bits of the id tell user properties from built-in vectors, matrices and textures; user textures
 * and buffers are searched in the local sheet, then the global one. A miss still yields something
 * readable: zeroes, the identity matrix, an empty buffer or the engine's default texture id, with
 * the source field telling which case applied. Results for values are pointers into sheets,
 * built-in blocks or static defaults, so they are valid only as long as their owner keeps the
 * storage in place.
 */
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
    // Sixteen floats, so a missing float or vector can be read through the same pointer; a missing
    // matrix gets the identity instead.
    const float kZeroes[16] = {};
    const int32_t kEmptyBuffer[1] = {0};

    // The id -1 has all its bits set, so it does not count as a user id.
    bool IsUserID(int32_t id) { return (id & kShaderPropBuiltinKindMask) == 0; }

    bool AcceptsDimension(int requested, int dimension) { return requested == kShaderLookupAnyDimension || requested == dimension; }

    // Without a device the built-ins are the defaults.
    const BuiltinShaderParamValues& CurrentBuiltins()
    {
        if (GfxDevice* device = GetGfxDevicePointer())
            return device->GetBuiltinParamValues();
        // Built once on first use and kept for the process, so references and pointers into it
        // stay valid.
        static const BuiltinShaderParamValues defaults = [] {
            BuiltinShaderParamValues values;
            values.SetDefaults();
            return values;
        }();
        return defaults;
    }

    // The device's built-in texture of a built-in texture id when it holds a texture of an acceptable
    // dimension.
    bool FindBuiltinTexture(int32_t id, int dimension, const BuiltinShaderParamValues& builtins, ShaderTextureLookupResult& out)
    {
        // The id -1 is refused before its bits are read as a kind and an index.
        if (id == -1 || (id & kShaderPropBuiltinKindMask) != kShaderPropBuiltinTextureMask)
            return false;
        const int index = id & kShaderPropBuiltinIndexMask;
        if (index >= kBuiltinTextureCount)
            return false;
        const int32_t* words = builtins.textures[index].words;
        if (words[0] == 0 || !AcceptsDimension(dimension, words[1]))
            return false;
        // Word 2 of the entry is skipped: words 0, 1, 3 and 4 are the texture id, dimension, extra
        // and multisample fields.
        out = {words[0], words[1], words[3], words[4], index, kShaderPropertySourceBuiltin};
        return true;
    }

    // Returns false both when the sheet lacks the property and when neither its texture nor its
    // default fits, which lets the caller try the next sheet.
    bool FindSheetTexture(const ShaderPropertySheet* sheet, int source, int32_t id, int dimension, const BuiltinShaderParamValues& builtins, ShaderTextureLookupResult& out)
    {
        if (sheet == nullptr)
            return false;
        const int index = sheet->FindPropertyIndex(id, kShaderPropertyTexture);
        if (index < 0)
            return false;
        const ShaderTextureRecord& record = *sheet->GetTextureValue(index);
        if (record.textureID != 0 && AcceptsDimension(dimension, record.dimension))
        {
            out = {record.textureID, record.dimension, record.extra, record.multisampled, index, source};
            return true;
        }
        // The entry exists but has no texture or one of the wrong dimension, so the built-in
        // texture named as its default is tried. A hit reports the built-in source and index, not
        // the sheet's, and ends the search: a local entry's default therefore wins over a real
        // texture in the global sheet.
        return FindBuiltinTexture(record.defaultNameID, dimension, builtins, out);
    }
}

int32_t GetDefaultTextureID(int dimension, int flags)
{
    const GfxDeviceServices& services = GetGfxDeviceServices();
    // The result is 0 when the hook is not installed, so callers can still end up with texture id
    // 0.
    return services.getDefaultTextureID != nullptr ? services.getDefaultTextureID(dimension, flags) : 0;
}

// The kind bits of the id choose the built-in table; the type only chooses the fallback.
ShaderPropertyLookupResult LookupNonUserProperty(int32_t id, int type, const BuiltinShaderParamValues& builtins)
{
    const void* fallback = type == kShaderPropertyMatrix ? static_cast<const void*>(&Matrix4x4f::identity) : kZeroes;
    // Handled ahead of the switch, because the all-ones id would otherwise be taken for a built-in
    // kind. It gets its own source, so callers can tell an unset name from one that was not found.
    if (id == -1)
        return {fallback, -1, 1, kShaderPropertySourceUnset};
    const int index = id & kShaderPropBuiltinIndexMask;
    switch (id & kShaderPropBuiltinKindMask)
    {
        case 0:
            break;  // a user id in neither sheet
        case kShaderPropBuiltinVectorMask:
            // An index past the table leaves the switch and ends as not found with the fallback
            // value.
            if (index < kBuiltinVectorCount)
                return {&builtins.vectors[index], index, GetBuiltinVectorParamArraySize(index), kShaderPropertySourceBuiltin};
            break;
        case kShaderPropBuiltinMatrixMask:
            if (index < kBuiltinMatrixCount)
                return {&builtins.matrices[index], index, GetBuiltinMatrixParamArraySize(index), kShaderPropertySourceBuiltin};
            break;
        // Kind bits that are neither zero, vector nor matrix are treated as a texture.
        default:
            if (index < kBuiltinTextureCount)
                return {&builtins.textures[index], index, 1, kShaderPropertySourceBuiltin};
            break;
    }
    return {fallback, -1, 1, kShaderPropertySourceNotFound};
}

ShaderTextureLookupResult LookupTextureInAll(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int dimension, int flags, const BuiltinShaderParamValues& builtins)
{
    ShaderTextureLookupResult result;
    // A user id fails this at once, as its kind bits are zero, and goes on to the sheets.
    if (FindBuiltinTexture(id, dimension, builtins, result))
        return result;
    if (id != -1 && IsUserID(id))
    {
        if (FindSheetTexture(local, kShaderPropertySourceLocal, id, dimension, builtins, result))
            return result;
        if (FindSheetTexture(global, kShaderPropertySourceGlobal, id, dimension, builtins, result))
            return result;
    }
    // Reports the dimension asked for, not that of the default texture; a request for any
    // dimension comes back as 1.
    return {GetDefaultTextureID(dimension, flags), dimension, 0, 0, -1, kShaderPropertySourceNotFound};
}

ShaderPropertyLookupResult LookupBuffer(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id)
{
    const ShaderPropertySheet* sheets[2] = {local, global};
    // The loop index doubles as the reported source: 0 is local and 1 is global, matching the
    // enum.
    for (int source = 0; source < 2; ++source)
    {
        if (sheets[source] == nullptr)
            continue;
        const int index = sheets[source]->FindPropertyIndex(id, kShaderPropertyBuffer);
        // A stored buffer of 0 counts as absent, so a local entry holding 0 does not hide a global
        // buffer.
        if (index >= 0 && *sheets[source]->GetBufferValue(index) != 0)
            return {sheets[source]->GetBufferValue(index), index, 1, source};
    }
    return {kEmptyBuffer, -1, 1, kShaderPropertySourceNotFound};
}

// The short forms fetch the built-in block on each call; code looking up many values can fetch it
// once and use the long forms.
ShaderPropertyLookupResult LookupFloat(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id) { return LookupFloat(local, global, id, CurrentBuiltins()); }
ShaderPropertyLookupResult LookupVector(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id) { return LookupVector(local, global, id, CurrentBuiltins()); }
ShaderPropertyLookupResult LookupMatrix(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id) { return LookupMatrix(local, global, id, CurrentBuiltins()); }
ShaderTextureLookupResult LookupTexture(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t id, int dimension, int flags)
{
    return LookupTexture(local, global, id, dimension, flags, CurrentBuiltins());
}

void CheckTextureBinding(const ShaderTextureLookupResult& texture, bool samplerIsMultisampled, ShaderTextureLookupResult& binding)
{
    // Copied whole first, so the later branches replace only the texture id while dimension, index
    // and source still describe the looked-up texture.
    binding = texture;
    // The field is an integer, so it is reduced to a bool before the comparison: a value of 4 and
    // a multisampled sampler agree.
    const bool textureIsMultisampled = texture.multisampled != 0;
    if (textureIsMultisampled != samplerIsMultisampled)
    {
        if (textureIsMultisampled)
            ErrorString("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use Texture2DMS in the shader.");
        else
            ErrorString("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable the bindMS flag on the texture.");
        binding.textureID = GetDefaultTextureID(texture.dimension);
        return;
    }
    // The flags agree but there is no texture, so the default of that dimension is bound without
    // logging an error.
    if (binding.textureID == 0)
        binding.textureID = GetDefaultTextureID(texture.dimension);
}
