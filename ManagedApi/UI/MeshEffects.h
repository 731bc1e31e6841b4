#pragma once
// Components that rewrite the mesh of the graphic on their object after the graphic built it, in
// "VeltoEngine.UI.dll":
// - BaseMeshEffect: the graphic's IMeshModifier. It finds (and caches) the graphic of its object and
//   marks the graphic's vertices dirty when the effect is enabled, disabled or animated, so the next
//   rebuild comes out with or without it. Its mesh form builds a vertex helper from the mesh, runs
//   the vertex-helper form, writes the result back and disposes of the helper, also when the
//   effect throws.
// - Shadow: one offset, recoloured copy of the triangles drawn behind them. The distance is limited
//   to -600 .. 600 per axis; with useGraphicAlpha the copy's alpha is the effect alpha scaled by
//   the vertex's.
// - Outline: four shadow copies offset diagonally, then the graphic (five times the triangles).
// - PositionAsUV1: each vertex's x and y position into its second texture coordinate. It runs
//   whenever the graphic calls it, enabled or not.
// The triangles are worked on in one pooled UIVertex list whose capacity is raised once per call,
// so steady rebuilds allocate nothing.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "ManagedApi/TextRenderingModule/TextRenderingModule.h"
#include "ManagedApi/UI/UIBehaviour.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace VeltoEngine
{
    class Mesh;
}

namespace VeltoEngine::UI
{
    class Graphic;
    class VertexHelper;

    class BaseMeshEffect : public UIBehaviour
    {
    public:
        Graphic* m_Graphic;
    };
    class Shadow : public BaseMeshEffect
    {
    public:
        Color m_EffectColor;
        Vector2 m_EffectDistance;
        bool m_UseGraphicAlpha;
    };
    class Outline : public Shadow
    {
    };
    class PositionAsUV1 : public BaseMeshEffect
    {
    };

    // The largest offset of a shadow along either axis.
    inline constexpr float kMaxEffectDistance = 600.0f;

    // The graphic of the effect's object (cached; looked up again while the cache is null or
    // destroyed), null when the object has none.
    Graphic* BaseMeshEffect_get_graphic(BaseMeshEffect* self);
    // The mesh form: the mesh through a vertex helper and the vertex-helper form (dispatched).
    void BaseMeshEffect_ModifyMesh(BaseMeshEffect* self, Mesh* mesh);
    // The vertex-helper form, dispatched to the effect's class.
    void BaseMeshEffect_ModifyMesh(BaseMeshEffect* self, VertexHelper* vh);
    // The hooks (each marks the graphic's vertices dirty when there is a graphic).
    void BaseMeshEffect_OnEnable(BaseMeshEffect* self);
    void BaseMeshEffect_OnDisable(BaseMeshEffect* self);
    void BaseMeshEffect_OnDidApplyAnimationProperties(BaseMeshEffect* self);

    Color Shadow_get_effectColor(Shadow* self);
    void Shadow_set_effectColor(Shadow* self, Color value);  // marks the graphic even for the same colour
    Vector2 Shadow_get_effectDistance(Shadow* self);
    void Shadow_set_effectDistance(Shadow* self, Vector2 value);  // clamped; an equal value marks nothing
    bool Shadow_get_useGraphicAlpha(Shadow* self);
    void Shadow_set_useGraphicAlpha(Shadow* self, bool value);
    // Appends verts[start, end) unchanged and turns the originals into the offset, recoloured copies
    // (verts: a List<UIVertex>).
    void Shadow_ApplyShadowZeroAlloc(Shadow* self, managed::Object* verts, Color32 color, int32_t start, int32_t end, float x, float y);
    void Shadow_ModifyMesh(Shadow* self, VertexHelper* vh);
    void Outline_ModifyMesh(Outline* self, VertexHelper* vh);
    void PositionAsUV1_ModifyMesh(PositionAsUV1* self, VertexHelper* vh);

    managed::Class* BaseMeshEffectClass();
}

void DeclareUIMeshEffects(managed::Image* image);
