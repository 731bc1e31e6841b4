#pragma once
// What the materials layer's drawing needs from the layers above it: a mesh's draw buffers, the mesh
// render nodes' data and the render node world matrix. Every member may be null; its comment names
// the default. A provider copies the current record, sets its members and installs it.
#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/Math/Matrix4x4.h"

class Mesh;
class VertexDeclaration;
struct MeshDrawBuffers;

// What one draw of a mesh binds: its index buffer, up to four vertex streams and their declaration.
struct MeshDrawSetup
{
    GfxBuffer* indexBuffer = nullptr;
    VertexStreamSource streams[4];
    int streamCount = 0;
    VertexDeclaration* declaration = nullptr;
};

struct MaterialsServices
{
    // The mesh's draw buffers for the channels and the additional streams (null: none), uploading
    // changed data first. Null or false: the mesh is not drawn.
    // Filled by VeltoMeshRenderers.
    bool (*getMeshDrawBuffers)(Mesh& mesh, uint32_t channels, const MeshDrawBuffers* extraStreams, MeshDrawSetup& out) = nullptr;
    // A mesh render node's draw buffers and range for one material index. Null or false: not drawn.
    // Filled by VeltoMeshRenderers.
    bool (*getMeshNodeDrawBuffers)(void* nodeData, uint32_t channels, int materialIndex, MeshDrawSetup& out, DrawBuffersRange& range) = nullptr;
    // Releases a mesh render node's data. Null: nothing.
    // Filled by VeltoMeshRenderers.
    void (*releaseMeshNodeData)(void* nodeData) = nullptr;
    // Hands a render node's world matrix and transform type to the device. Null: the device's own
    // SetWorldMatrixAndType.
    // Waits for the lights and render settings module.
    void (*setRenderNodeWorldMatrix)(const Matrix4x4f& matrix, int transformType) = nullptr;
    // The colour format of the rendering camera's target for the high-dynamic-range flag. Null: the
    // device's default HDR or default render-texture format.
    // Filled by VeltoMaterials.
    int (*getCameraTargetColorFormat)(bool hdr) = nullptr;
    // Whether the camera being rendered is the last of its camera stack. Null: false.
    // Filled by VeltoMaterials.
    bool (*isLastCameraOfStack)() = nullptr;
    // The render textures (instance ids, 0 for the back buffer) of the rendering camera's stack
    // state: the source of its image effects, their destination, the stack's final target and the
    // current target. Null or false: every one is the back buffer.
    // Filled by VeltoMaterials.
    bool (*getCameraStackTargets)(int32_t& source, int32_t& destination, int32_t& finalTarget, int32_t& current) = nullptr;
};

const MaterialsServices& GetMaterialsServices();
void InstallMaterialsServices(const MaterialsServices& services);
void ResetMaterialsServices();
