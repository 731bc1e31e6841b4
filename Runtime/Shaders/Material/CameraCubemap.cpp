/*
 * Renders a camera into the faces of a cube map and runs blend and blur passes over cube render
 * textures. A capture draws each wanted face into one pooled temporary, copies it to the target
 * before the next face reuses that temporary, then puts camera and device state back. The cube
 * passes share lazily made materials and one face-quad routine: a pass sets its material values,
 * calls SetPass, then draws the quad into the chosen face and level. That order matters, because
 * the quad is drawn with whatever pass was set last.
 */
#include "Runtime/Shaders/Material/CameraCubemap.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderOldState.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrixUtility.h"
#include "Runtime/Camera/RenderNodeDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/Cubemap.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material/ImageEffects.h"
#include "Runtime/Shaders/Material/Material.h"
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"
#include "Runtime/Shaders/ShaderAsset/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/StringFormat.h"

namespace
{
    // The values index both kCubeShaderNames and s_CubeMaterials, so a new kind needs its shader
    // name at the same position, ahead of the count.
    enum CubeMaterialKind
    {
        kCubeBlendMaterial,
        kCubeCopyMaterial,
        kCubeBlurMaterial,
        kCubeMaterialCount,
    };

    const char* const kCubeShaderNames[kCubeMaterialCount] = {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"};
    // Filled on first use by GetCubeMaterial and emptied by ClearCubemapMaterials; an empty entry
    // means the material has yet to be made.
    PPtr<Material> s_CubeMaterials[kCubeMaterialCount];

    // The hide flags of engine-made materials: not saved, not shown, not unloaded with the scene.
    const int kCubeMaterialHideFlags = 61;
    // The first quad of the filter chain and the step between quads (one 16-bit depth step).
    const float kCubeFirstQuadDepth = 0.99998474f;
    // The first depth is itself one step below 1: 1 - 1/65536 = 0.99998474.
    const float kCubeQuadDepthStep = 1.0f / 65536.0f;

    // Returns the cached material or makes it from its hidden shader. Null when there is no script
    // mapper or the shader is not found. A failure is not remembered, so the next call looks
    // again.
    Material* GetCubeMaterial(CubeMaterialKind kind)
    {
        if (Material* material = s_CubeMaterials[kind])
            return material;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(kCubeShaderNames[kind]) : nullptr;
        if (shader == nullptr)
            return nullptr;
        Material* material = Material::CreateMaterial(shader, kCubeMaterialHideFlags);
        s_CubeMaterials[kind] = material;
        return material;
    }

    // The rows of the world-to-camera rotation of each face (x, y, z rows); the translation comes
    // from the camera's position.
    const float kCubeFaceViewRows[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
        {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };

    // The direction texture coordinates c0 to c3 of each face's quad.
    const float kCubeFaceCoords[6][4][3] = {
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
        {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
        {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
        {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    };

    // Each row's translation is minus the dot product of that row with the position, which puts
    // the camera at the view's origin. For face 0 at (2, 3, 5) the translations are 5, 3 and 2;
    // the point (3, 3, 5), one unit along +X, then gets view z = -3 + 2 = -1, in front of a camera
    // that looks down -z.
    Matrix4x4f CubeFaceWorldToCamera(int face, const Vector3f& position)
    {
        Matrix4x4f view = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
        {
            float translation = 0.0f;
            for (int column = 0; column < 3; ++column)
            {
                view.Get(row, column) = kCubeFaceViewRows[face][row][column];
                translation -= kCubeFaceViewRows[face][row][column] * position[column];
            }
            view.Get(row, 3) = translation;
        }
        return view;
    }

    // For error texts only: a camera without a game object gets an empty name instead of a null
    // pointer in the format call.
    const char* CubeCameraName(const Camera& camera)
    {
        GameObject* go = camera.GetGameObjectPtr();
        return go != nullptr ? go->GetName() : "";
    }

    // The texture formats a readable cubemap may have to be rendered into: RGB24, RGBA32, ARGB32,
    // RGB565, RGBAHalf, RGBAFloat and RGB9e5 (read back through the device's render format).
    bool IsCubemapRenderFormat(int format)
    {
        for (int supported : {3, 4, 5, 6, 17, 20, 62})
            if (format == supported)
                return true;
        return false;
    }

    // Either pointer may be null, so callers need not check whether the pool or the texture
    // exists.
    void ReleaseCubeTemporary(RenderTexture* texture)
    {
        if (RenderBufferManager* pool = GetRenderBufferManager(); pool != nullptr && texture != nullptr)
            pool->ReleaseTempBuffer(texture);
    }

    // The stereo keyword and eye index of one face of an omni-directional stereo capture.
    void SetCubeStereoEye(ShaderPassContext& context, GfxDevice& device, int stereoEye, bool on)
    {
        // A mono capture, or any other value, changes nothing, so the caller can make the on and
        // off calls around each face without a test.
        if (stereoEye != kCubemapStereoLeft && stereoEye != kCubemapStereoRight)
            return;
        const int keyword = ShaderKeywordMap::Create("STEREO_CUBEMAP_RENDER_ON");
        if (on)
        {
            context.keywords.Enable(keyword);
            const int eyeIndex = ShaderPropertyNameToID("velto_StereoEyeIndex");
            // Only an id in the built-in vector range names a device slot: 0x40000005 passes the
            // test and gives slot 5, while an ordinary id such as 7 has its top bits clear and is
            // passed over.
            if (eyeIndex != -1 && (uint32_t(eyeIndex) & 0xC0000000u) == 0x40000000u)
                device.GetBuiltinParamValues().SetVector(int(uint32_t(eyeIndex) & 0x3FFFFFFFu), Vector4f(float(stereoEye), 0, 0, 0));
        }
        else
            context.keywords.Disable(keyword);
    }

    // Copies the rendered face from the temporary into face i of the target.
    void CopyRenderedCubeFace(ShaderPassContext& context, RenderTexture& temporary, Cubemap* cubemap, RenderTexture* cube, int face, int faceSize,
                              int colorFormat, int supersample, const Camera& camera)
    {
        // Three ways lead into the target. A cube render texture is drawn into directly, which
        // also scales a larger temporary down. A cubemap texture is read back, straight from the
        // temporary when the sizes agree, otherwise through a second temporary of the face's size.
        if (cube != nullptr)
        {
            (void)RenderTexture::SetActive(cube, 0, face, 0, kTargetColorNotNeeded | kTargetDepthNotNeeded);
            if (Material* copy = GetBlitMaterial(kBlitCopy))
                BlitTextureWithMaterial(context, &temporary, cube, 0, *copy, -1, kBlitSetMainTexture, face, Vector2f(1, 1), Vector2f(0, 0));
            return;
        }
        if (supersample == 1)
        {
            (void)RenderTexture::SetActive(&temporary, 0, -1, 0, 0);
            // ReadPixels is handed no source: it reads the active render target, so the SetActive
            // call just before it decides what lands in the face.
            cubemap->ReadPixels(face, 0, 0, faceSize, faceSize, 0, 0, false, false);
            return;
        }
        RenderBufferManager* pool = GetRenderBufferManager();
        RenderTexture* small = pool != nullptr ? pool->GetTempBuffer(faceSize, faceSize, 0, colorFormat, 0, 0, 1, 0) : nullptr;
        // A failure here costs this face alone: the error is logged and the capture goes on with
        // the next face.
        if (small == nullptr)
        {
            ErrorStringObject(Format("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", CubeCameraName(camera))
                                  .c_str(),
                              camera.GetInstanceID());
            return;
        }
        // The reduction happens on the device before the read-back. With faces of 128 and
        // supersample 2, a 256 x 256 image becomes 128 x 128 here, and ReadPixels can then copy
        // texel for texel.
        BlitTexture(context, &temporary, small, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        (void)RenderTexture::SetActive(small, 0, -1, 0, 0);
        cubemap->ReadPixels(face, 0, 0, faceSize, faceSize, 0, 0, false, false);
        ReleaseCubeTemporary(small);
    }

    // The unit orthographic set-up of the cube passes: quads span (0, 0) to (1, 1).
    void LoadCubeFaceMatrices(GfxDevice& device)
    {
        // Replaces the device's matrices; both callers create a DeviceMVPMatricesState in the
        // enclosing scope first.
        device.SetWorldMatrix(Matrix4x4f::identity);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    }

    // The size of a cube render texture's level (0 past its last).
    int CubeLevelSize(int size, int level) { return level < 31 ? size >> level : 0; }
}

// Drops the references without destroying the materials; the next cube operation finds the entries
// empty and makes new ones.
void ClearCubemapMaterials()
{
    for (PPtr<Material>& material : s_CubeMaterials)
        material = PPtr<Material>();
}

// Works in four stages: check the target, get a temporary, render and copy each face, restore.
// Each return of false comes before the first change to the camera, so those paths have no camera
// state to put back. The one that follows BeginFrame closes the frame it opened.
bool RenderCameraToCubemap(Camera& camera, Texture* target, int faceMask, CubemapCullCallback callback, void* callbackData, int supersample,
                           int stereoEye)
{
    const int cameraID = camera.GetInstanceID();
    // At most one of the two pointers is set, and later steps use that to choose between read-back
    // and drawing. A null target leaves both null and ends in the last error below.
    Cubemap* cubemap = target != nullptr && target->Is<Cubemap>() ? static_cast<Cubemap*>(target) : nullptr;
    RenderTexture* cube = target != nullptr && target->Is<RenderTexture>() ? static_cast<RenderTexture*>(target) : nullptr;
    GfxDevice& device = GetGfxDevice();
    int colorFormat = 0;
    int samples = 1;
    int faceSize = 0;
    if (cubemap != nullptr)
    {
        // The faces arrive through ReadPixels, which writes into the texture's own data, so that
        // data has to be accessible.
        if (!cubemap->IsReadable())
        {
            ErrorStringObject(Format("Unable to render to cubemap for camera with name '%s'. Make sure it's marked as 'Readable'.", CubeCameraName(camera)).c_str(),
                              cameraID);
            return false;
        }
        if (!IsCubemapRenderFormat(cubemap->GetTextureFormat()))
        {
            ErrorStringObject(Format("Unsupported texture format while rendering to cubemap for camera with name '%s'. Needs to be RGBA32, ARGB32, RGB24, "
                                     "RGBAFloat or RGBAHalf.",
                                     CubeCameraName(camera))
                                  .c_str(),
                              cameraID);
            return false;
        }
        // The temporary takes the device's default render format, not the cubemap's own; the
        // read-back bridges the difference.
        colorFormat = device.GetDefaultRenderTextureFormat();
        faceSize = cubemap->GetDataWidth();
    }
    else if (cube != nullptr)
    {
        if (cube->GetDimension() != 4)
        {
            ErrorStringObject(Format("Render texture must be a cubemap for camera with name '%s'", CubeCameraName(camera)).c_str(), cameraID);
            return false;
        }
        colorFormat = cube->GetColorFormat();
        // An anti-aliasing value of zero is raised to one sample, the same count a cubemap texture
        // uses.
        samples = std::max(cube->GetAntiAliasing(), 1);
        faceSize = cube->GetWidth();
    }
    else
    {
        ErrorStringObject(Format("A valid cubemap texture or render texture must be provided for camera with name '%s'.", CubeCameraName(camera)).c_str(),
                          cameraID);
        return false;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Missing device features end the call without a log entry, unlike an unsuitable target.
    if (!caps.hasRenderToTexture || !caps.hasCubeRenderTextures)
        return false;
    // The context is needed both for drawing and for the copies, and a face size of zero would ask
    // the pool for an empty texture.
    ShaderPassContext* context = GetGlobalPassContext();
    if (context == nullptr || faceSize <= 0)
        return false;
    // A factor below one would ask for an empty temporary.
    supersample = std::max(supersample, 1);

    // Opens a frame only when none is open and remembers that, so a capture made inside a running
    // frame does not end it for the code around it.
    const bool beganFrame = !device.GetRenderState().insideFrame;
    if (beganFrame)
        device.BeginFrame();
    UpdateRenderersAndLights();

    RenderBufferManager* pool = GetRenderBufferManager();
    // One temporary serves all faces. Its side is faceSize times supersample, so faces of 128 with
    // a factor of 2 render at 256 x 256.
    RenderTexture* temporary = pool != nullptr ? pool->GetTempBuffer(faceSize * supersample, faceSize * supersample, 2, colorFormat, 0, 0, samples, 0) : nullptr;
    if (temporary == nullptr)
    {
        ErrorStringObject(
            Format("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", CubeCameraName(camera)).c_str(), cameraID);
        if (beganFrame)
            device.EndFrame();
        return false;
    }

    CameraRenderOldState oldState;
    // Saved before the camera is pointed at the temporary, so that Restore brings back the state
    // from before the capture.
    oldState.Save(device);
    const int32_t oldTarget = camera.GetTargetTextureID();
    const int32_t oldCurrentTarget = camera.GetCurrentTargetTexture();
    camera.SetTargetTexture(temporary->GetInstanceID());
    {
        // Lives until the end of this block, so it is undone after the camera has been restored
        // and before the frame is ended.
        SingleCameraStackScope stackScope(camera);

        const int oldPath = camera.GetRenderingPath();
        const float oldFov = camera.GetFov();
        const float oldAspect = camera.GetAspect();
        const bool oldImplicitAspect = camera.IsImplicitAspect();
        const Camera::SavedMatrices oldMatrices = camera.GetSavedMatrices();
        // A view of 90 degrees with aspect 1 covers exactly one cube face: the half width is
        // tan(45 degrees) = 1 at distance 1, so neighbouring faces meet without gap or overlap.
        camera.SetFov(90.0f);
        camera.SetAspect(1.0f);
        const int actualPath = camera.CalculateRenderingPath();
        // Paths 1 and 3 stay as they are; a camera that would use any other path renders its faces
        // with path 1.
        if (actualPath != 1 && actualPath != 3)
            camera.SetRenderingPath(1);

        // The face views look at the scene mirrored: the winding flips with them.
        const bool oldBackface = device.GetRenderState().userBackface;
        device.SetUserBackfaceMode(true);
        // Has to come before the loop, since a discard between faces could throw away those
        // already copied in.
        if (cube != nullptr)
            cube->DiscardContents();

        const CameraServices& services = GetCameraServices();
        // Both service pointers are optional. Without the query the camera renders along the
        // built-in path.
        const bool throughPipeline = services.isRenderPipelineActive != nullptr && services.isRenderPipelineActive();
        const Vector3f position = camera.GetPosition();
        for (int face = 0; face < 6; ++face)
        {
            // Bit i selects face i: a mask of 33 (binary 100001) renders faces 0 and 5, which are
            // +X and -Z.
            if ((faceMask & (1 << face)) == 0)
                continue;
            // Set again for every face, so that a target left behind by the callback or by the
            // previous render does not carry over.
            camera.SetCurrentTargetTexture(temporary->GetInstanceID());
            SetCubeStereoEye(*context, device, stereoEye, true);
            camera.SetWorldToCameraMatrix(CubeFaceWorldToCamera(face, position));

            CullResults* results = VELTO_NEW(CullResults, kMemTempJobAlloc);
            // A render pipeline does not use these results, so with one active the callback
            // receives them without any culling done here.
            if (!throughPipeline)
                camera.CullForRender(0, 0, *results);
            // Runs between culling and drawing; on the built-in path Render takes this same
            // object, so changes to the visible set take effect.
            if (callback != nullptr)
                callback(camera, *results, callbackData);
            camera.UpdateVelocity();
            if (throughPipeline)
            {
                if (services.renderWithRenderPipeline != nullptr)
                    services.renderWithRenderPipeline(camera);
            }
            else
            {
                camera.Render(*results, *context, kRenderFlagEvenWhenDisabled | kRenderFlagSetViewport, Camera::DefaultPerformRenderFunction());
                if (services.clearCameraIntermediateRenderers != nullptr)
                    services.clearCameraIntermediateRenderers(cameraID);
            }
            DeleteCullingResults(results);
            // The keyword goes off before the copy, so that the blit does not run with the stereo
            // variant enabled.
            SetCubeStereoEye(*context, device, stereoEye, false);

            CopyRenderedCubeFace(*context, *temporary, cubemap, cube, face, faceSize, colorFormat, supersample, camera);
        }

        // Everything the capture changed on the camera goes back, its explicit view matrix too.
        camera.SetRenderingPath(oldPath);
        // Resetting makes the view follow the camera's transform again. Writing the saved matrix
        // back in that case would leave it fixed as an explicit one.
        if (oldMatrices.implicitWorldToCamera)
            camera.ResetWorldToCameraMatrix();
        else
            camera.SetWorldToCameraMatrix(oldMatrices.worldToCamera);
        camera.SetFov(oldFov);
        camera.SetTargetTexture(oldTarget);
        camera.SetCurrentTargetTexture(oldCurrentTarget);
        // Same rule as for the view matrix: an aspect that was implicit must become implicit
        // again, not be pinned to its old number.
        if (oldImplicitAspect)
            camera.ResetAspect();
        else
            camera.SetAspect(oldAspect);
        oldState.Restore(device);
        device.SetUserBackfaceMode(oldBackface);
        // Returned to the pool only after the camera's targets are restored, so the camera no
        // longer refers to a texture the pool may hand to someone else.
        ReleaseCubeTemporary(temporary);
        // One Apply after the loop covers all faces read back, instead of one for each face.
        if (cubemap != nullptr)
            cubemap->Apply(true, false);
    }
    if (beganFrame)
        device.EndFrame();
    return true;
}

// Draws with the pass set last: both callers call SetPass just before and leave the face out when
// it gives -1.
void DrawCubeFace(GfxDevice& device, ShaderPropertySheet& properties, RenderTexture* target, int mip, int face, float z)
{
    (void)RenderTexture::SetActive(target, mip, face, 0, 0);
    // No device of this system asks for a clear of the face before it is drawn over whole.
    device.SetShaderPropertiesCopied(properties);
    // The same sheet serves every face of an operation; emptying it here keeps one quad's values
    // from reaching the next.
    properties.Clear(true);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Corners (0, 0), (0, 1), (1, 1), (1, 0) carry c0, c3, c2, c1.
    const int coordOfCorner[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, 0xFFFFFFFFu);
    for (int corner = 0; corner < 4; ++corner)
    {
        // For face 0, corner (0, 0) gets (1, 1, 1), (0, 1) gets (1, -1, 1), (1, 1) gets (1, -1,
        // -1) and (1, 0) gets (1, 1, -1). The middle of the quad interpolates to (1, 0, 0), the +X
        // axis.
        const float* coord = kCubeFaceCoords[face][coordOfCorner[corner]];
        // The coordinate goes first because a vertex takes the one that is current when it is
        // issued.
        device.ImmediateTexCoordAll(coord[0], coord[1], coord[2]);
        device.ImmediateVertex(corners[corner][0], corners[corner][1], z);
    }
    device.ImmediateEnd();
}

bool CubemapBlend(Texture* a, Texture* b, RenderTexture* destination, float t)
{
    Material* material = GetCubeMaterial(kCubeBlendMaterial);
    ShaderPassContext* context = GetGlobalPassContext();
    // A null destination or a missing pass context also gives false, before any material value is
    // changed.
    if (material == nullptr || destination == nullptr || context == nullptr)
        return false;
    material->SetTextureFromScript(ShaderPropertyNameToID("_TexA"), a);
    material->SetTextureFromScript(ShaderPropertyNameToID("_TexB"), b);
    material->SetFloatFromScript(ShaderPropertyNameToID("_value"), std::clamp(t, 0.0f, 1.0f));
    const int level = ShaderPropertyNameToID("_Level");

    GfxDevice& device = GetGfxDevice();
    {
        DeviceMVPMatricesState matrices(device);
        LoadCubeFaceMatrices(device);
        ShaderPropertySheet sheet(kMemTempAlloc);
        const int size = destination->GetWidth();
        // Ends at the first level whose size shifts to zero. A cube of 128 has levels 0 to 7 with
        // sizes 128 down to 1, and 128 >> 8 is 0.
        for (int mip = 0; CubeLevelSize(size, mip) > 0; ++mip)
        {
            for (int face = 0; face < 6; ++face)
            {
                // Must precede SetPass, which applies the material's values; a level set later
                // would reach only the next quad.
                material->SetFloatFromScript(level, float(mip));
                if (material->SetPass(0, *context, 0) == -1)
                    continue;
                DrawCubeFace(device, sheet, destination, mip, face, 0.1f);
            }
            // A destination without mip maps, or with flag 0x200 set, gets its base level only.
            if (!destination->GetMipMap() || (destination->GetFlags() & 0x200) != 0)
                break;
        }
        (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    return true;
}

// Computes J = 2 x size x (level / 6)^1.9 and turns it into a level, linear between powers of two.
// For size 128 and level 3, J is about 68.6; the power below is 64 (k = 6), so the result is 5 +
// 4.6 / 64, about 5.07. Level 6 gives J = 256 and exactly 7.
float CubemapGlossySourceLevel(int level, int lastLevel, int size)
{
    if (level >= lastLevel)
        return 7.0f;
    const double base = double(level) / 6.0;
    const double j = std::pow(base, 1.9) * 2.0 * double(size);
    // Below one texel's worth (cubes under 16 texels) no power of two lies at or below J: the
    // sharpest level is read.
    if (j < 1.0)
        return 0.0f;
    // The search starts at 256, so a larger J continues along the last straight line: 512 gives 7
    // + 256 / 256 = 8.
    int k = 8;
    while (k > 0 && double(1 << k) > j)
        --k;
    const double low = double(1 << k);
    const double sourceLevel = double(k - 1) + (j - low) / (2.0 * low - low);
    // J from 1 up to 2 has k = 0 and gives a negative level, for example -0.5 for 1.5, which is
    // raised to the sharpest level.
    return float(std::max(sourceLevel, 0.0));
}

// Blurs each level from the one above it, writing odd levels to the second texture and even ones
// to the first, so no draw reads the texture it writes when the two differ. Afterwards the results
// are gathered in the first, either resampled for gloss or by copying the odd levels back.
int CubemapFilterMips(RenderTexture* first, RenderTexture* second, bool flagBlurFromFirst, int faceMask, int firstBlurLevel, int lastBlurLevel, bool glossyPass)
{
    if (first == nullptr || second == nullptr)
        return -1;
    Material* copy = GetCubeMaterial(kCubeCopyMaterial);
    Material* blur = GetCubeMaterial(kCubeBlurMaterial);
    ShaderPassContext* context = GetGlobalPassContext();
    if (copy == nullptr || blur == nullptr || context == nullptr)
        return -1;
    // The chain reads one texture's level while writing the other's: both must be cubes of one size.
    const int size = first->GetWidth();
    if (first->GetDimension() != 4 || second->GetDimension() != 4 || second->GetWidth() != size || size <= 0)
        return -1;
    // Both stay in mode 0 while blurring. The first is switched to mode 2 only with a result of 1.
    first->SetFilterMode(0);
    second->SetFilterMode(0);

    GfxDevice& device = GetGfxDevice();
    if (!device.GetRenderState().insideFrame)
        device.BeginFrame();
    const int mainTex = ShaderPropertyNameToID("_MainTex");
    const int levelName = ShaderPropertyNameToID("_Level");
    const int texelName = ShaderPropertyNameToID("_Texel");
    const int scaleName = ShaderPropertyNameToID("_Scale");
    const int radiusName = ShaderPropertyNameToID("_Radius");
    // When the same texture is passed twice, copying a level onto itself is pointless, so those
    // copies are left out.
    const bool differ = first != second;

    int lastLevel = 0;
    // Finds the level of one texel: 7 for a size of 128, 6 for 100 (100, 50, 25, 12, 6, 3, 1) and
    // 0 for a size of 1.
    while (CubeLevelSize(size, lastLevel + 1) >= 1)
        ++lastLevel;

    int result = 0;
    {
        DeviceMVPMatricesState matrices(device);
        LoadCubeFaceMatrices(device);
        ShaderPropertySheet sheet(kMemTempAlloc);
        float z = kCubeFirstQuadDepth;
        // Captures z by reference, so the depth keeps falling across all passes and each quad lies
        // one step below the previous one, even where the pass could not be set.
        auto drawFaces = [&](Material& material, RenderTexture* source, RenderTexture* destination, int mip, float sourceLevel) {
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1 << face)) == 0)
                    continue;
                material.SetTextureFromScript(mainTex, source);
                material.SetFloatFromScript(levelName, sourceLevel);
                if (material.SetPass(0, *context, 0) != -1)
                    DrawCubeFace(device, sheet, destination, mip, face, z);
                z -= kCubeQuadDepthStep;
            }
        };

        bool reachedOneTexel = false;
        for (int level = 1; level <= lastLevel && level <= lastBlurLevel; ++level)
        {
            // With firstBlurLevel 4, level 4 reads level 3 of the second texture, which no blur
            // step has written; level 3 is therefore copied over first. With 3 the source is level
            // 2 of the first texture and no copy is needed.
            if (level < firstBlurLevel)
            {
                // An even first blur level reads the second texture's level below it.
                if (level == firstBlurLevel - 1 && firstBlurLevel % 2 == 0 && differ && !flagBlurFromFirst)
                    drawFaces(*copy, first, second, level, float(level));
                continue;
            }
            if (level == lastLevel)
                reachedOneTexel = true;
            // One texel of the level being written, not of the one being read: level 2 of a 128
            // cube gives 1/32.
            blur->SetFloatFromScript(texelName, 1.0f / float(CubeLevelSize(size, level)));
            blur->SetFloatFromScript(scaleName, 1.0f);
            blur->SetFloatFromScript(radiusName, 3.0f);
            const bool odd = level % 2 == 1;
            // For levels 1 to 3: first level 0 goes to second level 1, that to first level 2, and
            // that to second level 3.
            drawFaces(*blur, odd ? first : second, odd ? second : first, level, float(level - 1));
        }

        // Runs only when the blur went down to one texel. Odd blurred levels are already in the
        // second texture, so the rest is copied: with firstBlurLevel 3 and lastLevel 7 these are
        // levels 0, 1, 2, 4 and 6.
        if (glossyPass && reachedOneTexel)
        {
            // The second texture gets the whole blurred chain, then each level of the first is
            // resampled from it.
            for (int level = 0; level <= lastLevel; ++level)
                if (differ && (level < firstBlurLevel || level % 2 == 0))
                    drawFaces(*copy, first, second, level, float(level));
            second->SetFilterMode(2);
            // Starts at 1, leaving the sharp base level of the first texture alone. The second now
            // holds the whole chain, so overwriting the first does not disturb the source.
            for (int level = 1; level <= lastLevel; ++level)
                drawFaces(*copy, second, first, level, CubemapGlossySourceLevel(level, lastLevel, size));
            // Bit 32 is face 5, so a call whose mask lacks that face reports 0 even though it drew
            // its faces.
            result = (faceMask & 32) != 0 ? 1 : 0;
        }
        else if (differ && size >= 2)
        {
            // Even blurred levels are already in the first texture; only the odd ones have to come
            // back. The value -1 stands for no copy.
            int lastCopied = -1;
            for (int level = std::max(firstBlurLevel, 1); level <= lastBlurLevel && level <= lastLevel; ++level)
                if (level % 2 == 1)
                {
                    drawFaces(*copy, second, first, level, float(level));
                    lastCopied = level;
                }
            // The test for -1 must come before CubeLevelSize, which would shift by it. With size
            // 128 and levels 1 to 7 the last copy is level 7 of size 1; stopping at level 5, of
            // size 4, gives 0.
            result = (faceMask & 32) != 0 && lastCopied >= 0 && CubeLevelSize(size, lastCopied) == 1 ? 1 : 0;
        }
        (void)RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }
    if (result == 1)
        first->SetFilterMode(2);
    return result;
}
