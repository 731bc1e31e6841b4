#pragma once
// What the materials layer's drawing needs from the layers above it: a mesh's draw buffers and the
// rendering camera's targets. Every member may be null; its comment names the default. A provider copies the current record, sets its members and installs it.
#include <cstdint>

#include "Runtime/GfxDevice/GfxBuffer.h"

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
