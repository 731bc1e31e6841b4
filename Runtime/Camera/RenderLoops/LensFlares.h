#pragma once
// Lens flares: rows of textured sprites strung from a light's screen position through the screen
// centre, faded in and out by occlusion rays. One process-wide manager keeps the flare slots (lights
// fill theirs through the lighting services) and, per camera with an enabled FlareLayer, one
// brightness per slot that carries the fade from frame to frame. The draw uses the graphics
// settings' built-in LensFlare shader, builds each flare's quads in a geometry job straight into the
// device's dynamic vertex buffer and draws flares that share a texture together.
//
// A light's flare reference names a Flare asset (Flare.h); the draw reads the asset through a
// resolver, the Flare objects' own unless told otherwise.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"

class Camera;
class Transform;
struct CameraServices;
struct GeometryJobData;
struct LightingServices;

// One sprite of a flare.
struct FlareElement
{
    int32_t imageIndex = 0;
    float position = 0.0f;  // along the flare line: 0 at the light, 1 at the screen centre
    float size = 1.0f;
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    bool useLightColor = false;
    bool rotate = false;
    bool zoom = false;
    bool fade = false;

    // Stored as "FlareElement": "m_ImageIndex", "m_Position", "m_Size", "m_Color", then the bytes
    // "m_UseLightColor", "m_Rotate", "m_Zoom", "m_Fade", aligned.
    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(imageIndex, "m_ImageIndex");
        transfer.Transfer(position, "m_Position");
        transfer.Transfer(size, "m_Size");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(useLightColor, "m_UseLightColor");
        transfer.Transfer(rotate, "m_Rotate");
        transfer.Transfer(zoom, "m_Zoom");
        transfer.Transfer(fade, "m_Fade");
        transfer.Align();
    }
};

// A flare asset as the draw reads it.
struct FlareAsset
{
    std::vector<FlareElement> elements;
    int32_t texture = 0;  // instance id
    // 0: one large and four small images; 1: one large, two medium and eight small; n >= 2: a grid
    // of n - 1 by n - 1.
    int32_t textureLayout = 0;
    bool useFog = false;
};

// The asset of a flare reference, or null when it does not resolve.
typedef const FlareAsset* (*FlareAssetResolver)(int32_t flareInstanceID);
// A resolver to which nothing resolves.
const FlareAsset* ResolveNoFlareAsset(int32_t flareInstanceID);
// The engine's own resolver: the Flare object of the instance id (Flare.cpp).
const FlareAsset* ResolveFlareAsset(int32_t flareInstanceID);

struct FlareEntry
{
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    Vector3f position = Vector3f(0, 0, 0);  // world position, or the forward direction of a directional flare
    int32_t flare = 0;  // the flare asset's instance id
    Transform* transform = nullptr;  // the light's, not owned
    uint32_t layerMask = 0xFFFFFFFFu;
    uint32_t ignoreLayers = 0xFFFFFFFFu;  // layers the occlusion rays pass through
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

// One flare's quads: the flare record the geometry job reads.
struct FlareDrawRecord
{
    Matrix4x4f view;
    Matrix4x4f inverseView;
    float brightness = 0.0f;  // the flare's times the camera's fade
    ColorRGBAf color = ColorRGBAf(1, 1, 1, 1);
    int32_t textureLayout = 0;
    float fogDensity = 0.0f;
    float doubledNear = 0.0f;
    bool directional = false;
    bool useFog = false;
    bool stereo = false;
    bool linearColorSpace = false;
    Vector3f position = Vector3f(0, 0, 0);
    float halfTexelX = 0.0f;
    float halfTexelY = 0.0f;
    int elementCount = 0;
    const FlareElement* elements = nullptr;
};

// One vertex of a flare: position, colour, first texture coordinate.
struct FlareVertex
{
    float position[3];
    ColorRGBA32 color;
    float uv[2];
};
static_assert(sizeof(FlareVertex) == 24, "a flare vertex is 24 bytes");

class FlareManager
{
public:
    // The first free slot, taken again (its brightness back to 0 for every camera), else a new slot
    // with the defaults.
    int AddFlare();
    // Light writes: the slot's fields, and its release (the slot is kept for reuse).
    FlareEntry* GetFlare(int slot);
    void ReleaseFlare(int slot);
    const std::vector<FlareEntry>& GetFlares() const { return m_Flares; }

    // The camera's brightness array starts anew with a 0 per slot; removing it forgets the camera.
    void AddCamera(int32_t cameraInstanceID);
    void RemoveCamera(int32_t cameraInstanceID);
    // The camera's brightness per slot, or null when it has no array.
    const std::vector<float>* GetCameraBrightness(int32_t cameraInstanceID) const;

    // The occlusion test and fade of every used slot for the render manager's current camera.
    void UpdateVisibility();
    // Draws the current camera's flares with the view matrix after updating their visibility.
    void RenderFlares(const Matrix4x4f& view, FlareAssetResolver resolve = &ResolveFlareAsset);

private:
    std::map<int32_t, std::vector<float>> m_CameraBrightness;
    std::vector<FlareEntry> m_Flares;
};

// The manager, made on first use.
FlareManager& GetFlareManager();
// The manager, or null before its first use and after DestroyFlareManager.
FlareManager* GetFlareManagerIfCreated();
// Drops the manager and forgets the flare material (at shutdown).
void DestroyFlareManager();

// The brightness after one fade step towards the target (0 or 1): up by speed x dt, down by half that.
float FadeFlareBrightness(float brightness, float target, float fadeSpeed, float dt);
// The viewport point of a flare is a fade-in candidate: in front of the camera, strictly inside the
// viewport and, unless directional, before the far plane.
bool IsFlareCandidate(const Vector3f& viewportPoint, bool directional, float farPlane);
// Writes the flare's four vertices per element to output.
void FillFlareGeometry(const FlareDrawRecord& record, FlareVertex* output);
// The texture rectangle of image index m in the layout, v mirrored: cell start and end in u and v.
void GetFlareElementUV(int32_t layout, int32_t imageIndex, float halfTexelX, float halfTexelY, float& uStart, float& uEnd, float& vStart,
                       float& vEnd);

// The component that enables lens flares on its camera: enabling registers the camera with the
// manager (its flares start from brightness 0), disabling unregisters it.
class FlareLayer : public Behaviour
{
public:
    FlareLayer(MemLabelId label, ObjectCreationMode mode);
    ~FlareLayer() override;

    const TypeRecord* GetType() const override { return TYPEOF(FlareLayer); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(FlareLayer); }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void AddToManager() override;
    void RemoveFromManager() override;

private:
    int32_t m_RegisteredCamera = 0;  // the camera's instance id while registered
};

// Draws the camera's flares when its game object has an enabled FlareLayer (the camera services'
// renderFlareLayer).
void RenderCameraFlareLayer(Camera& camera, const Matrix4x4f& view);

void ProvideFlareLayerClassImplementation();

// The layer's fills: the lights' flare-slot members and the camera's flare-layer draw.
void FillFlareLightingServices(LightingServices& lighting);
void FillFlareCameraServices(CameraServices& camera);
