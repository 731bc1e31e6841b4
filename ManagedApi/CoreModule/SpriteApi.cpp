/*
 * Exposes engine sprites to managed code, with no sprite data kept on this side. Apart from the
 * spacing attribute, each function forwards to one engine internal call, found by its full managed
 * signature. Rectangles, vectors and colours cross as addresses of locals or parameters, while
 * object results come back as managed::Object* and are cast to the declared class. Instance
 * members pass self through RequireReceiver before the call; static ones hand their arguments on
 * as given. DeclareSpriteClasses binds the functions to their managed names and has to run after
 * the base classes are declared.
 */
#include "ManagedApi/CoreModule/SpriteApi.h"

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    // ---- Sprite -----------------------------------------------------------------------------------
    Sprite* Sprite_Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
    {
        // The text is the lookup key, so it must spell the engine's signature exactly, including
        // the ampersand of every by-reference parameter. The slot is a function-local static, so
        // one slot serves all calls of this function.
        static InternalCallSlot slot{"VeltoEngine.Sprite::INTERNAL_CALL_Create(VeltoEngine.Texture2D,VeltoEngine.Rect&,VeltoEngine.Vector2&,System.Single,"
                                     "System.UInt32,VeltoEngine.SpriteMeshType,VeltoEngine.Vector4&,System.Boolean)"};
        // These locals supply the arguments that this form of Create does not take. The mesh type
        // and the flag are held as int32_t to match the function type given to CallInternal below.
        Vector4 border = Vector4_get_zero();
        const uint32_t extrude = 0;
        const int32_t meshType = int32_t(SpriteMeshType::Tight);
        const int32_t generateFallbackPhysicsShape = 0;
        // The arguments follow the order of the signature text. rect and pivot are this function's
        // own by-value copies and border is a local, so their addresses are valid only until the
        // call returns.
        return static_cast<Sprite*>(CallInternal<managed::Object*(managed::Object*, const void*, const void*, float, uint32_t, int32_t, const void*, int32_t)>(
            slot, texture, &rect, &pivot, pixelsPerUnit, extrude, meshType, &border, generateFallbackPhysicsShape));
    }
    Rect Sprite_get_rect(Sprite* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprite::INTERNAL_get_rect(VeltoEngine.Rect&)"};
        RequireReceiver(self);
        // Zeroed first, so a field the engine leaves unwritten reads as 0 instead of leftover
        // stack contents.
        Rect result{};
        CallInternal<void(managed::Object*, void*)>(slot, self, &result);
        return result;
    }
    Texture2D* Sprite_get_texture(Sprite* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprite::get_texture()"};
        RequireReceiver(self);
        // The static_cast makes no run-time check; the result type rests on the return type of the
        // engine call named in the slot.
        return static_cast<Texture2D*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    Texture2D* Sprite_get_associatedAlphaSplitTexture(Sprite* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprite::get_associatedAlphaSplitTexture()"};
        RequireReceiver(self);
        return static_cast<Texture2D*>(CallInternal<managed::Object*(managed::Object*)>(slot, self));
    }
    Rect Sprite_get_textureRect(Sprite* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprite::INTERNAL_get_textureRect(VeltoEngine.Rect&)"};
        RequireReceiver(self);
        Rect result{};
        CallInternal<void(managed::Object*, void*)>(slot, self, &result);
        return result;
    }
    bool Sprite_get_packed(Sprite* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprite::get_packed()"};
        RequireReceiver(self);
        // The flag crosses as an int32_t, and any nonzero value counts as true.
        return CallInternal<int32_t(managed::Object*)>(slot, self) != 0;
    }
    Vector4 Sprite_get_border(Sprite* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprite::INTERNAL_get_border(VeltoEngine.Vector4&)"};
        RequireReceiver(self);
        // The engine receives only an untyped address, so this local must stay the same type as
        // the Vector4& in the slot text.
        Vector4 result{};
        CallInternal<void(managed::Object*, void*)>(slot, self, &result);
        return result;
    }
    float Sprite_get_pixelsPerUnit(Sprite* self)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprite::get_pixelsPerUnit()"};
        RequireReceiver(self);
        return CallInternal<float(managed::Object*)>(slot, self);
    }

    // ---- SpriteRenderer ---------------------------------------------------------------------------
    void SpriteRenderer_set_sprite(SpriteRenderer* self, Sprite* value)
    {
        // The engine call behind the property is SetSprite_INTERNAL, not set_sprite; the managed
        // name is bound separately in DeclareSpriteClasses.
        static InternalCallSlot slot{"VeltoEngine.SpriteRenderer::SetSprite_INTERNAL(VeltoEngine.Sprite)"};
        RequireReceiver(self);
        // value is passed on without a check because null is a legal argument here: it clears the
        // sprite.
        CallInternal<void(managed::Object*, managed::Object*)>(slot, self, value);
    }
    void SpriteRenderer_set_color(SpriteRenderer* self, Color value)
    {
        static InternalCallSlot slot{"VeltoEngine.SpriteRenderer::INTERNAL_set_color(VeltoEngine.Color&)"};
        RequireReceiver(self);
        // The colour travels as the address of the by-value parameter, so the caller's own colour
        // cannot be changed by the call.
        CallInternal<void(managed::Object*, const void*)>(slot, self, &value);
    }

    // ---- SortingLayer -----------------------------------------------------------------------------
    int32_t SortingLayer_GetLayerValueFromID(int32_t id)
    {
        static InternalCallSlot slot{"VeltoEngine.SortingLayer::GetLayerValueFromID(System.Int32)"};
        // A static lookup with plain integers both ways, so there is no receiver to check and no
        // local to fill.
        return CallInternal<int32_t(int32_t)>(slot, id);
    }

    // ---- FieldSpacingAttribute --------------------------------------------------------------------
    void FieldSpacingAttribute_ctor(FieldSpacingAttribute* self, float spacing)
    {
        RequireReceiver(self);
        self->spacing = spacing;
    }
    // Delegates to the other constructor, which keeps the receiver check in one place and leaves
    // spacing at 8.
    void FieldSpacingAttribute_ctor(FieldSpacingAttribute* self) { FieldSpacingAttribute_ctor(self, kDefaultFieldSpacing); }
}

namespace VeltoEngine::Sprites
{
    using managed::CallInternal;
    using managed::InternalCallSlot;

    namespace
    {
        // The sprite call writes a vector into a zeroed local, returned by value.
        template <class Result>
        Result WrittenBy(InternalCallSlot& slot, Sprite* sprite)
        {
            // Result must match the by-reference type at the end of the slot's signature, since
            // the address goes out as void* and a smaller type would be overrun. The sprite is an
            // ordinary argument of a static method, so no receiver check applies.
            Result result{};
            CallInternal<void(managed::Object*, void*)>(slot, sprite, &result);
            return result;
        }
    }

    Vector4 DataUtility_GetInnerUV(Sprite* sprite)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetInnerUV(VeltoEngine.Sprite,VeltoEngine.Vector4&)"};
        return WrittenBy<Vector4>(slot, sprite);
    }
    Vector4 DataUtility_GetOuterUV(Sprite* sprite)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetOuterUV(VeltoEngine.Sprite,VeltoEngine.Vector4&)"};
        return WrittenBy<Vector4>(slot, sprite);
    }
    Vector4 DataUtility_GetPadding(Sprite* sprite)
    {
        static InternalCallSlot slot{"VeltoEngine.Sprites.DataUtility::INTERNAL_CALL_GetPadding(VeltoEngine.Sprite,VeltoEngine.Vector4&)"};
        return WrittenBy<Vector4>(slot, sprite);
    }
    Vector2 DataUtility_GetMinSize(Sprite* sprite)
    {
        // This call is named Internal_GetMinSize, unlike its INTERNAL_CALL_ neighbours, and it
        // fills a Vector2 instead of a Vector4.
        static InternalCallSlot slot{"VeltoEngine.Sprites.DataUtility::Internal_GetMinSize(VeltoEngine.Sprite,VeltoEngine.Vector2&)"};
        return WrittenBy<Vector2>(slot, sprite);
    }
}

// Declares the classes first and attaches their members afterwards. ClassOf for the engine object
// and the renderer is used as a base here, so those classes must already exist.
void DeclareSpriteClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
// Picks one overload by casting to its exact pointer type, since the bare name of an overloaded
// function is ambiguous as a template argument. The comma in a parameter list is harmless because
// it sits inside parentheses.
#define VELTO_OVERLOAD(Signature, function) static_cast<Signature>(&function)
    Class* systemObject = GetCoreClass("System", "Object");
    auto sprite = DeclareClass<Sprite>(image, "VeltoEngine", "Sprite", ClassOf<VeltoEngine::Object>(), kClassPublic | kClassSealed);
    auto meshType = DeclareEnum<SpriteMeshType>(image, "VeltoEngine", "SpriteMeshType");
    meshType.Constant("FullRect", SpriteMeshType::FullRect, meshType.Get());
    meshType.Constant("Tight", SpriteMeshType::Tight, meshType.Get());
    auto renderer = DeclareClass<SpriteRenderer>(image, "VeltoEngine", "SpriteRenderer", ClassOf<Renderer>(), kClassPublic | kClassSealed);
    // Sealed together with abstract is how the runtime marks a static class: it can be neither
    // instantiated nor derived from. Its members are therefore bound with Method, not
    // InstanceMethod.
    auto dataUtility = DeclareDerivedClass(image, "VeltoEngine.Sprites", "DataUtility", systemObject, kClassPublic | kClassSealed | kClassAbstract);
    auto sortingLayer = DeclareDerivedClass(image, "VeltoEngine", "SortingLayer", systemObject, kClassPublic | kClassSealed);
    auto spacing = DeclareClass<FieldSpacingAttribute>(image, "", "FieldSpacingAttribute", GetCoreClass("System", "Attribute"), kClassPublic | kClassSealed);

    sprite.Method<&Sprite_Create>("Create");
    sprite.InstanceMethod<&Sprite_get_rect>("get_rect");
    sprite.InstanceMethod<&Sprite_get_texture>("get_texture");
    sprite.InstanceMethod<&Sprite_get_associatedAlphaSplitTexture>("get_associatedAlphaSplitTexture");
    sprite.InstanceMethod<&Sprite_get_textureRect>("get_textureRect");
    sprite.InstanceMethod<&Sprite_get_packed>("get_packed");
    sprite.InstanceMethod<&Sprite_get_border>("get_border");
    sprite.InstanceMethod<&Sprite_get_pixelsPerUnit>("get_pixelsPerUnit");

    renderer.InstanceMethod<&SpriteRenderer_set_sprite>("set_sprite");
    renderer.InstanceMethod<&SpriteRenderer_set_color>("set_color");

    dataUtility.Method<&Sprites::DataUtility_GetInnerUV>("GetInnerUV");
    dataUtility.Method<&Sprites::DataUtility_GetOuterUV>("GetOuterUV");
    dataUtility.Method<&Sprites::DataUtility_GetPadding>("GetPadding");
    dataUtility.Method<&Sprites::DataUtility_GetMinSize>("GetMinSize");

    sortingLayer.Method<&SortingLayer_GetLayerValueFromID>("GetLayerValueFromID");

    // Binds the managed field to the C++ member, so managed code and the constructors work on the
    // same float.
    spacing.Field("spacing", &FieldSpacingAttribute::spacing);
    spacing.InstanceMethod<VELTO_OVERLOAD(void (*)(FieldSpacingAttribute*), FieldSpacingAttribute_ctor)>(".ctor");
    spacing.InstanceMethod<VELTO_OVERLOAD(void (*)(FieldSpacingAttribute*, float), FieldSpacingAttribute_ctor)>(".ctor");
#undef VELTO_OVERLOAD
}
