// The realtime GI environment cube from the scene's ambient settings.
#include "Runtime/GI/Enlighten/GIEnvironment.h"

#include <algorithm>

#include "Runtime/Camera/CameraRenderOldState.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/ShaderLightValues.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Rows right, up and back of each face's view, in face order.
    const float kGIEnvironmentFaceBases[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    // The pass a six-pass skybox draws for each face.
    const int kGISixSidedPassOfFace[6] = {2, 3, 4, 5, 0, 1};
    // This number belongs to the capability check, while the two below are formats for
    // GetTempBuffer. They are separate numberings and cannot be swapped.
    const int kGIGraphicsFormatRGBAHalf = 48;
    const int kGIRenderTextureARGB32 = 0;
    const int kGIRenderTextureARGBHalf = 2;

    // Clamps before scaling, so the cast cannot leave the byte range, and rounds to nearest: 0.5
    // gives 127.5 + 0.5 = 128, and 1.2 gives 255.
    uint8_t GIEnvironmentByte(float value)
    {
        return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
    }

    // Only the 3 × 3 part is replaced. The translation stays zero, so each face is seen from the
    // origin.
    Matrix4x4f GIEnvironmentFaceView(int face)
    {
        Matrix4x4f view;
        view.SetIdentity();
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                view.Get(row, column) = kGIEnvironmentFaceBases[face][row][column];
        return view;
    }

    // Renders the skybox material into each face.
    bool GIRenderSkyboxEnvironment(const RenderSettings& settings, Material& material, int resolution, float* output)
    {
        // Works inside the caller's frame if one is open, and otherwise opens its own. Each way
        // out must end only a frame opened here, which endFrame looks after.
        GfxDevice& device = GetGfxDevice();
        const bool beganFrame = !device.GetRenderState().insideFrame;
        if (beganFrame)
        {
            device.BeginFrame();
            if (!device.IsValidState())
            {
                device.EndFrame();
                return false;
            }
        }
        const auto endFrame = [&] {
            if (beganFrame)
                device.EndFrame();
        };

        RenderBufferManager* pool = GetRenderBufferManager();
        RenderTexture* target = nullptr;
        // Has to follow the target chosen below: float for the half-float target, 8-bit for the
        // fallback. These are also the two formats ConvertEnvironmentFace accepts.
        int imageFormat = kTexFormatARGBFloat;
        // The half-float target is tried first because it keeps values above 1, which the 8-bit
        // one cannot hold.
        if (pool != nullptr && GetGraphicsCaps().IsFormatSupported(kGIGraphicsFormatRGBAHalf, 0, 0))
            target = pool->GetTempBuffer(resolution, resolution, 1, kGIRenderTextureARGBHalf, 0, 0, 1, 0);
        if (target == nullptr && pool != nullptr)
        {
            target = pool->GetTempBuffer(resolution, resolution, 1, kGIRenderTextureARGB32, 0, 0, 1, 0);
            imageFormat = kTexFormatARGB32;
        }
        // No device state has been changed yet, so closing the frame is the only clean-up.
        if (target == nullptr)
        {
            endFrame();
            return false;
        }

        CameraRenderOldState saved;
        // Saved before the target is made active, so that Restore brings back what the caller had.
        saved.Save(device);
        Image image(resolution, resolution, imageFormat);
        (void)RenderTexture::SetActive(target, 0, -1, 0, 0);
        const bool savedBackface = device.GetRenderState().userBackface;
        device.SetUserBackfaceMode(true);
        Matrix4x4f projection;
        // Ninety degrees at aspect 1 makes the six views meet at their edges and cover all
        // directions without overlap.
        projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
        device.SetProjectionMatrix(projection);
        device.SetWorldMatrix(Matrix4x4f::identity);

        // Used as it is when the scene has no sun.
        Vector3f direction(0.0f, 0.0f, -1.0f);
        if (Light* sun = settings.ResolveSunLight())
        {
            Transform* transform = sun->GetGameObject().QueryComponent<Transform>();
            if (transform == nullptr || transform->GetHierarchyInternal() == nullptr)
            {
                WarningStringObject("Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox.", sun->GetGameObject().GetInstanceID());
                // The same clean-up, in the same order, as at the end of the function. State added
                // to one must be added to the other.
                device.SetUserBackfaceMode(savedBackface);
                saved.Restore(device);
                pool->ReleaseTempBuffer(target);
                endFrame();
                return false;
            }
            // The sun's backward axis, which points from the scene towards the light. The zero w
            // below marks it as a direction and not a position.
            direction = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
        }
        BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        SetBuiltinVector(builtins, "_WorldSpaceLightPos0", Vector4f(direction.x, direction.y, direction.z, 0.0f));
        SetBuiltinVector(builtins, "_LightColor0", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

        // Tells the conversion how the texels are encoded: as gamma values when the target does
        // sRGB conversion or the project works in gamma space, otherwise as linear ones.
        const bool gammaInput = target->GetSRGBReadWrite() ? true : GetActiveColorSpace() == kGammaColorSpace;
        // Exactly six passes is taken as one pass per face, picked through kGISixSidedPassOfFace;
        // other materials are drawn on a sphere.
        const bool sixPasses = material.GetPassCount() == 6;
        const EnvironmentFaceTarget faceTarget{output, settings.m_AmbientIntensity};
        for (int face = 0; face < 6; ++face)
        {
            // The combined matrix has to be refreshed after the view changes, or the face would be
            // drawn with the previous one.
            device.SetViewMatrix(GIEnvironmentFaceView(face));
            device.UpdateViewProjectionMatrix();
            const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // One pooled target serves all six faces, so without the clear a face could show
            // leftovers of the last.
            device.Clear(7, clear, 1.0f, 0);
            if (sixPasses)
                DrawSixSidedSkyboxFace(material, kGISixSidedPassOfFace[face]);
            else
                DrawSkyboxSphere(material);
            (void)device.ReadbackImage(image, 0, 0, resolution, resolution, 0, 0);
            // Read-back rows are turned over on devices without the OpenGL depth range, so the
            // cube has one row order on both kinds.
            if (!GetGraphicsCaps().usesOpenGLDepthRange)
                image.FlipImageY();
            ConvertEnvironmentFace(faceTarget, image, face, gammaInput);
        }

        device.SetUserBackfaceMode(savedBackface);
        saved.Restore(device);
        pool->ReleaseTempBuffer(target);
        endFrame();
        return true;
    }
}

// Picks the source by ambient mode. Skybox mode without a material that resolves falls through to
// the flat sky colour, but a skybox that fails to render returns false and is not replaced by that
// colour.
bool CaptureEnvironment(int resolution, float* output)
{
    if (output == nullptr)
        return false;
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return false;
    const uint32_t mode = uint32_t(settings->m_AmbientMode);
    if (mode == kAmbientSkybox && settings->m_SkyboxMaterial != 0)
        if (Object* material = PPtrResolveInstanceID(settings->m_SkyboxMaterial, TYPEOF(Material)))
            return GIRenderSkyboxEnvironment(*settings, *static_cast<Material*>(material), resolution, output);
    if (mode == kAmbientTrilight)
    {
        // An empty cube counts as filled, and leaving here avoids making an image without pixels.
        if (resolution <= 0)
            return true;
        // In face order: equator for both X faces, sky for +Y, ground for -Y, and equator for both
        // Z faces. Each face is one flat colour with no blending towards its neighbours.
        const ColorRGBAf* colors[6] = {&settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor, &settings->m_AmbientSkyColor,
                                       &settings->m_AmbientGroundColor,  &settings->m_AmbientEquatorColor, &settings->m_AmbientEquatorColor};
        Image image(resolution, resolution, kTexFormatARGB32);
        for (int face = 0; face < 6; ++face)
        {
            const ColorRGBAf& c = *colors[face];
            const uint8_t bytes[4] = {GIEnvironmentByte(c.r), GIEnvironmentByte(c.g), GIEnvironmentByte(c.b), GIEnvironmentByte(c.a)};
            image.ClearImage(bytes);
            // The bytes hold gamma values, hence the true. The intensity is fixed at 1, so the
            // ambient intensity setting acts on the rendered skybox alone.
            ConvertEnvironmentFace({output, 1.0f}, image, face, true);
        }
        return true;
    }
    FillEnvironmentWithColor(settings->m_AmbientSkyColor, resolution, output);
    return true;
}

// Unlike ConvertEnvironmentFace, this keeps the colour's alpha and applies no intensity.
void FillEnvironmentWithColor(const ColorRGBAf& color, int resolution, float* output)
{
    if (output == nullptr || resolution <= 0)
        return;
    const float texel[4] = {GammaToLinearSpaceValue(color.r), GammaToLinearSpaceValue(color.g), GammaToLinearSpaceValue(color.b), color.a};
    // Multiplied as size_t so that a large resolution does not overflow an int. Resolution 16
    // gives 1536 texels, or 6144 floats.
    const size_t count = size_t(6) * size_t(resolution) * size_t(resolution);
    for (size_t i = 0; i < count; ++i)
        std::copy(texel, texel + 4, output + i * 4);
}

void ConvertEnvironmentFace(const EnvironmentFaceTarget& target, const ImageReference& image, int face, bool gammaInput)
{
    const int format = image.GetFormat();
    if (target.output == nullptr || (format != kTexFormatARGB32 && format != kTexFormatARGBFloat) || face < 0 || face >= 6)
        return;
    const int resolution = image.GetWidth();
    // Width sets the resolution. A taller image is accepted and only its first rows are read,
    // while a shorter one would be read past its end.
    if (resolution <= 0 || image.GetHeight() < resolution || image.GetImageData() == nullptr)
        return;
    // Faces lie one after another: at resolution 16, face 2 starts at float 2 × 16 × 16 × 4 =
    // 2048.
    float* out = target.output + size_t(face) * size_t(resolution) * size_t(resolution) * 4;
    for (int y = 0; y < resolution; ++y)
    {
        // Steps by the image's own row size, which may be more than the pixels alone need.
        const uint8_t* row = image.GetImageData() + size_t(y) * size_t(image.GetRowBytes());
        for (int x = 0; x < resolution; ++x, out += 4)
        {
            float rgb[3];
            // Alpha is byte 0 of a pixel, so colour starts one further on: pixel 2 has its red,
            // green and blue in bytes 9, 10 and 11.
            if (format == kTexFormatARGB32)
                for (int c = 0; c < 3; ++c)
                    rgb[c] = row[x * 4 + 1 + c] / 255.0f;
            else
            {
                const float* texel = reinterpret_cast<const float*>(row) + x * 4;
                for (int c = 0; c < 3; ++c)
                    rgb[c] = texel[1 + c];
            }
            for (int c = 0; c < 3; ++c)
            {
                // Intensity is applied to the gamma value, and the product is then made linear. A
                // linear 0.214 is about 0.5 in gamma; at intensity 2 that gives 1.0, which stays
                // 1.0 in linear space.
                const float value = gammaInput ? rgb[c] : LinearToGammaSpaceValue(rgb[c]);
                out[c] = GammaToLinearSpaceValue(target.intensity * value);
            }
            out[3] = 1.0f;
        }
    }
}
