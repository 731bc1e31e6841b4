// The internal calls of VeltoEngine.Sprite (creation from a texture, its rectangles, textures, border,
// packing and scale) and VeltoEngine.Sprites.DataUtility (the UV rectangles, padding and minimum
// size that UI drawing reads). Rectangles and vectors travel by address.
#include "Runtime/2D/Sprite.h"
#include "Runtime/Export/ScriptingBindings.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

namespace sprite_bindings
{
    // Raises when the managed object has no native sprite behind it, so the calls below can use
    // the returned reference without a null check of their own.
    Sprite& SpriteSelf(ScriptingObjectPtr self) { return ScriptingObjectToNativeOrThrow<Sprite>(self); }

    // Keeps a missing native object as a null managed reference. The two texture getters rely on
    // this when their stored reference resolves to nothing.
    ScriptingObjectPtr WrapperOf(Object* object) { return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr; }

    // ---- VeltoEngine.Sprite --------------------------------------------------------------------------
    ScriptingObjectPtr InternalCreate(ScriptingObjectPtr textureObject, const void* rectIn, const void* pivotIn, float pixelsPerUnit,
                                      uint32_t extrude, int32_t meshType, const void* borderIn, int32_t generateFallbackPhysicsShape)
    {
        Texture2D* texture = ScriptingObjectGetCachedPtr<Texture2D>(textureObject);
        // A null or destroyed texture gives the script a null sprite rather than an exception. The
        // test comes first because the bounds check needs the texture's size.
        if (texture == nullptr)
            return nullptr;
        const Rectf& rect = ValueIn<Rectf>(rectIn);
        const int width = texture->GetDataWidth(), height = texture->GetDataHeight();
        // The far edges may touch the texture's border but not cross it. On a 256x128 texture, x
        // 200 with width 56 passes, since 256 is not greater than 256, while width 57 raises.
        if (rect.x + rect.width > float(width) || rect.y + rect.height > float(height))
            RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect.x, rect.y, rect.width, rect.height,
                                   width, height);
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values; a plain "<= 0" would let NaN through to the sprite.
        if (!(pixelsPerUnit > 0))
            RaiseArgumentException("PixelToUnits must be set to a positive non-zero value.");

        Sprite* sprite = Sprite::Create(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        if (sprite == nullptr)
            return nullptr;
        // The sprite has no texture, rectangle or scale until this call, so it must come before
        // the awake step. Any nonzero flag from managed code asks for the fallback physics shape.
        sprite->Initialize(texture, rect, ValueIn<Vector2f>(pivotIn), pixelsPerUnit, extrude, SpriteMeshType(meshType), ValueIn<Vector4f>(borderIn),
                           false, -1.0f, nullptr, nullptr, generateFallbackPhysicsShape != 0);
        // Awakes with the same mode the sprite was created with. The wrapper is requested only
        // afterwards, so the script receives a sprite that is already initialized and awake.
        sprite->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return GetOrCreateScriptingWrapper(sprite);
    }

    void GetRect(ScriptingObjectPtr self, void* out) { ValueOut<Rectf>(out) = SpriteSelf(self).GetRect(); }

    // The reference in the render data is resolved on each call, so a texture that can't be
    // resolved reads as null instead of raising.
    ScriptingObjectPtr GetTexture(ScriptingObjectPtr self) { return WrapperOf(SpriteSelf(self).GetRenderData().texture.Resolve()); }

    ScriptingObjectPtr GetAlphaSplitTexture(ScriptingObjectPtr self)
    {
        return WrapperOf(SpriteSelf(self).GetRenderData().alphaTexture.Resolve());
    }

    void GetTextureRect(ScriptingObjectPtr self, void* out)
    {
        const SpriteRenderData& rd = SpriteSelf(self).GetRenderData();
        // An unpacked sprite passes, and so does one packed as a rectangle. Any other packing
        // raises before the output is written, because no single rectangle then describes the
        // sprite's place in the texture.
        if (rd.IsPacked() && !rd.IsRectanglePacked())
            RaiseVeltoException("Sprite is not rectangle-packed. TextureRect is invalid.");
        ValueOut<Rectf>(out) = rd.textureRect;
    }

    // The flag crosses to managed code as a 32-bit 1 or 0.
    int32_t GetPacked(ScriptingObjectPtr self) { return SpriteSelf(self).GetRenderData().IsPacked() ? 1 : 0; }

    void GetBorder(ScriptingObjectPtr self, void* out) { ValueOut<Vector4f>(out) = SpriteSelf(self).GetBorder(); }

    float GetPixelsPerUnit(ScriptingObjectPtr self) { return SpriteSelf(self).GetPixelsToUnits(); }

    // ---- VeltoEngine.Sprites.DataUtility ---------------------------------------------------------------
    void GetInnerUV(ScriptingObjectPtr sprite, void* out) { ValueOut<Vector4f>(out) = SpriteSelf(sprite).GetInnerUV(); }
    void GetOuterUV(ScriptingObjectPtr sprite, void* out) { ValueOut<Vector4f>(out) = SpriteSelf(sprite).GetOuterUV(); }
    void GetPadding(ScriptingObjectPtr sprite, void* out) { ValueOut<Vector4f>(out) = SpriteSelf(sprite).GetPadding(); }
    void GetMinSize(ScriptingObjectPtr sprite, void* out) { ValueOut<Vector2f>(out) = SpriteSelf(sprite).GetMinSize(); }

    // Calls that pass a rectangle or vector by address are bound under names starting with
    // INTERNAL_ or Internal_; the others use the plain getter name. A name and its function's
    // parameters must change together with the managed declaration.
    void Register()
    {
        RegisterInternalCallFunction("VeltoEngine.Sprite::INTERNAL_CALL_Create", &InternalCreate);
        RegisterInternalCallFunction("VeltoEngine.Sprite::INTERNAL_get_rect", &GetRect);
        RegisterInternalCallFunction("VeltoEngine.Sprite::get_texture", &GetTexture);
        RegisterInternalCallFunction("VeltoEngine.Sprite::get_associatedAlphaSplitTexture", &GetAlphaSplitTexture);
        RegisterInternalCallFunction("VeltoEngine.Sprite::INTERNAL_get_textureRect", &GetTextureRect);
        RegisterInternalCallFunction("VeltoEngine.Sprite::get_packed", &GetPacked);
        RegisterInternalCallFunction("VeltoEngine.Sprite::INTERNAL_get_border", &GetBorder);
        RegisterInternalCallFunction("VeltoEngine.Sprite::get_pixelsPerUnit", &GetPixelsPerUnit);

        RegisterInternalCallFunction("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV", &GetInnerUV);
        RegisterInternalCallFunction("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV", &GetOuterUV);
        RegisterInternalCallFunction("VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding", &GetPadding);
        RegisterInternalCallFunction("VeltoEngine.Sprites.DataUtility::Internal_GetMinSize", &GetMinSize);
    }

    // Constructed during static initialization, which puts Register on the registration list
    // without any other code having to name it.
    const InternalCallRegistration registration(&Register);
}
