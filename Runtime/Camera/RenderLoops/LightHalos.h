#pragma once
// Light halos: the soft discs drawn around lights whose halo is on. One process-wide list holds an
// entry per such light (lights add, refresh and remove theirs through the lighting services); each
// camera draws the visible entries after its opaque objects with the graphics settings' built-in
// LightHalo shader. The discs are built by geometry jobs of up to 64 halos each, straight into the
// device's dynamic vertex buffer, and drawn as one triangle strip.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Material;
class Transform;
struct CullResults;
struct GeometryJobData;
struct LightingServices;
struct RenderLoopContext;
struct RenderLoopServices;
struct SettingsServices;
struct ShaderPassContext;
struct VertexChannelsInfo;

struct Halo
{
    Transform* transform = nullptr;  // the light's, not owned
    Vector3f worldPosition = Vector3f(0, 0, 0);  // refreshed from the transform at each draw
    Vector3f viewPosition = Vector3f(0, 0, 0);   // the world position in camera space, at each draw
    ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
    float size = 1.0f;  // the radius in world units
    int32_t handle = 0;  // unique while the entry lives
    uint32_t layerMask = 1;  // the light's layer as one bit
};

// Halos per geometry job, and vertices per halo (a strip joined to its neighbours by doubled ends).
enum { kHalosPerJob = 64, kHaloVertexCount = 21, kHaloVertexStride = 24 };

// What one geometry job builds: copies of its halos, the camera's position and whether the camera
// renders in stereo (the discs are then built in world space, facing the camera).
struct HaloJobData
{
    Halo halos[kHalosPerJob];
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    int count = 0;
    bool stereo = false;
    bool linearColorSpace = false;
};

// One vertex of a halo: position, colour, first texture coordinate.
struct HaloVertex
{
    float position[3];
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(HaloVertex) == kHaloVertexStride, "a halo vertex is 24 bytes");
// The vertex layout of halo vertices; the lens flares' vertices have the same one.
VertexChannelsInfo GetHaloVertexLayout();

// The material of a built-in shader slot of the graphics settings (the halo's, the lens flares'),
// kept in cachedInstanceID (0: not made yet). Null when the kept one went away (an unload destroys
// unsaved objects); it is made anew the next time.
Material* GetHaloBuiltinMaterial(int builtinShaderType, int32_t& cachedInstanceID);

// The jobs of one draw in one block: the geometry records, then the job data.
struct HaloJobTable
{
    GeometryJobData* records = nullptr;
    HaloJobData* jobs = nullptr;
    int jobCount = 0;
    uint32_t vertexCount = 0;
};

class HaloList
{
public:
    HaloList();

    // A new entry (no transform, colour (0, 0, 0, 255), size 1, layer mask 1) with handle 1 in an
    // empty list, else the last entry's handle + 1.
    int32_t AddHalo();
    // Removes the entry with the handle, keeping the others' order; an unknown handle changes nothing.
    void DeleteHalo(int32_t handle);
    // The entry with the handle, or null.
    Halo* FindHalo(int32_t handle);
    const dynamic_array<Halo>& GetHalos() const { return m_Halos; }

    // There are halos and the culling results (when given) carry no replacement shader.
    bool ShouldRender(const CullResults* results) const;
    // Draws the halos visible to the render manager's current camera with the view matrix.
    void Render(const CullResults* results, ShaderPassContext& context, const Matrix4x4f& view);

    // Refreshes every entry's positions and copies those in front of the camera (at least their size
    // away) whose layer the culling mask draws into jobs of up to 64. The table is empty (nothing
    // allocated) when no halo is visible; otherwise FreeHaloJobTable or the geometry jobs release it.
    HaloJobTable PrepareJobs(const Matrix4x4f& view, const Vector3f& cameraPosition, uint32_t cullingMask, bool stereo, bool linearColorSpace);

private:
    dynamic_array<Halo> m_Halos;
};

void FreeHaloJobTable(HaloJobTable& table);
// Writes the job's 21 vertices per halo to output.
void FillHaloJob(const HaloJobData& job, HaloVertex* output);
// The halo's colour as drawn at view depth z: faded linearly from two sizes in front down to one
// size, then in the linear colour space converted to linear.
ColorRGBA32 HaloDrawColor(const Halo& halo, float viewZ, bool linearColorSpace);

// The process-wide list, or null outside its life (the graphics settings' class initialisation to
// its clean-up).
HaloList* GetHaloList();
void CreateHaloList();
// Destroys the list and forgets its material.
void DestroyHaloList();

// The render loop driver's halo draw: the list's halos for the context's camera, once per eye in
// single-pass stereo.
void RenderLoopHalos(RenderLoopContext& context);

// The layer's fills: the lights' halo members, the list's life and the driver's draw.
void FillHaloLightingServices(LightingServices& lighting);
void FillHaloSettingsServices(SettingsServices& settings);
void FillHaloRenderLoopServices(RenderLoopServices& loops);
