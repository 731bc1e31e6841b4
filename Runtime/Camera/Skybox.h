#pragma once
// The sky behind everything a camera draws: the Skybox component (class 45), which gives a camera
// a sky material of its own, and DrawSkybox, which draws any sky material for a camera. A shader of
// exactly six passes and no lit pass draws one pass on each face of a box; any other draws its
// unlit and forward-base passes on a sphere made from a subdivided octahedron, refined near the
// horizon. Both meshes are made on their first draw and kept until CleanupSkyboxBuffers.
#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/PPtr.h"

class Camera;
class Material;
class Shader;
struct BuiltinShaderParamValues;
struct CameraServices;
struct ShaderKeywordSet;

class Skybox : public Behaviour
{
public:
    Skybox(MemLabelId label, ObjectCreationMode mode);
    ~Skybox() override;

    const TypeRecord* GetType() const override { return TYPEOF(Skybox); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(Skybox); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // The instance id of the material (0 for none).
    void SetMaterial(Material* material);
    // The referenced material, resolved; null when none or it does not resolve.
    Material* GetMaterial() const;
    int32_t GetMaterialInstanceID() const { return m_CustomSkybox.GetInstanceID(); }

private:
    PPtr<Material> m_CustomSkybox;
};

// The sky material of the camera's own game object: its enabled Skybox's material when it resolves
// (instance id), else 0.
int32_t GetCameraSkyboxMaterial(const Camera& camera);

// One triangle of the sky sphere.
typedef std::array<Vector3f, 3> SkyboxTriangle;
// The octahedron split three times: 512 triangles on the unit sphere.
std::vector<SkyboxTriangle> BuildSkyboxSphereBase();
// One refinement step near the horizon: triangles with a vertex above |y| > threshold stay, the
// others are split at their most horizontal edge into three.
std::vector<SkyboxTriangle> RefineSkyboxSphere(const std::vector<SkyboxTriangle>& triangles, float threshold);
// The sphere as it is drawn: the base refined at 0.5, then at 0.25.
std::vector<SkyboxTriangle> BuildSkyboxSphere();

// Whether the shader draws on the six faces: exactly six passes in its active subshader and no
// subshader with a VERTEX, FORWARDBASE, FORWARDADD, PREPASSBASE or PREPASSFINAL pass.
bool IsSixSidedSkyboxShader(const Shader& shader);
// The projection the sky is drawn with: near at 1% of the camera's, an infinite far plane (e is the
// device's small depth margin).
Matrix4x4f MakeSkyboxProjection(const Camera& camera, float e);
// The device's depth margin of the sky's far plane: its capability value times 1e-6.
float GetSkyboxDepthEpsilon();

// The sun's direction ("_WorldSpaceLightPos0") and colour ("_LightColor0") of the render settings,
// no vertex lights, and spherical harmonics of zero but the w of "velto_SHC" (1), LIGHTPROBE_SH off.
void SetSkyboxSunParams(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords);

// Draws the material as the camera's sky, keeping the device's world, view and projection.
void DrawSkybox(Material* material, const Camera& camera);
void DrawSixSidedSkyboxFace(Material& material, int face);
void DrawSkyboxSphere(Material& material);
// Releases the meshes and forgets the sphere's vertex format.
void CleanupSkyboxBuffers();

// The camera services of the sky: the camera's own material and the draw.
void FillSkyboxCameraServices(CameraServices& camera);
void ProvideSkyboxClassImplementation();
