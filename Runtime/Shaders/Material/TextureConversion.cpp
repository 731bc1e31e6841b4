/*
 * Converts one texture element by drawing it into a pooled temporary render texture and then
 * copying the result into the destination on the device. ConvertTexture checks device support and
 * its arguments, lets ConvertTextureToTemporary set up and draw the temporary, copies the levels
 * and gives the temporary back. ConvertDraw picks the blit by texture dimension and reports why
 * nothing was drawn, so a failure is not logged twice. The device's sRGB write setting is shared
 * state, changed around the draw and restored afterwards.
 */
#include "Runtime/Shaders/Material/TextureConversion.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"

namespace
{
    // Bit 4 of the copy-texture support flags: the device can copy between formats of one size class.
    constexpr int kConvertCopySupportBit = 16;

    // Has to accept null, because ConvertTexture logs its first two errors before it has tested
    // the source.
    int ConvertContext(const Texture* texture) { return texture != nullptr ? texture->GetInstanceID() : 0; }

    void ConvertReleaseTemporary(RenderTexture* texture)
    {
        if (RenderBufferManager* pool = GetRenderBufferManager(); pool != nullptr && texture != nullptr)
            pool->ReleaseTempBuffer(texture);
    }

    enum ConvertDrawResult
    {
        kConvertDrawn,
        kConvertUnsupportedPair,
        kConvertNotDrawn,  // no graphics, or no blit material (the blit has said so)
    };

    // Draws the source element into the temporary.
    ConvertDrawResult ConvertDraw(Texture& source, int sourceElement, const Texture& destination, RenderTexture& temporary)
    {
        // Dimension 2 is a plain 2D texture, 4 a cube and 6 a cube array.
        const int destinationDimension = destination.GetDimension();
        ShaderPassContext* passContext = GetGlobalPassContext();
        if (passContext == nullptr)
            return kConvertNotDrawn;
        ShaderPassContext& context = *passContext;
        if (source.GetDimension() == 2)
        {
            // Asked for before the blit so that a missing material ends the conversion here,
            // instead of an undrawn temporary being copied into the destination.
            if (GetBlitMaterial(kBlitCopy) == nullptr)
                return kConvertNotDrawn;
            BlitTexture(context, &source, &temporary, 0, Vector2f(1, 1), Vector2f(0, 0), false);
            return kConvertDrawn;
        }
        // A source that is neither 2D nor a cube would leave the temporary undrawn and copy its
        // stale contents into the destination: it is refused like the other pairings.
        if (source.GetDimension() != 4 || (destinationDimension != 4 && destinationDimension != 6))
            return kConvertUnsupportedPair;
        Material* material = GetBlitMaterial(kBlitConvertTexture);
        if (material == nullptr)
            return kConvertNotDrawn;
        const int faceIndex = ShaderPropertyNameToID("_faceIndex");
        // A cube array element is one face of one of its cubes: only that face is drawn.
        const int first = destinationDimension == 4 ? 0 : sourceElement;
        // With a cube destination the loop runs over faces 0 to 5. With a cube array and
        // sourceElement 2, first and last are both 2 and a single face is drawn.
        const int last = destinationDimension == 4 ? 5 : sourceElement;
        for (int face = first; face <= last; ++face)
        {
            // The material is the shared blit material, so the face index must be set before the
            // draw that reads it.
            material->SetFloatFromScript(faceIndex, float(face));
            BlitTextureWithMaterial(context, &source, &temporary, 0, *material, 0, kBlitSetRenderTarget, face, Vector2f(1, 1), Vector2f(0, 0));
        }
        return kConvertDrawn;
    }
}

RenderTexture* ConvertTextureToTemporary(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    if (!ValidateCopyTextureElementMip(source, sourceElement, 0, destination, destinationElement, 0))
        return nullptr;
    const int textureFormat = GetTextureFormatForCopy(destination);
    // A negative result means that the destination's format has no render format on this device.
    const int renderFormat = GetConvertTextureRenderFormat(textureFormat);
    if (renderFormat < 0)
    {
        PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, ConvertContext(source),
                             "Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not support this "
                             "format as a rendertarget format.",
                             textureFormat);
        return nullptr;
    }
    // Linear values are encoded on write only when the project uses colour space 1 and the
    // destination itself stores sRGB data.
    const bool sRGB = GetActiveColorSpace() == 1 && destination->GetStoredColorSpace() == 1;
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    // This is the same pairing that ConvertDraw accepts for cube sources; the two conditions must
    // stay in step, or faces would be drawn into a temporary of the wrong dimension.
    const bool cubeFaces = source->GetDimension() == 4 && (destination->GetDimension() == 4 || destination->GetDimension() == 6);
    RenderTexture* temporary = pool->GetTempBuffer(destination->GetDataWidth(), destination->GetDataHeight(), 0, renderFormat, cubeFaces ? 3 : 2,
                                                   sRGB ? 2 : 1, 1, 0);
    if (temporary == nullptr)
        return nullptr;
    // A pooled texture can arrive with the other mip setting. It is released first when already
    // created, since the mip layout is fixed once the surfaces exist.
    if (temporary->GetMipMap() != destination->HasMipMap())
    {
        if (temporary->IsCreated())
            temporary->Release();
        temporary->SetMipMap(destination->HasMipMap());
    }
    // ConvertTexture generates the levels itself once the drawing is complete.
    temporary->SetAutoGenerateMips(false);

    GfxDevice& device = GetGfxDevice();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(sRGB);
    const ConvertDrawResult drawn = ConvertDraw(*source, sourceElement, *destination, *temporary);
    // Restored before the result is looked at, so the failing path leaves the device setting as it
    // was too.
    device.SetSRGBWrite(sRGBWrite);
    if (drawn != kConvertDrawn)
    {
        if (drawn == kConvertUnsupportedPair)
            PostLogMessageFormat(__FILE__, __LINE__, kLogModeError, ConvertContext(source),
                             "Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)", source->GetDimension(),
                                 destination->GetDimension());
        // The caller receives null and could not give the temporary back, so it is returned here.
        ConvertReleaseTemporary(temporary);
        return nullptr;
    }
    return temporary;
}

bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement)
{
    if ((GetGraphicsCaps().features.copyTextureSupport & kConvertCopySupportBit) == 0)
    {
        ErrorStringObject("Graphics.ConvertTexture is not supported on the target device.", ConvertContext(source));
        return false;
    }
    // The null destination is let through here and gets its own message below.
    if (destination != nullptr && destination->Is<RenderTexture>())
    {
        ErrorStringObject("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", ConvertContext(source));
        return false;
    }
    if (source == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        ErrorString("Graphics.CopyTexture called with null destination texture");
        return false;
    }
    RenderTexture* temporary = ConvertTextureToTemporary(source, sourceElement, destination, destinationElement);
    if (temporary == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (destination->HasMipMap())
    {
        // Drawing filled level 0 alone; the smaller levels must be generated from it before they
        // are copied.
        temporary->GenerateMips();
        const int mips = temporary->CountMipmaps();
        // The temporary is read at sourceElement because ConvertDraw puts face n of the source
        // into face n of the temporary. A full chain of 256 x 256 has nine levels, so mip runs
        // from 0 to 8.
        for (int mip = 0; mip < mips; ++mip)
            device.CopyTextureElementMip(temporary->GetTextureID(), sourceElement, mip, destination->GetTextureID(), destinationElement, mip);
    }
    else
        device.CopyTextureElementMip(temporary->GetTextureID(), sourceElement, 0, destination->GetTextureID(), destinationElement, 0);
    // Given back after the last copy has been issued; until then another user of the pool could be
    // handed the same texture.
    ConvertReleaseTemporary(temporary);
    return true;
}
