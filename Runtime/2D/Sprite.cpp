/*
 * Builds sprites from a rectangle of a texture, stores and loads them, ties them to an atlas and
 * answers questions about their size and UVs. Initialize sets the rectangle, pivot offset and
 * scale first, because the mesh built into m_RD and the physics outlines are both derived from
 * them. AwakeAfterLoad binds the atlas and takes an index from a process-wide generator;
 * CleanupBeforeDelete gives the index back and tells the registered users to forget the sprite.
 * Before drawing, PrepareRenderData brings UVs and the uploaded mesh up to date. The last
 * functions turn a mask interaction into a stencil state and a colour into vertex bytes.
 */
#include "Runtime/2D/Sprite.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Runtime/2D/SpriteTransferFields.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/MathTypeTransfers.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/IDAllocator.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

// ---- Sprite indices ------------------------------------------------------------------------------

namespace
{
    // Null before the runtime initialisation and after the cleanup, so each use in Sprite tests it
    // first.
    IDAllocator* s_SpriteIDGenerator = nullptr;

    void CreateSpriteIDGenerator(void*)
    {
        // A repeated initialisation keeps the existing allocator, and with it the record of the
        // indices already handed out.
        if (s_SpriteIDGenerator == nullptr)
            s_SpriteIDGenerator = VELTO_NEW(IDAllocator, kMemResource, kMemResource);
    }
    void DestroySpriteIDGenerator(void*)
    {
        VELTO_DELETE(s_SpriteIDGenerator, kMemResource);
        // Sprites deleted after this point see null and skip returning their index.
        s_SpriteIDGenerator = nullptr;
    }

    // Constructing this object at static initialisation registers the pair of callbacks, so
    // nothing calls them directly here.
    RegisterRuntimeInitializeAndCleanup s_SpriteIDGeneratorRegistration(&CreateSpriteIDGenerator, &DestroySpriteIDGenerator,
                                                                        kRuntimeInitOrderDefault);
}

IDAllocator* GetSpriteIDGenerator()
{
    // May be null outside the span between runtime initialisation and cleanup.
    return s_SpriteIDGenerator;
}

// ---- Bones ---------------------------------------------------------------------------------------

SpriteBone::SpriteBone() = default;
SpriteBone::~SpriteBone() = default;
SpriteBone::SpriteBone(const SpriteBone&) = default;
SpriteBone& SpriteBone::operator=(const SpriteBone&) = default;

// One body serves every kind of transfer, so the order and the names of these calls are the stored
// layout; changing either changes what existing data means.
template<class TransferFunction>
void SpriteBone::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(position, "position", kMetaFlagVectorValue);
    transfer.Transfer(rotation, "rotation");
    transfer.Transfer(length, "length");
    transfer.Transfer(parentId, "parentId");
}

// ---- Stored forms of the sprite's own field types ------------------------------------------------

namespace sprite_fields
{
    // The render-data key: "pair" of "first" (GUID) and "second" (SInt64).
    struct RenderDataKeyField
    {
        // A reference, so a read through this short-lived wrapper lands directly in the sprite's
        // key.
        SpriteRenderDataKey& key;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            SpriteGUIDField guid{key.first};
            transfer.Transfer(guid, "first");
            transfer.Transfer(key.second, "second");
        }
    };

    // The atlas reference: a "PPtr<SpriteAtlas>" record (the atlas class lives with the manager).
    struct AtlasReferenceField
    {
        // Refers to the caller's local copy of the id; Sprite::Transfer copies it back after a
        // read or a remap.
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<SpriteAtlas>"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID, kMetaFlagHidden | kMetaFlagPPtrField);
        }
    };

    // One physics outline: a "vector" of points, aligned after its array.
    struct PhysicsOutlineElement
    {
        dynamic_array<Vector2f>* outline = nullptr;
        static const char* GetTypeString() { return "vector"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // An element without an outline still has to describe its layout, so the transfer then
            // runs over this empty array instead of following a null pointer.
            dynamic_array<Vector2f> detached;
            transfer.TransferSTLStyleArray(outline != nullptr ? *outline : detached, kNoTransferMetaFlags);
            transfer.Align();
        }
    };

    // The outline list seen by the transfers as a "vector" of outline elements; reads resize the
    // list it wraps (outlines keep their memory).
    class PhysicsShapeArray
    {
    public:
        typedef PhysicsOutlineElement value_type;

        explicit PhysicsShapeArray(SpritePhysicsShape& shape) : m_Shape(shape) {}
        size_t size() const { return m_Shape.size(); }
        // May move the outlines in memory, so iterators taken before a resize must not be used
        // after it.
        void resize(size_t count) { m_Shape.resize(count); }

        class iterator
        {
        public:
            explicit iterator(dynamic_array<Vector2f>* at) : m_At(at) {}
            value_type& operator*()
            {
                // The element is only a view that is re-aimed on each dereference; the returned
                // reference belongs to the iterator and changes with the next one.
                m_Element.outline = m_At;
                return m_Element;
            }
            iterator& operator++()
            {
                ++m_At;
                return *this;
            }
            bool operator!=(const iterator& other) const { return m_At != other.m_At; }
            bool operator==(const iterator& other) const { return m_At == other.m_At; }

        private:
            dynamic_array<Vector2f>* m_At;
            value_type m_Element;
        };
        iterator begin() { return iterator(m_Shape.data()); }
        iterator end() { return iterator(m_Shape.data() + m_Shape.size()); }

    private:
        SpritePhysicsShape& m_Shape;
    };
}

// Lets the wrapper pass through the transfers as a plain array. Alignment after the list is left
// to Sprite::Transfer, while each element aligns itself.
template<>
struct SerializeTraits<sprite_fields::PhysicsShapeArray>
{
    static const char* GetTypeString(const sprite_fields::PhysicsShapeArray&) { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
    template<class TransferFunction>
    static void Transfer(sprite_fields::PhysicsShapeArray& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data, kNoTransferMetaFlags); }
};

// ---- Sprite --------------------------------------------------------------------------------------

Sprite::Sprite(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_AtlasTags(label)
{
}

// Members go in reverse order: bones, physics outlines, tags, then the render data.
Sprite::~Sprite() = default;

// The fields are stored in exactly this order. The Align calls are part of the layout too, for
// example after the single m_IsPolygon flag, so a new field must not be slipped in without regard
// to them.
template<class TransferFunction>
void Sprite::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Align();
    TransferRectf(transfer, m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset");
    TransferVector4f(transfer, m_Border, "m_Border");
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Pivot, "m_Pivot");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_IsPolygon, "m_IsPolygon");
    transfer.Align();
    using namespace sprite_fields;
    RenderDataKeyField key{m_RenderDataKey};
    transfer.Transfer(key, "m_RenderDataKey");
    transfer.Transfer(m_AtlasTags, "m_AtlasTags");
    transfer.Align();
    int32_t atlasID = m_SpriteAtlas.GetInstanceID();
    AtlasReferenceField atlas{atlasID};
    transfer.Transfer(atlas, "m_SpriteAtlas");
    // Only reading and remapping can change the local id; for other transfers the reference stays
    // untouched.
    if (transfer.IsReading() || transfer.IsRemapPPtrTransfer())
        m_SpriteAtlas.SetInstanceID(atlasID);
    transfer.Align();
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    PhysicsShapeArray shape(m_PhysicsShape);
    transfer.Transfer(shape, "m_PhysicsShape");
    transfer.Align();
    transfer.Transfer(m_Bones, "m_Bones");
    transfer.Align();

    // The flags are compared for equality, so this applies to a plain object copy and not to one
    // combined with further flags. The copy then has its UVs and its upload redone rather than
    // relying on the source's state.
    if (transfer.IsReading() && transfer.GetFlags() == kTransferObjectCopy)
        m_RD.SetBothDirty();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(Sprite)

Sprite* Sprite::Create(AwakeFromLoadMode mode, MemLabelId label)
{
    Sprite* sprite = static_cast<Sprite*>(ProduceObjectFromType(TYPEOF(Sprite), TYPEOF(Sprite), 0, label, kCreateObjectDefault));
    if (sprite == nullptr)
        return nullptr;
    // Gives the fields their starting values before the awake step, which reads the atlas
    // reference and the tags.
    sprite->Reset();
    sprite->AwakeAfterLoad(mode);
    return sprite;
}

// Fills the sprite in dependency order: offset and scale, then mesh, then texture rectangle, then
// physics shape. The texture may be null, which leads to a plain quad. A pixelsPerUnit of zero or
// less keeps the previous scale.
void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit, uint32_t extrude, SpriteMeshType meshType,
                        const Vector4f& border, bool isPolygon, float detail, const SpriteOutlineList* customOutlines,
                        const SpriteOutlineList* customPhysicsOutlines, bool generateFallbackPhysicsShape)
{
    const bool hasCustomOutlines = customOutlines != nullptr && !customOutlines->empty();
    // Small rectangles are not worth a tight mesh unless outlines are supplied: 31 x 64 pixels
    // without custom outlines becomes a quad, 32 x 32 qualifies.
    const bool tightWanted = meshType == kSpriteMeshTypeTight && (hasCustomOutlines || (rect.width >= 32 && rect.height >= 32));
    // Tracing an outline needs the pixels on the CPU side, so a texture without image data counts
    // as not readable.
    const bool readable = texture != nullptr && texture->GetImageData() != nullptr;

    m_Rect = rect;
    m_Pivot = pivot;
    // The pivot's distance in pixels from the rectangle's centre. A width of 100 with pivot.x 0
    // gives -50, with 0.5 gives 0 and with 1 gives 50.
    m_Offset = Vector2f(rect.width * (pivot.x - 0.5f), rect.height * (pivot.y - 0.5f));
    if (pixelsPerUnit > 0)
        m_PixelsToUnits = pixelsPerUnit;
    m_Extrude = extrude;
    m_Border = border;
    m_IsPolygon = isPolygon;
    m_RD.texture = texture;

    Rectf textureRect = rect;
    // A polygon sprite takes this path whatever its size and whether or not the texture is
    // readable; other sprites need both a readable texture and a wish for a tight mesh.
    if (texture != nullptr && (isPolygon || (readable && tightWanted)))
    {
        Rectf bounds;
        m_RD.BuildTightMesh(*texture, rect, m_Offset, extrude, isPolygon, m_PixelsToUnits, detail, hasCustomOutlines ? customOutlines : nullptr,
                            &bounds);
        // The bounds are relative to the sprite's rectangle and are moved into texture coordinates
        // here. With rect.x 200 and bounds.x 5 the texture rectangle starts at 205.
        textureRect = Rectf(bounds.x + rect.x, bounds.y + rect.y, bounds.width, bounds.height);
        m_RD.settingsRaw |= kSpriteMeshTypeTightBit;
    }
    else
    {
        m_RD.BuildQuad(rect, m_Offset, m_PixelsToUnits);
        // The flag follows the requested mesh type even though a quad was built, and it is cleared
        // explicitly because settingsRaw may still hold it from an earlier call.
        if ((uint32_t(meshType) & 1u) != 0)
            m_RD.settingsRaw |= kSpriteMeshTypeTightBit;
        else
            m_RD.settingsRaw &= ~uint32_t(kSpriteMeshTypeTightBit);
    }
    m_RD.textureRect = textureRect;
    // How far the used area starts inside the full rectangle, 5 in the example of 205 against 200.
    // GetInnerUV and GetPadding depend on this difference.
    m_RD.textureRectOffset = Vector2f(textureRect.x - rect.x, textureRect.y - rect.y);

    if (customPhysicsOutlines != nullptr && !customPhysicsOutlines->empty() && pixelsPerUnit > 0)
    {
        m_PhysicsShape = *customPhysicsOutlines;
        // Subtracting the offset makes the points relative to the pivot, and the division turns
        // pixels into units. With offset -50 and 100 pixels per unit, x = -50 becomes 0 and x = 50
        // becomes 1.
        for (dynamic_array<Vector2f>& outline : m_PhysicsShape)
            for (Vector2f& p : outline)
                p = Vector2f((p.x - m_Offset.x) / pixelsPerUnit, (p.y - m_Offset.y) / pixelsPerUnit);
        // Supplied outlines win: returning here keeps the fallback below from replacing them.
        return;
    }
    if (generateFallbackPhysicsShape)
    {
        // Cleared before the test, so a sprite that is neither readable nor a polygon ends with an
        // empty shape. When no fallback is asked for, the shape is left as it was.
        m_PhysicsShape.clear();
        if (readable || isPolygon)
            GeneratePhysicsShape(200, true, m_PhysicsShape, 0, 0.25f);
    }
}

namespace
{
    // An edge without direction: low and high are the sorted vertex indices, so two triangles that
    // run along the same edge in opposite directions meet in one entry.
    struct EdgeKey
    {
        uint32_t low, high;
        bool operator==(const EdgeKey& o) const { return low == o.low && high == o.high; }
    };
    struct EdgeKeyHash
    {
        size_t operator()(const EdgeKey& k) const { return (size_t(k.low) << 32) ^ size_t(k.high); }
    };
    // Keeps the direction in which the first triangle ran along the edge, which the sorted key has
    // lost and the chaining needs.
    struct EdgeUse
    {
        uint32_t from, to;
        int count;
    };

    // The edges of a triangle list used by exactly one triangle, chained: each edge is followed by
    // the first later one that starts where it ends.
    std::vector<std::pair<uint32_t, uint32_t>> ChainedBoundaryEdges(const uint16_t* indices, size_t indexCount)
    {
        std::unordered_map<EdgeKey, EdgeUse, EdgeKeyHash> uses;
        // The bound t + 3 leaves out an incomplete triangle at the end of the list.
        for (size_t t = 0; t + 3 <= indexCount; t += 3)
        {
            const uint32_t corner[3] = {indices[t], indices[t + 1], indices[t + 2]};
            for (int e = 0; e < 3; ++e)
            {
                // For triangles 0,1,2 and 0,2,3 the edge between 0 and 2 is counted twice, once as
                // 2 to 0 and once as 0 to 2. The edges left with a count of one are 0-1, 1-2, 2-3
                // and 3-0, the outline of the quad.
                const uint32_t a = corner[e], b = corner[(e + 1) % 3];
                const EdgeKey key{a < b ? a : b, a < b ? b : a};
                auto found = uses.find(key);
                if (found == uses.end())
                    uses.emplace(key, EdgeUse{a, b, 1});
                else
                    ++found->second.count;
            }
        }
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        // The map has no defined order, so which edge comes first, and thus where the outline
        // starts, is not fixed.
        for (const auto& entry : uses)
            if (entry.second.count == 1)
                edges.emplace_back(entry.second.from, entry.second.to);
        // Puts a follower of edge i - 1 at place i by swapping. When none is left, the edge
        // already there stays and starts a new run. The search is quadratic in the number of
        // boundary edges.
        for (size_t i = 1; i < edges.size(); ++i)
        {
            for (size_t j = i; j < edges.size(); ++j)
            {
                if (edges[j].first == edges[i - 1].second)
                {
                    std::swap(edges[i], edges[j]);
                    break;
                }
            }
        }
        return edges;
    }
}

// Replaces the contents of outlines, which may be the sprite's own m_PhysicsShape as in
// Initialize. Polygon sprites take the border of their mesh and need no texture; others trace the
// texture's alpha.
void Sprite::GeneratePhysicsShape(uint8_t alphaTolerance, bool holeDetection, SpritePhysicsShape& outlines, int extrude, float detail)
{
    if (m_IsPolygon)
    {
        SharedMeshData* mesh = m_RD.GetMeshData();
        const VertexData& vertices = mesh->m_VertexData;
        // The index buffer is held as bytes with two per index, so 12 bytes are 6 indices or two
        // triangles.
        const size_t indexCount = mesh->m_IndexBuffer.size() / 2;
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        indices.resize_uninitialized(indexCount);
        if (indexCount != 0)
            std::memcpy(indices.data(), mesh->m_IndexBuffer.data(), indexCount * 2);
        const std::vector<std::pair<uint32_t, uint32_t>> edges = ChainedBoundaryEdges(indices.data(), indexCount);
        dynamic_array<Vector2f> outline;
        for (const auto& edge : edges)
        {
            // An index beyond the vertices, or a mesh without positions, yields null, and that
            // corner is left out.
            const uint8_t* position = edge.first < vertices.GetVertexCount() ? vertices.GetChannelPointer(kShaderChannelVertex, edge.first) : nullptr;
            if (position == nullptr)
                continue;
            // Only x and y are wanted. Copying the bytes avoids assuming that the vertex data is
            // aligned for floats.
            float xy[2];
            std::memcpy(xy, position, sizeof(xy));
            outline.push_back(Vector2f(xy[0], xy[1]));
        }
        // Gives back the mesh obtained above. It has to follow the loop, because vertices refers
        // into the mesh.
        mesh->Release();
        outlines.clear();
        // The mesh positions go in as they are, without the division by m_PixelsToUnits that the
        // traced outlines get below.
        outlines.push_back(outline);
        return;
    }

    Texture2D* texture = m_RD.texture.Resolve();
    outlines.clear();
    if (texture == nullptr)
        return;
    // A negative extrude means the sprite's own setting, while 0, as Initialize passes, really
    // means none.
    const unsigned extrudeTexels = extrude < 0 ? m_Extrude : unsigned(extrude);
    GenerateSpriteOutline(*texture, m_Rect, m_Offset, alphaTolerance, holeDetection, extrudeTexels, kSpriteOutlineSlidingRemoval, true, m_PixelsToUnits,
                          detail, &outlines, nullptr, nullptr, nullptr);
    // The traced points are scaled in place from pixels to units, so that 50 pixels at 100 pixels
    // per unit become 0.5.
    for (dynamic_array<Vector2f>& outline : outlines)
        for (Vector2f& p : outline)
            p = Vector2f(p.x / m_PixelsToUnits, p.y / m_PixelsToUnits);
}

// Only looks and prepares nothing: the mesh must have vertices, and neither the UVs nor the upload
// may be outstanding.
bool Sprite::IsRenderDataReady() const
{
    return m_RD.GetSharedMeshData().m_VertexData.GetVertexCount() != 0 && !m_RD.IsUVDirty() && !m_RD.IsUploadDirty();
}

// Returns false when there is nothing to draw with: no texture, and no flag in settingsRaw that
// allows drawing without one. Nothing is updated in that case.
bool Sprite::PrepareRenderData(bool upload)
{
    if (m_RD.texture.Resolve() == nullptr && (m_RD.settingsRaw & kSpriteDrawWithoutTextureBit) == 0)
        return false;
    // The UVs come before the upload so that the uploaded vertices carry the current ones. With
    // upload false, only this step runs.
    m_RD.UpdateUVs(false, m_Pivot, m_Rect);
    if (upload)
        m_RD.UploadIfDirty();
    return true;
}

namespace
{
    // The atlas class lives with its manager; here an atlas is an engine object named "SpriteAtlas"
    // (derived from Object alone, so both pointers share the address).
    int32_t AtlasInstanceID(const SpriteAtlas* atlas)
    {
        // A static_cast is impossible because SpriteAtlas is only declared here; the
        // reinterpretation holds only as long as Object sits at the start of the atlas.
        return atlas != nullptr ? reinterpret_cast<const Object*>(atlas)->GetInstanceID() : 0;
    }

    const SpriteAtlas* ResolveAtlas(int32_t instanceID)
    {
        const Object* object = instanceID != 0 ? ResolveInstanceID(instanceID) : nullptr;
        // The class name has to match exactly, so an id that now belongs to another kind of object
        // counts as no atlas.
        if (object == nullptr || std::strcmp(object->GetType()->className, "SpriteAtlas") != 0)
            return nullptr;
        return reinterpret_cast<const SpriteAtlas*>(object);
    }
}

void Sprite::BindAtlas(bool allowLookup)
{
    // The search runs only for a tagged sprite with no stored atlas. A stored id is kept even when
    // it cannot be resolved at the moment, and is then not searched for again.
    if (allowLookup && m_SpriteAtlas.GetInstanceID() == 0 && !m_AtlasTags.empty())
    {
        if (const int32_t found = AtlasInstanceID(FindAtlasForSprite(GetInstanceID())))
            m_SpriteAtlas.SetInstanceID(found);
    }
    const SpriteAtlas* atlas = ResolveAtlas(m_SpriteAtlas.GetInstanceID());
    if (atlas == nullptr)
        return;
    // An atlas without an entry for this sprite leaves the render data as it was.
    if (const SpriteAtlasEntry* entry = GetSpriteAtlasEntry(*atlas, *this))
        m_RD.TakeAtlasEntry(*entry);
}

// Passing null clears the reference, after which BindAtlas may still find another atlas through
// the tags. The users are told last, so that they see the new render data.
void Sprite::RebindAtlas(SpriteAtlas* atlas)
{
    m_SpriteAtlas.SetInstanceID(AtlasInstanceID(atlas));
    BindAtlas(true);
    for (ListNode<SpriteUser>* node = m_Users.first(); node != nullptr;)
    {
        // Fetched before the call, since a user may take its own node off the list in
        // SpriteChanged.
        ListNode<SpriteUser>* next = node->GetNext();
        node->GetOwner()->SpriteChanged();
        // The walk ends at a null node or at one that has no owner.
        node = next != nullptr && next->GetOwner() != nullptr ? next : nullptr;
    }
}

void Sprite::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeAfterLoad(mode);
    // Bit 4 of the mode switches off the search for an atlas; an atlas that is already stored is
    // bound either way.
    BindAtlas((int(mode) & 4) == 0);
    // Zero stands for no index, so waking the same sprite again keeps the one it has.
    if (m_SpriteIndex == 0 && s_SpriteIDGenerator != nullptr)
        m_SpriteIndex = s_SpriteIDGenerator->AllocateIndex();
}

void Sprite::CleanupBeforeDelete()
{
    // Each user is told once; a user may leave the list while it is told.
    while (ListNode<SpriteUser>* node = m_Users.first())
    {
        // Unlinking first is what lets the loop end, because first() then yields the next user
        // whatever ForgetSprite does.
        node->RemoveFromList();
        node->GetOwner()->ForgetSprite();
    }
    m_RD.Destroy();
    if (m_SpriteIndex != 0 && s_SpriteIDGenerator != nullptr)
        s_SpriteIDGenerator->FreeIndex(m_SpriteIndex);
    // Back to no index, so a second cleanup would not free the same one twice.
    m_SpriteIndex = 0;
    NamedObject::CleanupBeforeDelete();
}

// The box in units around the pivot, moved by e. A width of 100 at 100 pixels per unit with offset
// -50 spans 0 to 1 in x; at a centred pivot it spans -0.5 to 0.5.
AABB Sprite::GetBounds(const Vector2f& e, bool flipX, bool flipY) const
{
    const float k = m_PixelsToUnits;
    const float w = m_Rect.width / k, h = m_Rect.height / k;
    const float ox = m_Offset.x / k, oy = m_Offset.y / k;
    float x0 = -w / 2 - ox + e.x, x1 = w / 2 - ox + e.x;
    float y0 = -h / 2 - oy + e.y, y1 = h / 2 - oy + e.y;
    if (flipX)
    {
        // Mirroring negates both ends and swaps them to keep the lower one first, so 0 to 1
        // becomes -1 to 0. As e was added before, it is mirrored as well.
        const float a = x0;
        x0 = -x1;
        x1 = -a;
    }
    if (flipY)
    {
        const float a = y0;
        y0 = -y1;
        y1 = -a;
    }
    MinMaxAABB box;
    box.Encapsulate(Vector3f(x0, y0, -0.1f));
    box.Encapsulate(Vector3f(x1, y1, 0.1f));
    // The result is a centre and half sizes. The depth of 0.1 to either side keeps the flat
    // sprite's box from having no thickness.
    return AABB(Vector3f((box.m_Min.x + box.m_Max.x) / 2, (box.m_Min.y + box.m_Max.y) / 2, 0),
                Vector3f((box.m_Max.x - box.m_Min.x) / 2, (box.m_Max.y - box.m_Min.y) / 2, 0.1f));
}

Vector2f Sprite::GetMinSize() const
{
    // The opposite borders added together, in pixels and not in units: x 10 and z 20 give a
    // minimum width of 30.
    return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w);
}

Vector2f Sprite::GetSize() const
{
    // The full rectangle in units, including parts the tight mesh leaves out: 100 pixels at 50 per
    // unit are 2.
    return Vector2f(m_Rect.width / m_PixelsToUnits, m_Rect.height / m_PixelsToUnits);
}

namespace
{
    // The render data's texel size times its downscale; false without a texture.
    bool ScaledTexelSize(const SpriteRenderData& rd, float& sx, float& sy)
    {
        Texture2D* texture = rd.texture.Resolve();
        if (texture == nullptr)
            return false;
        texture->GetTexelSize(sx, sy);
        // The downscale is folded into the texel size, so callers can multiply plain rectangle
        // pixels by it and still hit the smaller stored picture.
        sx *= rd.downscaleMultiplier;
        sy *= rd.downscaleMultiplier;
        return true;
    }
}

Vector4f Sprite::GetOuterUV() const
{
    float sx = 0, sy = 0;
    if (!ScaledTexelSize(m_RD, sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& t = m_RD.textureRect;
    // Gives the two corners, not a corner and a size. With a scaled texel size of 1/512, x 128 and
    // width 256 give u from 0.25 to 0.75. Without a texture, the whole range is returned.
    return Vector4f(t.x * sx, t.y * sy, (t.x + t.width) * sx, (t.y + t.height) * sy);
}

Vector4f Sprite::GetInnerUV() const
{
    float sx = 0, sy = 0;
    if (!ScaledTexelSize(m_RD, sx, sy))
        return Vector4f(0, 0, 1, 1);
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Rectf& r = m_Rect;
    const Vector4f& b = m_Border;
    // Borders are measured from the full rectangle, but t may be trimmed, so the trimmed part is
    // taken off each border. With t.x 205, o.x 5 and a left border of 10, x0 is 210, which is 10
    // in from the untrimmed edge at 200.
    const float x0 = t.x + b.x - o.x;
    const float y0 = t.y + b.y - o.y;
    // The same on the far side: with r.width 100, t.width 90 and b.z 20, 5 pixels were trimmed on
    // the right, so x1 is 295 - (20 - 5) = 280.
    const float x1 = t.x + t.width - (b.z - (r.width - (o.x + t.width)));
    const float y1 = t.y + t.height - (b.w - (r.height - (o.y + t.height)));
    return Vector4f(x0 * sx, y0 * sy, x1 * sx, y1 * sy);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // What was trimmed at the left, bottom, right and top, in pixels. A width of 100 with o.x 5
    // and t.width 90 leaves 5 on the right; an untrimmed sprite has zeros.
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + t.width), m_Rect.height - (o.y + t.height));
}

// Reaches the existing sprites in one go; the work itself waits until each one is next prepared
// for drawing.
void MarkAllSpritesRenderDataDirty()
{
    std::vector<Object*> sprites;
    Object::CollectObjectsOfType(TYPEOF(Sprite), sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->GetRenderData().SetBothDirty();
}

void ProvideSpriteClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::Sprite, ConcreteClassImplementation<Sprite>());
}

// ---- Drawing services ----------------------------------------------------------------------------

const DeviceStencilState* CreateMaskInteractionStencilState(GfxDevice& device, int maskInteraction)
{
    GfxStencilState state;
    switch (maskInteraction)
    {
    case kSpriteMaskNone:
        state.stencilEnable = 0;
        state.readMask = 0xFF;
        state.writeMask = 0xFF;
        state.front.compare = state.back.compare = 8;
        break;
    case kSpriteMaskVisibleInside:
    case kSpriteMaskVisibleOutside:
        state.stencilEnable = 1;
        state.readMask = 0xFF;
        // Masked sprites test the stencil but write nothing to it, so one sprite cannot disturb
        // the mask for the next. Inside and outside differ only in the comparison.
        state.writeMask = 0;
        state.front.compare = state.back.compare = maskInteraction == kSpriteMaskVisibleInside ? 4 : 5;
        break;
    // An unknown interaction creates no state, so callers have to expect null here.
    default:
        return nullptr;
    }
    // Front and back faces get the same settings, so a mirrored sprite, whose winding is reversed,
    // is masked in the same way.
    state.front.pass = state.front.fail = state.front.depthFail = 0;
    state.back.pass = state.back.fail = state.back.depthFail = 0;
    return device.CreateStencilState(state);
}

void SetMaskInteractionStencil(GfxDevice& device, const DeviceStencilState* state)
{
    device.SetStencilState(state, 1);
}

namespace
{
    float GammaToLinearSpriteChannel(float c)
    {
        // The sRGB curve is linear near black and a power curve above. Values over 1 go on with a
        // plain power of 2.2 and are cut to 1 later in ToByte.
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    }

    // A channel clamped to 0..1 (a NaN a script set as 0), rounded to a byte.
    uint8_t ToByte(float c)
    {
        c = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;
        // Adding a half rounds to the nearest step: 0.5 gives 128. After the clamp the largest sum
        // is 255.5, which still fits in a byte.
        return uint8_t(c * 255.0f + 0.5f);
    }
}

ColorRGBA32 ConvertSpriteColor(const ColorRGBAf& color)
{
    ColorRGBAf c = color;
    // Conversion must precede the rounding to bytes, which would otherwise cost precision in dark
    // tones. In linear space a red of 0.5 becomes about 0.214 and is stored as 55; in gamma space
    // it is stored as 128.
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        c.r = GammaToLinearSpriteChannel(c.r);
        c.g = GammaToLinearSpriteChannel(c.g);
        c.b = GammaToLinearSpriteChannel(c.b);
    }
    ColorRGBA32 result;
    result.r = ToByte(c.r);
    result.g = ToByte(c.g);
    result.b = ToByte(c.b);
    // Alpha is coverage, not light, so it is never sent through the curve.
    result.a = ToByte(c.a);
    return result;
}
