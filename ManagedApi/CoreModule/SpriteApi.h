#pragma once
// The small managed classes of 2D drawing: VeltoEngine.Sprite (a rectangle of a texture with pivot,
// pixels per unit and border, made from a texture), VeltoEngine.SpriteRenderer (the drawn sprite
// and its tint), VeltoEngine.Sprites.DataUtility (UV rectangles, padding and minimum size for the
// UI), VeltoEngine.SortingLayer (a sorting layer's order from its id) and FieldSpacingAttribute.
// The sprite data lives in the engine; the managed side fills the creation defaults and passes
// rectangles and vectors through locals by reference.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Sprite : public Object
    {
    };
    class SpriteRenderer : public Renderer
    {
    };

    // How a sprite's mesh follows its texture: the whole rectangle, or a tight outline.
    enum class SpriteMeshType : int32_t
    {
        FullRect = 0,
        Tight = 1,
    };

    // ---- Sprite ----
    // A new sprite of the texture's rectangle with extrude 0, a tight mesh, no border and no
    // fallback physics shape; null for a null texture. The engine refuses a rectangle outside the
    // texture and pixels per unit of 0 or less with System.ArgumentException.
    Sprite* Sprite_Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit);
    Rect Sprite_get_rect(Sprite* self);
    Texture2D* Sprite_get_texture(Sprite* self);
    Texture2D* Sprite_get_associatedAlphaSplitTexture(Sprite* self);
    Rect Sprite_get_textureRect(Sprite* self);
    bool Sprite_get_packed(Sprite* self);
    Vector4 Sprite_get_border(Sprite* self);
    float Sprite_get_pixelsPerUnit(Sprite* self);

    // ---- SpriteRenderer ----
    void SpriteRenderer_set_sprite(SpriteRenderer* self, Sprite* value);  // null clears
    void SpriteRenderer_set_color(SpriteRenderer* self, Color value);

    // ---- SortingLayer ----
    // The layer's position relative to the default layer; 0 for id 0 and for an id of no layer.
    int32_t SortingLayer_GetLayerValueFromID(int32_t id);

    // The field-spacing attribute (managed name FieldSpacingAttribute, outside any namespace): the
    // space before a field, 8 unless given. Nothing in the engine reads it.
    class FieldSpacingAttribute : public managed::Object
    {
    public:
        float spacing;
    };
    constexpr float kDefaultFieldSpacing = 8.0f;
    void FieldSpacingAttribute_ctor(FieldSpacingAttribute* self);
    void FieldSpacingAttribute_ctor(FieldSpacingAttribute* self, float spacing);
}

namespace VeltoEngine::Sprites
{
    // ---- DataUtility ----
    Vector4 DataUtility_GetInnerUV(Sprite* sprite);
    Vector4 DataUtility_GetOuterUV(Sprite* sprite);
    Vector4 DataUtility_GetPadding(Sprite* sprite);
    // (left + right border, bottom + top border).
    Vector2 DataUtility_GetMinSize(Sprite* sprite);
}

// Adds Sprite, SpriteMeshType, SpriteRenderer, VeltoEngine.Sprites.DataUtility, SortingLayer and
// FieldSpacingAttribute to "VeltoEngine.CoreModule.dll", once the renderer and texture classes are
// declared.
void DeclareSpriteClasses(managed::Image* image);
