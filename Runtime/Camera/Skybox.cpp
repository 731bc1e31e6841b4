/*
 * Draws a camera's sky and holds the component that gives a camera a sky material of its own.
 * Control enters through the camera services: one callback turns the component into a material
 * instance ID, the other resolves such an ID and hands the material to DrawSkybox. DrawSkybox sets
 * its own matrices and sun constants, draws either six box faces with one pass each or a sphere
 * with each fitting pass, then puts the saved device state back. Both meshes are built on first
 * use and kept in file-level statics until CleanupSkyboxBuffers, which must run while the device
 * exists for their buffers to be deleted.
 */
#include "Runtime/Camera/Skybox.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/PPtrTransfer.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/PrismRuntimeShader.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    enum { kSkyboxKeywordLightProbeSH = 16 };
    // The sky's depth margin on this device: the far plane sits that much inside the depth range.
    constexpr float kSkyboxDepthEpsilon = 1e-5f;

    // All four bytes are equal, so the colour reads the same in any channel order.
    constexpr uint32_t kSkyboxWhite = 0xFFFFFFFFu;

    // The byte layout must match SkyboxVertexFormat(2): position at 0, colour at 12, uv at 16. A
    // field moved or added here needs the same change there.
    struct SkyboxBoxVertex
    {
        float position[3];
        uint32_t color;
        float uv[2];
    };
    static_assert(sizeof(SkyboxBoxVertex) == 24);

    // Same layout as the box vertex but with a three-part coordinate, which holds the vertex
    // position again, so a shader can use it as the direction into the sky.
    struct SkyboxSphereVertex
    {
        float position[3];
        uint32_t color;
        float uv[3];
    };
    static_assert(sizeof(SkyboxSphereVertex) == 28);

    enum { kSkyboxBoxVertexCount = 36 };

    // The corners A (u, v = 0, 1), B (1, 1), C (1, 0), D (0, 0) of the six faces: +Z, -Z, +X, -X,
    // +Y, -Y.
    const float kSkyboxFaceCorners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    const float kSkyboxCornerUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

    // A null buffer means "not built yet" and is what the getters test. The buffer is owned here
    // and released by CleanupSkyboxBuffers.
    struct SkyboxMesh
    {
        GfxBuffer* buffer = nullptr;
        MeshVertexFormat* format = nullptr;
        uint32_t stride = 0;
        uint32_t vertexCount = 0;
    };
    SkyboxMesh s_SkyboxBox;
    SkyboxMesh s_SkyboxSphere;

    // Position, colour and the first texture coordinate of the given dimension, in one stream.
    MeshVertexFormat* SkyboxVertexFormat(uint32_t uvDimension)
    {
        // Channels left at zero have dimension 0 and are absent. The offsets 12 and 16 follow from
        // three 4-byte floats and one 4-byte colour.
        VertexChannelsInfo layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, uint8_t(kChannelFormatFloat), 3};
        layout.channels[kShaderChannelColor] = {0, 12, uint8_t(kChannelFormatColor), 4};
        layout.channels[kShaderChannelTexCoord0] = {0, 16, uint8_t(kChannelFormatFloat), uint8_t(uvDimension)};
        return GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
    }

    GfxBuffer* CreateSkyboxBuffer(const void* data, size_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = kGfxBufferTargetVertex;
        desc.usage = 0;  // static
        desc.stride = int(stride);
        return GetGfxDevice().CreateBuffer(desc, data, 0);
    }

    // Expands the corner table into 36 unindexed vertices, six per face in table order, so face f
    // starts at vertex 6 * f. DrawSixSidedSkyboxFace relies on that.
    const SkyboxMesh& GetSkyboxBoxBuffer()
    {
        if (s_SkyboxBox.buffer != nullptr)
            return s_SkyboxBox;
        SkyboxBoxVertex vertices[kSkyboxBoxVertexCount];
        static const int kCornerOrder[6] = {0, 1, 2, 0, 2, 3};  // A B C, A C D
        for (int face = 0; face < 6; ++face)
            for (int i = 0; i < 6; ++i)
            {
                const int corner = kCornerOrder[i];
                SkyboxBoxVertex& v = vertices[face * 6 + i];
                std::memcpy(v.position, kSkyboxFaceCorners[face][corner], sizeof(v.position));
                v.color = kSkyboxWhite;
                v.uv[0] = kSkyboxCornerUV[corner][0];
                v.uv[1] = kSkyboxCornerUV[corner][1];
            }
        s_SkyboxBox.format = SkyboxVertexFormat(2);
        s_SkyboxBox.stride = sizeof(SkyboxBoxVertex);
        s_SkyboxBox.vertexCount = kSkyboxBoxVertexCount;
        // The buffer is set last because it marks the mesh as built. If creation yields null, the
        // next call builds again, and DrawSkyboxVertices skips the draw meanwhile.
        s_SkyboxBox.buffer = CreateSkyboxBuffer(vertices, sizeof(vertices), s_SkyboxBox.stride);
        return s_SkyboxBox;
    }

    const SkyboxMesh& GetSkyboxSphereBuffer()
    {
        if (s_SkyboxSphere.buffer != nullptr)
            return s_SkyboxSphere;
        // The triangle list is needed only for the upload; later calls return the cached buffer
        // without rebuilding it.
        const std::vector<SkyboxTriangle> triangles = BuildSkyboxSphere();
        std::vector<SkyboxSphereVertex> vertices;
        vertices.reserve(triangles.size() * 3);
        for (const SkyboxTriangle& triangle : triangles)
            for (const Vector3f& p : triangle)
                vertices.push_back({{p.x, p.y, p.z}, kSkyboxWhite, {p.x, p.y, p.z}});
        s_SkyboxSphere.format = SkyboxVertexFormat(3);
        s_SkyboxSphere.stride = sizeof(SkyboxSphereVertex);
        s_SkyboxSphere.vertexCount = uint32_t(vertices.size());
        s_SkyboxSphere.buffer = CreateSkyboxBuffer(vertices.data(), vertices.size() * sizeof(SkyboxSphereVertex), s_SkyboxSphere.stride);
        return s_SkyboxSphere;
    }

    // Draws vertices [first, first + count) of the mesh for the channels the applied pass reads.
    void DrawSkyboxVertices(const SkyboxMesh& mesh, int requiredChannels, uint32_t first, uint32_t count)
    {
        if (mesh.buffer == nullptr || mesh.format == nullptr)
            return;
        GfxDevice& device = GetGfxDevice();
        const uint32_t channels = uint32_t(requiredChannels);
        MeshDrawBuffers buffers;
        buffers.streams[0].buffer = mesh.buffer;
        buffers.streams[0].stride = mesh.stride;
        buffers.streamCount = 1;
        // The pass may read channels that the mesh does not store; this call gets the wanted and
        // the available masks so that a default stream can supply the difference.
        AddDefaultVertexStream(device, buffers, mesh.vertexCount, channels, mesh.format->GetAvailableChannels());
        // The device's own declaration of the layout (the format's cache would keep one device's
        // declarations past that device).
        uint32_t mask = mesh.format->GetAvailableChannels();
        // Missing channels widen the layout mask by whole groups: a pass that reads one absent
        // texture coordinate adds the full texture coordinate mask, not just that one bit.
        const uint32_t missing = channels & ~mask;
        if ((missing & kMissingDefaultChannelsMask) != 0)
            mask |= kMissingDefaultChannelsMask;
        if ((missing & kTexCoordChannelsMask) != 0)
            mask |= kTexCoordChannelsMask;
        buffers.vertexDeclaration = device.GetVertexDeclaration(mesh.format->BuildLayout(mask, nullptr));
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.firstVertex = first;
        range.vertexCount = count;
        device.DrawBuffers(nullptr, 0, buffers.streams, buffers.streamCount, &range, 1, buffers.vertexDeclaration);
    }

    // Averages two unit vectors and pushes the result back onto the unit sphere: (0, 1, 0) and (1,
    // 0, 0) give (0.5, 0.5, 0), then about (0.707, 0.707, 0). Swapping a and b gives the same
    // result, so triangles that share an edge get the same midpoint and no crack opens. Opposite
    // points must not be passed, as their average has no direction.
    Vector3f SkyboxMidpoint(const Vector3f& a, const Vector3f& b) { return Normalize(0.5f * a + 0.5f * b); }

    // Also hands back the shader, which may be null or set even when the result is null; callers
    // test the result before they use either. The count is checked first, so the active subshader
    // is asked for only when there is one.
    Prism::SubShader* ActiveSkyboxSubShader(Material& material, Shader*& shader)
    {
        shader = material.GetShader();
        Prism::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return nullptr;
        return &runtime->GetActiveSubShader();
    }

    ShaderPassContext* SkyboxPassContext() { return GetGlobalPassContext(); }

    // Applies the pass with the shared context; -1 when it is unusable or cannot be applied.
    int ApplySkyboxPass(Material& material, Shader& shader, Prism::Pass& pass, int passIndex)
    {
        ShaderPassContext* context = SkyboxPassContext();
        if (context == nullptr || !IsPassEnabledByQualityOptions(passIndex, material.GetInstanceID()))
            return -1;
        // On success the result is the mask of vertex channels the pass reads, which the callers
        // pass on to DrawSkyboxVertices.
        return material.SetPassWithShader(pass, *context, &shader, passIndex);
    }
}

// ---- The component ---------------------------------------------------------------------------------

Skybox::Skybox(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

Skybox::~Skybox() = default;

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The string is the name the field is serialized under, so it must stay in step with stored
    // data even if the member is renamed.
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox");
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(Skybox)
VELTO_IMPLEMENT_OBJECT_TRANSFERS(Skybox)

void Skybox::SetMaterial(Material* material) { m_CustomSkybox = material; }

Material* Skybox::GetMaterial() const { return m_CustomSkybox.Resolve(); }

// Returns 0 when the camera has no game object, no Skybox component, a disabled one, or one whose
// material does not resolve. DrawCameraSkybox turns 0 into a null material, which draws nothing.
int32_t GetCameraSkyboxMaterial(const Camera& camera)
{
    GameObject* go = camera.GetGameObjectPtr();
    Skybox* skybox = go != nullptr ? go->QueryComponent<Skybox>() : nullptr;
    if (skybox == nullptr || !skybox->GetEnabled())
        return 0;
    Material* material = skybox->GetMaterial();
    return material != nullptr ? material->GetInstanceID() : 0;
}

// ---- The sphere --------------------------------------------------------------------------------------

std::vector<SkyboxTriangle> BuildSkyboxSphereBase()
{
    // Starts from an octahedron of 8 faces and splits every triangle into four, three times: 8,
    // 32, 128, then 512 triangles.
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<SkyboxTriangle> triangles = {
        {up, nz, px}, {up, px, pz}, {up, pz, nx}, {up, nx, nz}, {down, px, nz}, {down, pz, px}, {down, nx, pz}, {down, nz, nx},
    };
    for (int step = 0; step < 3; ++step)
    {
        std::vector<SkyboxTriangle> next;
        next.reserve(triangles.size() * 4);
        for (const SkyboxTriangle& t : triangles)
        {
            const Vector3f &a = t[0], &b = t[1], &c = t[2];
            const Vector3f ab = SkyboxMidpoint(a, b), bc = SkyboxMidpoint(b, c), ac = SkyboxMidpoint(a, c);
            // Each of the four triangles keeps the winding of (a, b, c), the centre one included,
            // so all faces still turn the same way after every step.
            next.push_back({a, ab, ac});
            next.push_back({ab, b, bc});
            next.push_back({bc, ac, ab});
            next.push_back({c, ac, bc});
        }
        triangles.swap(next);
    }
    return triangles;
}

// Adds detail near the horizon. A triangle whose three heights all lie within the threshold
// becomes three triangles; any other is copied as it is. With 0.25, heights 0.1, 0.2 and 0.3 leave
// the triangle whole because of the last one.
std::vector<SkyboxTriangle> RefineSkyboxSphere(const std::vector<SkyboxTriangle>& triangles, float threshold)
{
    std::vector<SkyboxTriangle> out;
    out.reserve(triangles.size() * 2);
    for (const SkyboxTriangle& t : triangles)
    {
        const Vector3f &a = t[0], &b = t[1], &c = t[2];
        if (std::fabs(a.y) > threshold || std::fabs(b.y) > threshold || std::fabs(c.y) > threshold)
        {
            out.push_back(t);
            continue;
        }
        // The most horizontal edge is the base (r, s); the vertex opposite it the apex p.
        const float dab = std::fabs(b.y - a.y), dbc = std::fabs(b.y - c.y), dca = std::fabs(c.y - a.y);
        Vector3f p, r, s;
        // Heights a = 0, b = 0, c = 0.1 give dab = 0 and dbc = dca = 0.1, so a-b is the base and c
        // the apex. A tie for the smallest difference falls through to the last branch, with c-a
        // as base. In each branch (p, r, s) is a rotation of (a, b, c), which keeps the winding.
        if (dab < dbc && dab < dca)
        {
            r = a;
            s = b;
            p = c;
        }
        else if (dab > dbc && dbc < dca)
        {
            r = b;
            s = c;
            p = a;
        }
        else
        {
            r = c;
            s = a;
            p = b;
        }
        // Only the two edges that meet at the apex are halved; the base stays whole, so the split
        // adds a row in height and no columns along the base.
        const Vector3f m1 = SkyboxMidpoint(p, r), m2 = SkyboxMidpoint(p, s);
        out.push_back({p, m1, m2});
        // The quadrilateral m1, r, s, m2 is cut along its shorter diagonal.
        if (Magnitude(m2 - r) > Magnitude(m1 - s))
        {
            out.push_back({m1, r, s});
            out.push_back({m2, m1, s});
        }
        else
        {
            out.push_back({m2, m1, r});
            out.push_back({m2, r, s});
        }
    }
    return out;
}

// The wide band is refined first, then the narrow one, so a triangle well inside height 0.25 is
// split by both passes and ends as nine.
std::vector<SkyboxTriangle> BuildSkyboxSphere() { return RefineSkyboxSphere(RefineSkyboxSphere(BuildSkyboxSphereBase(), 0.5f), 0.25f); }

// ---- Drawing -------------------------------------------------------------------------------------------

bool IsSixSidedSkyboxShader(const Shader& shader)
{
    const Prism::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || runtime->GetActiveSubShader().GetPassCount() != 6)
        return false;
    for (int sub = 0; sub < runtime->GetSubShaderCount(); ++sub)
    {
        const Prism::SubShader& subShader = runtime->GetSubShader(sub);
        for (int i = 0; i < subShader.GetPassCount(); ++i)
        {
            const int type = subShader.GetPass(i)->m_PassType;
            if (type == kPassVertex || type == kPassForwardBase || type == kPassForwardAdd || type == kPassPrepassBase || type == kPassPrepassFinal)
                return false;
        }
    }
    return true;
}

float GetSkyboxDepthEpsilon() { return kSkyboxDepthEpsilon; }

// Builds a projection with no far limit. For a perspective camera, depth d in front of the eye
// gives z / w = 1 - e - n * (2 - e) / d: exactly -1 at d = n, and nearing 1 - e as d grows. The
// sky is therefore never cut off by a far plane, yet stays just inside the depth range.
Matrix4x4f MakeSkyboxProjection(const Camera& camera, float e)
{
    const float n = 0.01f * camera.GetNear();
    Matrix4x4f projection;
    // An orthographic camera starts from identity, so element (3, 3) stays 1 and w becomes d + 1
    // rather than d.
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        projection = camera.GetSkyboxProjectionMatrix(n);
    projection.Get(2, 2) = e - 1.0f;
    projection.Get(2, 3) = n * (e - 2.0f);
    projection.Get(3, 2) = -1.0f;
    return projection;
}

// Fills the light constants that sky shaders read, and clears the other lighting. Without render
// settings or a sun, the direction stays (0, 0, -1) and the colour black.
void SetSkyboxSunParams(BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
{
    Vector4f direction(0, 0, -1, 0);
    Vector4f color(0, 0, 0, 0);
    const RenderSettings* settings = GetRenderSettings();
    if (Light* sun = settings != nullptr ? settings->ResolveSunLight() : nullptr)
    {
        // Local -Z turned into world space points against the light's forward axis, that is,
        // towards the sun. A light without a transform keeps the default.
        Vector3f d(0, 0, -1);
        if (GameObject* go = sun->GetGameObjectPtr())
            if (Transform* transform = go->QueryComponent<Transform>())
                d = transform->TransformDirection(d);
        direction = Vector4f(d.x, d.y, d.z, 0);
        // A reflection probe's capture leaves the sun's colour out of the sky.
        const ColorRGBAf c = sun->GetLightData().m_FinalColor;
        if (!IsRenderingReflectionProbe())
            color = Vector4f(c.r, c.g, c.b, c.a);
    }
    SetBuiltinVector(builtins, "_WorldSpaceLightPos0", direction);
    SetBuiltinVector(builtins, "_LightColor0", color);

    SetVertexLightConstants(0, nullptr, GetGfxDevice().GetViewMatrix(), builtins, keywords);

    static const char* const kSHNames[7] = {"velto_SHAr", "velto_SHAg", "velto_SHAb", "velto_SHBr", "velto_SHBg", "velto_SHBb", "velto_SHC"};
    for (const char* name : kSHNames)
        SetBuiltinVector(builtins, name, Vector4f(0, 0, 0, 0));
    // Must follow the loop, which has just set this same vector to zero; here its w becomes 1.
    SetBuiltinVector(builtins, "velto_SHC", Vector4f(0, 0, 0, 1));
    keywords.Disable(kSkyboxKeywordLightProbeSH);
}

// The face number picks both the pass and the vertices: face 2 applies pass 2 and draws vertices
// 12 to 17, the +X side. A face without a pass, or a pass that cannot be applied, draws nothing
// and leaves the other faces alone.
void DrawSixSidedSkyboxFace(Material& material, int face)
{
    Shader* shader = nullptr;
    Prism::SubShader* subShader = ActiveSkyboxSubShader(material, shader);
    if (subShader == nullptr || face < 0 || face >= subShader->GetPassCount())
        return;
    const int channels = ApplySkyboxPass(material, *shader, *subShader->GetPass(face), face);
    if (channels == -1)
        return;
    DrawSkyboxVertices(GetSkyboxBoxBuffer(), channels, uint32_t(face) * 6, 6);
}

void DrawSkyboxSphere(Material& material)
{
    Shader* shader = nullptr;
    Prism::SubShader* subShader = ActiveSkyboxSubShader(material, shader);
    if (subShader == nullptr)
        return;
    for (int i = 0; i < subShader->GetPassCount(); ++i)
    {
        Prism::Pass& pass = *subShader->GetPass(i);
        // Other pass types, such as additive light or shadow passes, are skipped. Each accepted
        // pass draws the whole sphere again, in pass order.
        if (pass.m_PassType != kPassAlways && pass.m_PassType != kPassVertex && pass.m_PassType != kPassForwardBase)
            continue;
        const int channels = ApplySkyboxPass(material, *shader, pass, i);
        if (channels == -1)
            continue;
        const SkyboxMesh& sphere = GetSkyboxSphereBuffer();
        DrawSkyboxVertices(sphere, channels, 0, sphere.vertexCount);
    }
}

void DrawSkybox(Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    // No device of this engine renders stereo: the sky is drawn for the one eye, with single-pass
    // stereo suspended meanwhile.
    const int savedStereo = device.GetSinglePassStereoMode();
    if (savedStereo != 0)
        device.SetSinglePassStereo(0);

    Matrix4x4f world;
    // The unit mesh is scaled to ten times the far distance and centred on the camera, so moving
    // the camera never brings the sky closer. With near 0.3 and far 1000 in perspective, n is
    // 0.003, the radius 10000 and the depth about 0.9999894, still below 1.
    world.SetScale(Vector3f(1, 1, 1) * (10.0f * camera.GetFar()));
    const Vector3f position = camera.GetPosition();
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    device.SetProjectionMatrix(MakeSkyboxProjection(camera, GetSkyboxDepthEpsilon()));
    device.UpdateViewProjectionMatrix();
    device.SetWorldMatrix(world);

    // This must come before any pass is applied, since applying uses this context and its
    // keywords. Without a context the constants are skipped, and ApplySkyboxPass then refuses
    // every pass.
    if (ShaderPassContext* context = SkyboxPassContext())
        SetSkyboxSunParams(device.GetBuiltinParamValues(), context->keywords);

    Shader* shader = material->GetShader();
    // A material without a shader takes the sphere path, which returns before drawing.
    if (shader != nullptr && IsSixSidedSkyboxShader(*shader))
    {
        for (int face = 0; face < 6; ++face)
            DrawSixSidedSkyboxFace(*material, face);
    }
    else
        DrawSkyboxSphere(*material);

    if (savedStereo != 0)
        device.SetSinglePassStereo(savedStereo);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void CleanupSkyboxBuffers()
{
    // The formats belong to the format manager; only the references go.
    s_SkyboxBox.format = nullptr;
    s_SkyboxSphere.format = nullptr;
    for (SkyboxMesh* mesh : {&s_SkyboxBox, &s_SkyboxSphere})
    {
        // Without a device the buffer pointer is just dropped. Clearing it in both cases lets the
        // getters build the mesh anew for a later device.
        if (mesh->buffer != nullptr && IsGfxDeviceCreated())
            GetGfxDevice().DeleteBuffer(mesh->buffer);
        mesh->buffer = nullptr;
        mesh->vertexCount = 0;
    }
}

namespace
{
    void DrawCameraSkybox(int32_t materialInstanceID, Camera& camera)
    {
        // Looks the material up by ID at draw time, so no pointer is held between calls. The cast
        // relies on the lookup being restricted to the Material type.
        Object* object = materialInstanceID != 0 ? PPtrResolveInstanceID(materialInstanceID, TYPEOF(Material)) : nullptr;
        DrawSkybox(static_cast<Material*>(object), camera);
    }
}

// The camera code reaches the sky through these two function pointers; the ID the first returns is
// in the form the second takes.
void FillSkyboxCameraServices(CameraServices& camera)
{
    camera.getCameraSkyboxMaterial = &GetCameraSkyboxMaterial;
    camera.drawSkybox = &DrawCameraSkybox;
}

void ProvideSkyboxClassImplementation() { ProvideEngineClassImplementation(ClassID::Skybox, ConcreteClassImplementation<Skybox>()); }
