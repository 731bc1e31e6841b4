// The internal calls of VeltoEngine.Texture, VeltoEngine.Texture2D, VeltoEngine.Texture3D's pixels
// and VeltoEngine.ImageConversion: sampler settings, sizes, creation from scripts, apply, pixel
// access, the built-in white texture, and image loading and encoding. Managed colours (four floats) and vectors travel by address.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Export/ExportServices.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/ImageDecoding.h"
#include "Runtime/Graphics/Texture/ImageEncoding.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace texture_bindings
{
    // Used with the texture's name as its argument by the calls of both Texture2D and Texture3D.
    const char kNotReadable[] =
        "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";

    // This and Texture2DSelf are the entry step of the calls below. A managed object without a
    // live engine object raises there, so the bodies can use the reference without a null test.
    Texture& TextureSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Texture>(self); }
    Texture2D& Texture2DSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Texture2D>(self); }

    // Raises the managed exception and does not return to the caller, so it has to run before
    // pixels are touched or a result array is allocated.
    void ThrowUnlessReadable(Texture2D& texture)
    {
        if (!texture.IsReadable())
            RaiseVeltoException(kNotReadable, texture.GetName());
    }

    // ---- Texture ---------------------------------------------------------------------------------
    void SetFilterMode(ScriptingObjectPtr self, int32_t mode) { TextureSelf(self).SetFilterMode(mode); }
    int32_t GetFilterMode(ScriptingObjectPtr self) { return TextureSelf(self).GetSettings().m_FilterMode; }
    void SetWrapMode(ScriptingObjectPtr self, int32_t mode) { TextureSelf(self).SetWrapMode(mode); }
    // One mode is set for the texture, but the answer is taken from the U axis alone.
    int32_t GetWrapMode(ScriptingObjectPtr self) { return TextureSelf(self).GetSettings().m_WrapU; }
    void SetAnisoLevel(ScriptingObjectPtr self, int32_t level) { TextureSelf(self).SetAnisoLevel(level); }
    int32_t GetDataWidth(ScriptingObjectPtr self) { return TextureSelf(self).GetDataWidth(); }
    int32_t GetDataHeight(ScriptingObjectPtr self) { return TextureSelf(self).GetDataHeight(); }
    // Writes into the caller's vector through its address. A texture 256 texels wide gives x = 1 /
    // 256 = 0.00390625.
    void GetTexelSize(ScriptingObjectPtr self, void* result)
    {
        Vector2f& size = ValueOut<Vector2f>(result);
        TextureSelf(self).GetTexelSize(size.x, size.y);
    }

    // ---- Texture2D -------------------------------------------------------------------------------
    // A new texture for a new managed one; false (the object deleted) when the size or format is
    // refused.
    int32_t CreateImpl(ScriptingObjectPtr managedObject, int32_t width, int32_t height, int32_t format, int32_t flags, int32_t linear,
                       intptr_t nativeTexture)
    {
        Texture2D* texture = CreateObjectOfType<Texture2D>(kMemBaseObject);
        if (texture == nullptr)
            return 0;
        // Has to come before InitTexture, so that restoring the defaults cannot undo the size and
        // format set there.
        texture->Reset();
        // Size and format are judged while the managed object is still unconnected. A refusal,
        // such as a width of 16385, therefore leaves only the engine object to delete and the
        // script's m_CachedPtr null.
        if (!texture->InitTexture(width, height, format, uint32_t(flags), 1, -1, nativeTexture, 2))
        {
            DeleteEngineObject(texture);
            return 0;
        }
        // The stored value is the reverse of the argument: linear 0 stores 1, and a nonzero linear
        // stores 0.
        texture->SetStoredColorSpace(linear != 0 ? 0 : 1);
        // A null managed object is accepted and gives a texture without a wrapper.
        if (managedObject != nullptr)
            (void)ConnectScriptingWrapper(managedObject, *texture);
        // Comes last because this step uploads the texture, so its size, colour space and wrapper
        // must be settled by then.
        texture->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return 1;
    }

    // Managed booleans arrive as 32-bit integers, and any nonzero value counts as true. After a
    // call with makeNoLongerReadable set, IsReadable answers 0 and the calls guarded by
    // ThrowUnlessReadable raise.
    void ApplyImpl(ScriptingObjectPtr self, int32_t updateMipmaps, int32_t makeNoLongerReadable)
    {
        Texture2DSelf(self).Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
    }
    int32_t IsReadable(ScriptingObjectPtr self) { return Texture2DSelf(self).IsReadable() ? 1 : 0; }
    // The image data's format when there is one, else the stored one (unset reads 5).
    int32_t GetFormat(ScriptingObjectPtr self) { return Texture2DSelf(self).GetEffectiveFormat(); }
    ScriptingObjectPtr GetWhiteTexture()
    {
        // The leading :: picks the engine's function. Without it the name would mean this binding,
        // which returns a managed object.
        Texture2D* white = ::GetWhiteTexture();
        return white != nullptr ? GetOrCreateScriptingWrapper(white) : nullptr;
    }
    int32_t GetMipmapCount(ScriptingObjectPtr self) { return Texture2DSelf(self).CountDataMipmaps(); }

    // Coordinates are passed on unchecked, and the texture applies its wrapping: x 5 in a texture
    // 4 texels wide lands on 1.
    void SetPixelImpl(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y, const void* color)
    {
        Texture2DSelf(self).SetPixel(image, x, y, ValueIn<ColorRGBAf>(color));
    }

    void SetPixelsImpl(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, ScriptingArrayPtr colors, int32_t mip, int32_t image)
    {
        Texture2D& texture = Texture2DSelf(self);
        const size_t count = GetScriptingArraySize(colors);
        // An empty array has no element 0 to take the address of, so it is passed on as a null
        // pointer with a count of 0.
        const ColorRGBAf* first = count != 0 ? static_cast<const ColorRGBAf*>(ScriptingArrayElementAddress(colors, 0, sizeof(ColorRGBAf))) : nullptr;
        // Passes the array's real length and not width * height, because a script can hand over an
        // array that does not match its rectangle.
        texture.SetPixels(x, y, width, height, int64_t(count), first, mip, image);
    }

    void GetPixelBilinearImpl(ScriptingObjectPtr self, int32_t image, float u, float v, void* result)
    {
        ValueOut<ColorRGBAf>(result) = Texture2DSelf(self).GetPixelBilinear(image, u, v);
    }

    // The rectangle of image 0 at the level as a new colour array; null when the pixel count does not
    // fit 32 bits or the read fails.
    ScriptingArrayPtr GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip)
    {
        Texture2D& texture = Texture2DSelf(self);
        ThrowUnlessReadable(texture);
        // Multiplied in 64 bits, since 65536 x 65536 would wrap to 0 in 32 bits and slip under the
        // limit below.
        const int64_t count = int64_t(width) * int64_t(height);
        // Each side is tested by itself because two negative sides have a positive product: -2 by
        // -3 would ask for 6 pixels.
        if (width < 0 || height < 0 || count > INT32_MAX)
            return nullptr;
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        if (classes == nullptr || classes->color == nullptr)
            return nullptr;
        ScriptingArrayPtr result = ScriptingArrayNew(classes->color, sizeof(ColorRGBAf), size_t(count));
        // A rectangle with a zero side still gives a valid, empty array. Only the element address
        // has to be avoided.
        ColorRGBAf* out = count != 0 ? static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(result, 0, sizeof(ColorRGBAf))) : nullptr;
        // The texture writes straight into the managed array, so ColorRGBAf must have the same
        // layout as the managed colour. When the read fails, the array is dropped and the script
        // gets null.
        if (!texture.GetPixels(x, y, width, height, mip, out, 0))
            return nullptr;
        return result;
    }

    // The level as a new array of 32-bit colours: max(width >> level, b) by max(height >> level, b)
    // for the format's block size b; null (with an error) for a level outside the mip chain.
    ScriptingArrayPtr GetPixels32(ScriptingObjectPtr self, int32_t mip)
    {
        Texture2D& texture = Texture2DSelf(self);
        ThrowUnlessReadable(texture);
        const int mipCount = texture.CountDataMipmaps();
        // The last valid level is mipCount - 1, so with nine levels 8 is accepted and 9 is not.
        // The test also has to precede the shifts below, which are undefined for a negative level.
        if (mip < 0 || mip >= mipCount)
        {
            ErrorStringFormat("GetPixels32 failed: invalid miplevel, must be between 0 and %d", mipCount);
            return nullptr;
        }
        // Never below 1, so that small levels cannot shrink to nothing. With a block size of 4,
        // level 7 of a 256 x 128 texture shifts to 2 x 1, and both sides are raised to 4, giving
        // 16 colours.
        const int64_t block = std::max<int64_t>(1, GetBlockSize(uint32_t(texture.GetEffectiveFormat())));
        const int64_t width = std::max<int64_t>(texture.GetDataWidth() >> mip, block);
        const int64_t height = std::max<int64_t>(texture.GetDataHeight() >> mip, block);
        const int64_t count = width * height;
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        if (count > INT32_MAX || classes == nullptr || classes->color32 == nullptr)
            return nullptr;
        ScriptingArrayPtr result = ScriptingArrayNew(classes->color32, sizeof(ColorRGBA32), size_t(count));
        // Both sides are at least 1, so the array has an element 0 and needs no empty case, unlike
        // the one in GetPixels.
        ColorRGBA32* out = static_cast<ColorRGBA32*>(ScriptingArrayElementAddress(result, 0, sizeof(ColorRGBA32)));
        if (!texture.GetPixels32(mip, out, count))
            return nullptr;
        return result;
    }

    // The source rectangle (x, y, width, height as floats) of the active render target into image 0
    // at the destination.
    void ReadPixels(ScriptingObjectPtr self, const void* sourceRect, int32_t destinationX, int32_t destinationY, int32_t recalculateMipMaps)
    {
        Texture2D& texture = Texture2DSelf(self);
        ThrowUnlessReadable(texture);
        float rect[4];
        // Copied as raw bytes, so the managed rectangle must be four consecutive floats in the
        // order x, y, width, height.
        memcpy(rect, sourceRect, sizeof(rect));
        // The device is asked for its projection state only when one exists; otherwise the rows
        // are not flipped.
        const bool flip = IsGfxDeviceCreated() && GetGfxDevice().GetRenderState().invertProjection;
        // The casts cut towards zero, so an x of 10.9 reads from column 10.
        texture.ReadPixels(0, int(rect[0]), int(rect[1]), int(rect[2]), int(rect[3]), destinationX, destinationY, flip, recalculateMipMaps != 0);
    }

    // ---- Texture3D -------------------------------------------------------------------------------
    // The volume textures module answers; without it no volume texture is readable.
    bool IsTexture3DReadable(Object& texture)
    {
        // The service is a function pointer that may be unset, and it is tested before each use.
        bool (*readable)(Object&) = GetExportServices().isTexture3DReadable;
        return readable != nullptr && readable(texture);
    }
    int32_t Texture3DIsReadable(ScriptingObjectPtr self) { return IsTexture3DReadable(ScriptingObjectToNativeOrThrow(self)) ? 1 : 0; }

    void Texture3DSetPixels(ScriptingObjectPtr self, ScriptingArrayPtr colors, int32_t mip)
    {
        // Handled as a plain Object, because the services take that type and the volume texture
        // class is not needed here.
        Object& texture = ScriptingObjectToNativeOrThrow(self);
        if (!IsTexture3DReadable(texture))
            RaiseVeltoException(kNotReadable, texture.GetName());
        const size_t count = GetScriptingArraySize(colors);
        const ColorRGBAf* first = count != 0 ? static_cast<const ColorRGBAf*>(ScriptingArrayElementAddress(colors, 0, sizeof(ColorRGBAf))) : nullptr;
        // Declared inside the condition so that the same expression fetches the service and tests
        // it. When it is unset, the call returns without writing pixels.
        if (void (*set)(Object&, const ColorRGBAf*, size_t, int32_t) = GetExportServices().setTexture3DPixels)
            set(texture, first, count, mip);
    }

    // ---- ImageConversion -------------------------------------------------------------------------
    bool IsDxtFormat(int format) { return format == 10 || format == 11 || format == 12; }

    int32_t LoadImage(ScriptingObjectPtr managedTexture, ScriptingArrayPtr data, int32_t markNonReadable)
    {
        Texture2D& texture = Texture2DSelf(managedTexture);
        const size_t size = GetScriptingArraySize(data);
        const uint8_t* bytes = size != 0 ? static_cast<const uint8_t*>(ScriptingArrayElementAddress(data, 0, 1)) : nullptr;
        // The format is read before the load replaces the contents, so it is the target's earlier
        // format that is tested. The size comes from the image: an 8 x 8 target given a 3 x 2 PNG
        // ends up 3 x 2.
        return LoadImageIntoTexture(texture, bytes, size, IsDxtFormat(texture.GetEffectiveFormat()), markNonReadable != 0) ? 1 : 0;
    }

    ScriptingArrayPtr EncodeToPNG(ScriptingObjectPtr managedTexture)
    {
        Texture2D& texture = Texture2DSelf(managedTexture);
        ThrowUnlessReadable(texture);
        // Encoded into a native buffer first, because the managed array needs its exact length
        // when it is allocated.
        std::vector<uint8_t> bytes;
        if (!EncodeTextureTo(texture, bytes, kImageEncodePNG, 0))
            return nullptr;
        const CommonScriptingClasses* common = GetCommonScriptingClasses();
        if (common == nullptr || common->byte == nullptr)
            return nullptr;
        ScriptingArrayPtr result = ScriptingArrayNew(common->byte, 1, bytes.size());
        if (!bytes.empty())
            memcpy(ScriptingArrayElementAddress(result, 0, 1), bytes.data(), bytes.size());
        return result;
    }

    // Binds each function to the full name the managed side declares. The names must match
    // character for character, and a changed parameter list has to change in the managed
    // declaration too, or arguments would be misread.
    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Texture::set_filterMode", &SetFilterMode);
        RegisterInternalCallFunction("VeltoEngine.Texture::get_filterMode", &GetFilterMode);
        RegisterInternalCallFunction("VeltoEngine.Texture::set_wrapMode", &SetWrapMode);
        RegisterInternalCallFunction("VeltoEngine.Texture::get_wrapMode", &GetWrapMode);
        RegisterInternalCallFunction("VeltoEngine.Texture::set_anisoLevel", &SetAnisoLevel);
        RegisterInternalCallFunction("VeltoEngine.Texture::GetDataWidth", &GetDataWidth);
        RegisterInternalCallFunction("VeltoEngine.Texture::GetDataHeight", &GetDataHeight);
        RegisterInternalCallFunction("VeltoEngine.Texture::get_texelSize_Injected", &GetTexelSize);

        RegisterInternalCallFunction("VeltoEngine.Texture2D::Internal_CreateImpl", &CreateImpl);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::ApplyImpl", &ApplyImpl);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::IsReadable", &IsReadable);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::get_format", &GetFormat);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::get_mipmapCount", &GetMipmapCount);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::SetPixelImpl_Injected", &SetPixelImpl);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::SetPixelsImpl", &SetPixelsImpl);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::GetPixelBilinearImpl_Injected", &GetPixelBilinearImpl);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::GetPixels", &GetPixels);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::GetPixels32", &GetPixels32);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::INTERNAL_CALL_ReadPixels", &ReadPixels);
        RegisterInternalCallFunction("VeltoEngine.Texture2D::get_whiteTexture", &GetWhiteTexture);

        RegisterInternalCallFunction("VeltoEngine.Texture3D::IsReadable", &Texture3DIsReadable);
        RegisterInternalCallFunction("VeltoEngine.Texture3D::SetPixels", &Texture3DSetPixels);

        RegisterInternalCallFunction("VeltoEngine.ImageConversion::LoadImage", &LoadImage);
        RegisterInternalCallFunction("VeltoEngine.ImageConversion::EncodeToPNG", &EncodeToPNG);
    }

    // Constructed during static initialisation, which hands Register over without an explicit call
    // to it.
    const InternalCallRegistration registration(&Register);
}

// ---- Texture atlas packing -------------------------------------------------------------------------
#include "Runtime/Graphics/Texture/TexturePacking.h"

namespace texture_packing_bindings
{
    // Packs the array's textures into self; one Rect per element (a null, destroyed or unreadable
    // texture gets an empty one), or null when no placement was found.
    ScriptingArrayPtr PackTextures(ScriptingObjectPtr self, ScriptingArrayPtr textures, int32_t padding, int32_t maximumAtlasSize,
                                   int32_t makeNoLongerReadable)
    {
        Texture2D& atlas = ScriptingObjectToNativeOrThrow<Texture2D>(self);
        const size_t count = ScriptingArrayLengthOrZero(textures);
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        // The packer takes its count as an int, so a longer array is refused before it is
        // narrowed.
        if (count > size_t(INT32_MAX) || classes == nullptr || classes->rect == nullptr)
            return nullptr;
        // One slot per array element, in the same order, so that the rectangle at index i belongs
        // to the texture at index i. A rejected texture leaves a null in its slot and is not
        // skipped.
        std::vector<Texture2D*> entries(count, nullptr);
        for (size_t i = 0; i < count; ++i)
        {
            // An element that is no live Texture2D becomes null without a message. Only an
            // existing but unreadable texture logs an error, and packing goes on with the others.
            Texture2D* texture = dynamic_engine_cast<Texture2D>(ScriptingObjectGetCachedPtr(ScriptingArrayGetRef(textures, i)));
            if (texture != nullptr && !texture->IsReadable())
            {
                ErrorStringObject("Texture atlas needs textures to have Readable flag set!", texture->GetInstanceID());
                texture = nullptr;
            }
            entries[i] = texture;
        }
        std::vector<PackedTextureRect> rects(count);
        // The leading :: reaches the engine's packer, which shares its name with this binding. It
        // fills rects in place, one for each entry.
        if (!::PackTextures(atlas, int(count), entries.data(), rects.data(), padding, maximumAtlasSize, true, makeNoLongerReadable != 0))
            return nullptr;
        ScriptingArrayPtr result = ScriptingArrayNew(classes->rect, sizeof(PackedTextureRect), count);
        // The rectangles are copied as raw bytes, so PackedTextureRect must keep the layout of the
        // managed Rect. With no textures the script gets an empty array and nothing is copied.
        if (count != 0)
            memcpy(ScriptingArrayElementAddress(result, 0, sizeof(PackedTextureRect)), rects.data(), count * sizeof(PackedTextureRect));
        return result;
    }

    void Register() { RegisterInternalCallFunction("VeltoEngine.Texture2D::PackTextures", &PackTextures); }

    // A second registration, separate from the one for the texture calls; the namespaces keep the
    // two equal names apart.
    const InternalCallRegistration registration(&Register);
}
