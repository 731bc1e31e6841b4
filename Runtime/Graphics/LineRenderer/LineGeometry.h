#pragma once
// What line and trail renderers share beyond the strip builder: the record of a frame's strip in the
// shared dynamic-buffer chunk, its render node (per-node data, draw callbacks, batch key), the
// render-node preparation of both renderer types, the strip matrices of the two alignments and the
// animation binding of the width multiplier.
#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/AnimationModuleInterface.h"

class LineParameters;
class Renderer;
class RenderNodeQueue;
struct RenderNode;
struct RenderNodeAddContext;
struct RenderNodePrepareContext;

enum
{
    kRendererTypeTrail = 6,
    kRendererTypeLine = 7,
};

// Batch keys of the nodes: lines 14, trails 12, each plus one with lighting data.
enum
{
    kLineNodeBatchKey = 14,
    kTrailNodeBatchKey = 12,
};

// Custom animation binding kinds of the two classes.
enum
{
    kLineRendererBindingKind = 29,
    kTrailRendererBindingKind = 30,
};

// Where a renderer's strip of this frame lies: the chunk, the byte offset of its first vertex (a
// multiple of the vertex stride), whether the vertices carry lighting data, and the vertex count
// (0: nothing to draw).
struct LineGeometryRecord
{
    DynamicVBOChunkHandle chunk;
    uint32_t vertexOffset = 0;
    uint8_t lightingData = 0;
    uint64_t vertexCount = 0;
};

// The strip's matrices: points enter through lineSpace, vertices leave through outputMatrix.
struct LineStripMatrices
{
    Matrix4x4f lineSpace;
    Matrix4x4f outputMatrix;
};
// Facing the view: the camera's world-to-camera matrix and its inverse.
LineStripMatrices FaceViewStripMatrices(const Matrix4x4f& worldToCamera);
// In the transform's plane: the output matrix takes the world matrix's three axes and, as its
// origin, the third axis times (1 + reach); line space is its inverse, computed with the axes brought
// to unit average length (a zero matrix for a degenerate transform).
LineStripMatrices TransformPlaneStripMatrices(const Matrix4x4f& worldMatrix, float reach);

// The renderer's node (main thread): the common renderer fill, then the strip's part. -1 when the
// record has no vertices or the node gets no page.
int FillLineRenderNode(Renderer& renderer, RenderNodeQueue& queue, const RenderNodeAddContext& context, const LineGeometryRecord& geometry, uint32_t batchKey);

// The preparation callbacks of a renderer type whose renderers keep a LineGeometryRecord: the
// renderers of the type at the context's position become nodes (one without vertices adds none).
typedef const LineGeometryRecord& (*LineGeometryOfRenderer)(const Renderer& renderer);
void PrepareLineRenderNodes(RenderNodePrepareContext& context, int rendererType, bool onMainThread, LineGeometryOfRenderer geometryOf, uint32_t batchKey);

// The draw callbacks of line and trail nodes: the strip jobs are finished and their chunk released
// first, then the node's range (or the batch's ranges) is drawn as a triangle strip with the
// identity world matrix. The extra argument points at the pass's channel mask.
void LineNodeDraw(const RenderNode* nodes, int nodeIndex, int subsetIndex, void* extra);

// "m_Parameters.widthMultiplier" of a class whose objects hand out their parameters: reading gives
// the multiplier, writing stores the value unclamped into the renderer's private block.
class LineWidthAnimationBinding final : public IAnimationBinding
{
public:
    typedef LineParameters& (*WritableParameters)(Object& bound);
    typedef const LineParameters& (*Parameters)(Object& bound);
    LineWidthAnimationBinding(Parameters read, WritableParameters write) : m_Read(read), m_Write(write) {}
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    [[nodiscard]] bool GenerateBinding(const char* attribute, bool isObjectReferenceCurve, GenericPropertyBindingRecord& out) const override;
    // A float, index 0.
    const TypeRecord* BindValue(Object& target, const GenericPropertyBindingRecord& record, uint32_t& outIndex) const override;

private:
    Parameters m_Read;
    WritableParameters m_Write;
};

// The box of the points (min, max) grown by half the width on every axis.
AABB LinePointsBounds(const Vector3f& minimum, const Vector3f& maximum, float widthMultiplier);
