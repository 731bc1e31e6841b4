#pragma once
// UI vertex streams: managed code builds UI meshes as lists of UIVertex, the mesh API takes separate
// streams. The three operations behind VeltoEngine.CanvasRenderer's stream calls convert between the
// two in one pass each, writing straight into managed List`1 objects: a list written with n elements
// gets a new item array of exactly n elements when its array is shorter (a longer one is reused),
// size n and its version advanced by one. Main thread only.
#include <cstddef>

#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace UI
{
    // n default UI vertices (position 0, normal (0, 0, -1), tangent (1, 0, 0, -1), opaque white,
    // texture coordinates 0) in an array of the label.
    dynamic_array<UIVertex> MakeUIVertexArray(size_t count, MemLabelId label);

    // Each output list gets one element a vertex of the vertex list (positions, normals, colours,
    // uv0 to uv3, tangents). A missing list raises System.ArgumentException before anything changes.
    void SplitUIVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                              ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                              ScriptingObjectPtr tangents);
    // The index list gets 0, 1, ..., n - 1 for the n vertices.
    void SplitIndicesStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr indices);
    // The vertex list gets one vertex an index, each field from its stream at that index. A missing
    // list, or an index outside any of the eight streams, raises System.ArgumentException before
    // anything is written.
    void CreateUIVertexStream(ScriptingObjectPtr vertices, ScriptingObjectPtr positions, ScriptingObjectPtr colors, ScriptingObjectPtr uv0S,
                              ScriptingObjectPtr uv1S, ScriptingObjectPtr uv2S, ScriptingObjectPtr uv3S, ScriptingObjectPtr normals,
                              ScriptingObjectPtr tangents, ScriptingObjectPtr indices);
}
