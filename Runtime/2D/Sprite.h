#pragma once
// Sprite: a named asset that cuts a rectangle out of a texture and makes it drawable 2D geometry. It
// fixes the rectangle, a pivot, pixels per unit, a nine-slice border, an optional physics outline and
// bones, and holds its render data (texture, texture rectangle and mesh). Sprites are loaded from
// serialized files or made by scripts (Sprite.Create); renderers that use one link themselves into
// its user list and are told when it changes or goes away. Also here: the small drawing services the
// sprite renderer and the sprite nodes share (mask-interaction stencil states, vertex colours).
#include <cstdint>
#include <vector>

#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Core/IntrusiveList.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Transform/Rectf.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxDevice;
class IDAllocator;
class SpriteAtlas;
class Texture2D;
struct DeviceStencilState;

// A bone of a sprite's skeleton.
struct SpriteBone
{
    core::string name;
    Vector3f position{0, 0, 0};
    Quaternionf rotation{0, 0, 0, 0};
    float length = 0;
    int32_t parentId = 0;

    SpriteBone();
    ~SpriteBone();
    SpriteBone(const SpriteBone&);
    SpriteBone& operator=(const SpriteBone&);

    static const char* GetTypeString() { return "SpriteBone"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The key under which an atlas keeps a sprite's render data.
struct SpriteRenderDataKey
{
    GUID first{{0, 0, 0, 0}};
    int64_t second = 0;

    bool operator==(const SpriteRenderDataKey& o) const { return first == o.first && second == o.second; }
    bool operator!=(const SpriteRenderDataKey& o) const { return !(*this == o); }
};

// Told by a sprite about itself; renderers derive from it and link userNode into the sprite's list
// (Sprite::AddUser).
class SpriteUser
{
public:
    SpriteUser() : userNode(this) {}
    virtual ~SpriteUser() = default;
    SpriteUser(const SpriteUser&) = delete;
    SpriteUser& operator=(const SpriteUser&) = delete;

    // The sprite is being deleted: drop everything cached from it. The node is unlinked afterwards.
    virtual void ForgetSprite() = 0;
    // The sprite's render data changed (e.g. an atlas was bound).
    virtual void SpriteChanged() = 0;
    // Re-reads the sprite reference (and the bounds when asked).
    virtual void ResolveSprite(bool refreshBounds) = 0;

    ListNode<SpriteUser> userNode;
};

using SpritePhysicsShape = std::vector<dynamic_array<Vector2f>>;

class Sprite : public NamedObject
{
public:
    Sprite(MemLabelId label, ObjectCreationMode mode);
    ~Sprite() override;

    const TypeRecord* GetType() const override { return TYPEOF(Sprite); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Sprite); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A new sprite under the label with a new instance id, reset and awake with the mode.
    static Sprite* Create(AwakeFromLoadMode mode, MemLabelId label);

    // Fills the sprite and builds its geometry. customOutlines / customPhysicsOutlines are in texels
    // relative to the rectangle's centre (null or empty: none); detail < 0 picks it automatically.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit, uint32_t extrude,
                    SpriteMeshType meshType, const Vector4f& border, bool isPolygon, float detail,
                    const SpriteOutlineList* customOutlines, const SpriteOutlineList* customPhysicsOutlines,
                    bool generateFallbackPhysicsShape);

    // Physics outlines in world units relative to the pivot: a polygon sprite's mesh boundary, else
    // traced from the texture's alpha. A negative extrude means m_Extrude.
    void GeneratePhysicsShape(uint8_t alphaTolerance, bool holeDetection, SpritePhysicsShape& outlines, int extrude, float detail);

    // ---- Render data ----
    SpriteRenderData& GetRenderData() { return m_RD; }
    const SpriteRenderData& GetRenderData() const { return m_RD; }
    // A mesh exists and neither dirty flag is set.
    bool IsRenderDataReady() const;
    // False (nothing done) without a texture unless settings bit 8 is set; else UVs (unforced) and,
    // when asked, the upload.
    [[nodiscard]] bool PrepareRenderData(bool upload);
    // Binds the atlas, looks the render data up in it and tells every user.
    void RebindAtlas(SpriteAtlas* atlas);
    const SpriteRenderDataKey& GetRenderDataKey() const { return m_RenderDataKey; }
    void SetRenderDataKey(const SpriteRenderDataKey& key) { m_RenderDataKey = key; }

    // ---- Geometry ----
    // Local box: x over (-w/2 - o.x, w/2 - o.x) + extra.x (units), likewise y, z over +-0.1; flips
    // mirror the ranges.
    AABB GetBounds(const Vector2f& extraOffset = Vector2f(0, 0), bool flipX = false, bool flipY = false) const;
    // (border.x + border.z, border.y + border.w).
    Vector2f GetMinSize() const;
    // UV rectangles (xMin, yMin, xMax, yMax) of the texture rectangle, with and without the border,
    // and the texels the texture rectangle trims from the sprite's rectangle (left, bottom, right, top).
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    Vector4f GetPadding() const;
    // The sprite's size in world units (rect / pixels per unit).
    Vector2f GetSize() const;

    // ---- Fields ----
    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    uint32_t GetExtrude() const { return m_Extrude; }
    bool GetIsPolygon() const { return m_IsPolygon; }
    const dynamic_array<core::string>& GetAtlasTags() const { return m_AtlasTags; }
    dynamic_array<core::string>& GetAtlasTags() { return m_AtlasTags; }
    PPtr<SpriteAtlas> GetSpriteAtlas() const { return m_SpriteAtlas; }
    const SpritePhysicsShape& GetPhysicsShape() const { return m_PhysicsShape; }
    SpritePhysicsShape& GetPhysicsShape() { return m_PhysicsShape; }
    const dynamic_array<SpriteBone>& GetBones() const { return m_Bones; }
    dynamic_array<SpriteBone>& GetBones() { return m_Bones; }
    // The small unique index of a live sprite (0 before AwakeAfterLoad and after clean-up).
    uint32_t GetSpriteIndex() const { return m_SpriteIndex; }

    // ---- Users ----
    void AddUser(SpriteUser& user) { m_Users.push_back(user.userNode); }
    static void RemoveUser(SpriteUser& user) { user.userNode.RemoveFromList(); }
    bool HasUsers() const { return !m_Users.empty(); }
    size_t GetUserCount() const { return m_Users.size(); }

private:
    // Looks an atlas up (when allowed and none is bound but tags exist), then takes the atlas's entry.
    void BindAtlas(bool allowLookup);

    Rectf m_Rect;
    Vector2f m_Offset{0, 0};
    Vector4f m_Border{0, 0, 0, 0};
    Vector2f m_Pivot{0, 0};
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    uint32_t m_Extrude = 0;
    bool m_IsPolygon = false;
    List<SpriteUser> m_Users;
    SpriteRenderDataKey m_RenderDataKey;
    dynamic_array<core::string> m_AtlasTags;
    PPtr<SpriteAtlas> m_SpriteAtlas;
    SpritePhysicsShape m_PhysicsShape;
    dynamic_array<SpriteBone> m_Bones;
    uint32_t m_SpriteIndex = 0;
};

// What the sprite's atlas binding asks of the atlas manager, defined with the manager (the
// definitions here are the fallbacks of a build without one: no atlas is ever found).
// The atlas chosen for a sprite with tags and no loaded atlas, or null (the manager then records a
// request for the sprite's tags).
SpriteAtlas* FindAtlasForSprite(int32_t spriteInstanceID);
// The atlas's entry under the sprite's render-data key, or null.
const SpriteAtlasEntry* GetSpriteAtlasEntry(const SpriteAtlas& atlas, const Sprite& sprite);

// Hands the class's factory (with the sprite index allocator's start-up and clean-up) to the object
// model; call before the engine classes are registered.
void ProvideSpriteClassImplementation();
// The allocator of sprite indices ("SpriteIDGenerator"); null outside start-up and clean-up.
IDAllocator* GetSpriteIDGenerator();
// Sets both dirty flags of every live sprite's render data (after textures were reloaded).
void MarkAllSpritesRenderDataDirty();

// ---- Drawing services shared by the sprite renderer and the sprite nodes ----
enum SpriteMaskInteraction
{
    kSpriteMaskNone = 0,
    kSpriteMaskVisibleInside = 1,
    kSpriteMaskVisibleOutside = 2,
};
// The device's stencil state of a mask interaction; null for values other than 0, 1 and 2.
const DeviceStencilState* CreateMaskInteractionStencilState(GfxDevice& device, int maskInteraction);
// Binds the state with stencil reference 1.
void SetMaskInteractionStencil(GfxDevice& device, const DeviceStencilState* state);
// A float colour as 8-bit channels (clamped, rounded); red, green and blue go to linear first when the
// active colour space is linear.
ColorRGBA32 ConvertSpriteColor(const ColorRGBAf& color);
