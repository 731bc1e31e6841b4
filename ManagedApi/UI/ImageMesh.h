#pragma once
// The image's geometry: a quad (simple), a nine-patch (sliced), a grid of repeated tiles within one
// mesh's vertex budget (tiled) and a quad cut horizontally, vertically or radially (filled), written
// straight into the shared vertex helper. Everything here works on the values the image hands over
// (its settings, the graphic's rects and colour, what it read of its sprite), so that the geometry is
// the same whoever asks for it; positions are in the rect transform's local space, z 0.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

namespace managed
{
    class Object;
}

namespace VeltoEngine
{
    class Sprite;
}

namespace VeltoEngine::UI
{
    class VertexHelper;

    // VeltoEngine.UI.Image/Type and VeltoEngine.UI.Image/FillMethod.
    enum class ImageType : int32_t
    {
        Simple = 0,
        Sliced = 1,
        Tiled = 2,
        Filled = 3,
    };
    enum class ImageFillMethod : int32_t
    {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4,
    };

    // What the geometry needs of the active sprite. Vectors of four are (left, bottom, right, top).
    struct ImageSpriteData
    {
        Rect rect{0.0f, 0.0f, 0.0f, 0.0f};  // in the texture, pixels
        Vector4 border{0.0f, 0.0f, 0.0f, 0.0f};   // pixels
        Vector4 padding{0.0f, 0.0f, 0.0f, 0.0f};  // transparent margins trimmed from the sprite, pixels
        Vector4 outerUV{0.0f, 0.0f, 1.0f, 1.0f};  // the whole sprite in its texture
        Vector4 innerUV{0.0f, 0.0f, 1.0f, 1.0f};  // the part inside the border
        bool packed = false;
        int32_t wrapMode = 0;  // of the sprite's texture; 0 repeats
    };

    // The image's own settings, and its pixels per unit (sprite's over the canvas's reference).
    struct ImageMeshSettings
    {
        ImageType type = ImageType::Simple;
        bool preserveAspect = false;
        bool fillCenter = true;
        ImageFillMethod fillMethod = ImageFillMethod::Radial360;
        float fillAmount = 1.0f;
        bool fillClockwise = true;
        int32_t fillOrigin = 0;
        float pixelsPerUnit = 1.0f;
    };

    // What the graphic gives: its pixel-adjusted rect, its rect transform's rect and pivot, its colour.
    struct ImageMeshFrame
    {
        Rect adjustedRect{0.0f, 0.0f, 0.0f, 0.0f};
        Rect baseRect{0.0f, 0.0f, 0.0f, 0.0f};
        Vector2 pivot{0.5f, 0.5f};
        Color32 color{255, 255, 255, 255};
    };

    // Reads what the mode draws with of a live sprite (rect, padding and outer uvs always; border and
    // inner uvs for sliced and tiled; packing and the texture's wrap mode for tiled).
    ImageSpriteData ImageSpriteDataOf(Sprite* sprite, ImageType type);
    // The sprite's border has a squared length above 0.
    bool ImageSpriteHasBorder(const ImageSpriteData& sprite);

    // Borders scaled as the adjusted rect is to the base rect, then shrunk in proportion where the two
    // of an axis would not fit into the adjusted rect.
    Vector4 ImageAdjustedBorders(Vector4 border, Rect adjustedRect, Rect baseRect);
    // The drawn rect (left, bottom, right, top): the adjusted rect less the sprite's padding, shrunk to
    // the sprite's aspect (aligned to the pivot) when asked.
    Vector4 ImageDrawingDimensions(const ImageSpriteData& sprite, const ImageMeshFrame& frame, bool preserveAspect);

    // Fills the helper with the image's geometry for its type (any other type value leaves it empty). A
    // tiled image needing more tiles than one mesh holds logs one error naming context (the image).
    void GenerateImageMesh(VertexHelper* toFill, const ImageSpriteData& sprite, const ImageMeshSettings& settings, const ImageMeshFrame& frame,
                           managed::Object* context);

    // A point of the adjusted rect (origin at its lower-left corner) to the sprite pixel it shows.
    Vector2 ImageMapCoordinate(Vector2 local, Rect adjustedRect, const ImageSpriteData& sprite, const ImageMeshSettings& settings, Rect baseRect);

    // The text of the too-many-tiles error for an image of that name.
    const char* ImageTooManyTilesFormat();
}
