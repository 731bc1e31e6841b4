/*
 * Sits between callers and GfxDevice: it saves and restores matrices, binds render targets,
 * clears, builds full-screen quads and projects cube faces into spherical harmonics. Pushes and
 * pops share one file-level set of matrix stacks, so they have to be balanced by the caller. A
 * clear goes to the device when viewport, stereo state and capabilities allow it; otherwise a quad
 * is drawn through a shader pass supplied by the device services. The cube face projection touches
 * no device and adds its result to the caller's harmonics.
 */
#include "Runtime/Graphics/GraphicsHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/StereoRenderState.h"
#include "Runtime/Graphics/MeshVertexFormat.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

namespace
{
    GLMatrixStacks s_GLMatrixStacks;
    // Position k here is also the second index of the stereo stacks, so push and pop have to walk
    // the same order.
    constexpr int kStereoKinds[3] = {kStereoMatrixProjection, kStereoMatrixView, kStereoMatrixWorldToCamera};
}

void GLMatrixStacks::Reset()
{
    world.Reset();
    view.Reset();
    projection.Reset();
    for (auto& eye : stereo)
        for (MatrixStack& stack : eye)
            stack.Reset();
}

GLMatrixStacks& GetGLMatrixStacks() { return s_GLMatrixStacks; }

// Saves the device's current matrices and leaves the device as it was. The stereo stacks are
// pushed only in single-pass stereo. GLPopMatrix tests the mode again at its own time, so the mode
// must not change between a push and its pop, or the stereo stacks lose their balance.
void GLPushMatrix(GfxDevice& device)
{
    GLMatrixStacks& stacks = s_GLMatrixStacks;
    stacks.view.Push(device.GetViewMatrix());
    stacks.world.Push(device.GetWorldMatrix());
    stacks.projection.Push(device.GetProjectionMatrix());
    if (device.GetSinglePassStereoMode() == 0)
        return;
    for (int eye = 0; eye < 2; ++eye)
        for (int k = 0; k < 3; ++k)
            stacks.stereo[eye][k].Push(device.GetStereoMatrix(eye, kStereoKinds[k]));
}

void GLPopMatrix(GfxDevice& device)
{
    GLMatrixStacks& stacks = s_GLMatrixStacks;
    stacks.projection.Pop();
    stacks.view.Pop();
    stacks.world.Pop();
    device.SetProjectionMatrix(stacks.projection.GetMatrix());
    device.SetViewMatrix(stacks.view.GetMatrix());
    // World follows view because SetViewMatrix resets the world matrix; in the other order the
    // restored world would be lost.
    device.SetWorldMatrix(stacks.world.GetMatrix());
    if (device.GetSinglePassStereoMode() == 0)
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        for (int k = 0; k < 3; ++k)
        {
            stacks.stereo[eye][k].Pop();
            device.SetStereoMatrix(eye, kStereoKinds[k], stacks.stereo[eye][k].GetMatrix());
        }
    }
}

// Moves the load and store actions out of the surfaces into the setup. They serve one bind: a
// surface with load action 2 hands over 2 and is left with 0, so the next setup built from it
// reads 0 unless someone sets the action again.
RenderTargetSetup TakeRenderTargetSetupFromSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel, int cubeFace,
                                                    int depthSlice, uint32_t flags)
{
    RenderTargetSetup setup;
    // A negative count becomes 0, in which case colors is never read; a count above the limit
    // drops the surplus surfaces.
    setup.colorCount = std::clamp(count, 0, int(kMaxColorRenderTargets));
    for (int i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* surface = colors[i];
        // A null entry keeps its slot, so later targets do not shift down; its actions stay at the
        // setup's defaults.
        setup.color[i] = surface;
        if (surface != nullptr)
        {
            setup.colorLoadAction[i] = surface->loadAction;
            setup.colorStoreAction[i] = surface->storeAction;
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }
    setup.depth = depth;
    if (depth != nullptr)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = 0;
        depth->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = flags;
    return setup;
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel, int cubeFace,
                                  int depthSlice, uint32_t flags)
{
    device.SetRenderTargets(TakeRenderTargetSetupFromSurfaces(count, colors, depth, mipLevel, cubeFace, depthSlice, flags));
}

namespace
{
    // The full-screen quad's vertices: position and the first texture coordinate.
    struct FullScreenQuadFormat
    {
        StaticVertexFormat record;
        FullScreenQuadFormat() { RegisterStaticVertexFormat(record, kFullScreenQuadChannels); }
    };
    FullScreenQuadFormat s_FullScreenQuadFormat;
}

MeshVertexFormat* GetFullScreenQuadVertexFormat()
{
    return s_FullScreenQuadFormat.record.resolved;
}

// Compares the viewport with the size of the active mip, taken from colour target 0 or, without
// one, from the depth surface. A 256x2 surface at mip 3 measures 32x1, because 2 >> 3 gives 0 and
// is raised to 1. With neither surface bound the answer is true.
bool IsFullTargetViewport(const GfxDevice& device)
{
    const RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(0);
    if (surface == nullptr)
        surface = device.GetActiveRenderDepthSurface();
    if (surface == nullptr)
        return true;
    const int mip = device.GetRenderState().activeMipLevel;
    const int width = std::max(surface->width >> mip, 1);
    const int height = std::max(surface->height >> mip, 1);
    const RectInt viewport = device.GetViewport();
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

void GraphicsHelperClear(GfxDevice& device, int flags, const float color[4], float depth, uint32_t stencil, const ShaderPropertySheet* properties)
{
    const int eyeMask = device.GetStereoActiveEye();
    const int stereoMode = device.GetSinglePassStereoMode();
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The device clear needs three things together: a viewport it can handle, no stereo or both
    // eyes active (mask 3), and no capability that forces the shader. A partial viewport on a
    // device without clearsAnyViewport therefore takes the quad.
    if ((IsFullTargetViewport(device) || caps.clearsAnyViewport) && (stereoMode == 0 || eyeMask == 3) && !caps.forcesShaderClear)
    {
        device.Clear(flags, color, depth, stencil);
        return;
    }
    DrawClearQuad(device, flags, color, properties);
}

void DrawClearQuad(GfxDevice& device, int flags, const float color[4], const ShaderPropertySheet* properties)
{
    int (*applyPass)(int, const ShaderPropertySheet*) = GetGfxDeviceServices().applyClearShaderPass;
    // Leaves before any matrix is changed, so without the callback nothing is drawn and no state
    // needs restoring.
    if (applyPass == nullptr)
        return;
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    Matrix4x4f ortho, identity;
    // Maps the unit square to the whole viewport, so corners at 0 and 1 cover exactly the area to
    // clear.
    ortho.SetOrtho(0, 1, 0, 1, -1, 100);
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    if (device.GetSinglePassStereoMode() != 0)
    {
        for (int eye = 0; eye < 2; ++eye)
        {
            device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(eye, kStereoMatrixView, identity);
            device.SetStereoMatrix(eye, kStereoMatrixWorldToCamera, identity);
        }
    }
    const int channels = applyPass(flags & 7, properties);
    // A negative result means there is no pass to draw with; the matrices are still restored
    // below.
    if (channels >= 0)
    {
        const bool wireframe = device.GetWireframe();
        // In wireframe only the quad's edges would be filled, so it is switched off for the draw
        // and put back afterwards.
        device.SetWireframe(false);
        device.ImmediateBegin(kPrimitiveQuads, (uint32_t)channels);
        device.ImmediateColor(color[0], color[1], color[2], color[3]);
        device.ImmediateVertex(0, 0, -100);
        device.ImmediateVertex(0, 1, -100);
        device.ImmediateVertex(1, 1, -100);
        device.ImmediateVertex(1, 0, -100);
        device.ImmediateEnd();
        device.SetWireframe(wireframe);
    }
    // Setting the view resets the world matrix: the world goes back last.
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Modes outside the list, such as 0, 3 or 6, return false and leave outTopology unwritten.
bool GetGLBeginTopology(int mode, GfxPrimitiveType* outTopology)
{
    GfxPrimitiveType topology;
    switch (mode)
    {
        case 1: topology = kPrimitiveLines; break;
        case 2: topology = kPrimitiveLineStrip; break;
        case 4: topology = kPrimitiveTriangles; break;
        case 5: topology = kPrimitiveTriangleStrip; break;
        case 7: topology = kPrimitiveQuads; break;
        default: return false;
    }
    *outTopology = topology;
    return true;
}

// Depth sets two bits at once: depth alone gives 6, colour alone 1, both 7, which is the full
// range DrawClearQuad keeps with its mask.
int GetGLClearFlags(bool clearDepth, bool clearColor) { return (clearColor ? 1 : 0) | (clearDepth ? 6 : 0); }

// Writes four vertices of five floats, 20 bytes apiece, into a dynamic chunk. The caller may draw
// outChunk only when this returns true.
bool FillFullScreenQuad(GfxDevice& device, bool flipV, float x, float y, float width, float height, DynamicVBOChunkHandle& outChunk)
{
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr || !vbo->GetChunk(20, 4, 0, kPrimitiveQuads, &outChunk) || outChunk.vbPtr == nullptr)
        return false;
    // Here a is the v at the quad's y = 0 edge and b the v at y = 1. With y 0.25 and height 0.5
    // they are 0.25 and 0.75; flipped, 0.75 and 0.25.
    const float a = flipV ? y + height : y;
    const float b = flipV ? y : y + height;
    const float vertices[4][5] = {
        {0, 0, 0.1f, x, a},
        {0, 1, 0.1f, x, b},
        {1, 1, 0.1f, x + width, b},
        {1, 0, 0.1f, x + width, a},
    };
    std::memcpy(outChunk.vbPtr, vertices, sizeof(vertices));
    vbo->ReleaseChunk(outChunk, 4, 0);
    return true;
}

namespace
{
    // Uses the sRGB curve up to 1 and a plain 2.2 power above it for HDR values: 0.5 becomes about
    // 0.214, 2 about 4.59. Negative input stays on the linear segment and never reaches pow.
    float GammaToLinear(float c)
    {
        if (c <= 0.04045f)
            return c / 12.92f;
        if (c < 1.0f)
            return std::pow((c + 0.055f) / 1.055f, 2.4f);
        if (c == 1.0f)
            return 1.0f;
        return std::pow(c, 2.2f);
    }
}

// Sums the face's texels into nine coefficients per colour channel. Pixels are tightly packed
// rows, the first at the -up edge. The axes should be perpendicular unit vectors, since the weight
// relies on it. Unsupported input leaves destination untouched.
void ProjectCubeFaceToSH(SphericalHarmonicsL2& destination, const void* pixels, int size, int format, const Vector3f& centre, const Vector3f& right,
                         const Vector3f& up, bool gammaToLinear)
{
    if ((format != kCubeFaceFormatARGB32 && format != kCubeFaceFormatARGBFloat) || pixels == nullptr || size <= 0)
        return;
    double accumulators[3][9] = {};
    double weightSum = 0.0;
    const float step = 2.0f / (float)size;
    for (int i = 0; i < size; ++i)
    {
        // Samples texel centres: size 4 gives -0.75, -0.25, 0.25 and 0.75.
        const float v = 1.0f / (float)size - 1.0f + step * (float)i;
        for (int j = 0; j < size; ++j)
        {
            const float u = 1.0f / (float)size - 1.0f + step * (float)j;
            const Vector3f d = Normalize(centre + right * u + up * v);
            // s is the squared distance to the texel on the cube face, and s to the power 1.5
            // makes the weight follow the solid angle: near 4 at the centre, about 0.77 towards a
            // corner.
            const float s = 1.0f + u * u + v * v;
            const float weight = 4.0f / (s * std::sqrt(s));
            float color[3];
            // Widened before multiplying, so a large face cannot overflow int.
            const size_t pixel = (size_t)i * (size_t)size + (size_t)j;
            if (format == kCubeFaceFormatARGB32)
            {
                const uint8_t* argb = static_cast<const uint8_t*>(pixels) + pixel * 4;
                // Alpha comes first in both layouts, hence the offset of 1.
                for (int c = 0; c < 3; ++c)
                    color[c] = (float)argb[1 + c] / 255.0f;
            }
            else
            {
                const float* argb = static_cast<const float*>(pixels) + pixel * 4;
                for (int c = 0; c < 3; ++c)
                    color[c] = argb[1 + c];
            }
            if (gammaToLinear)
                for (float& c : color)
                    c = GammaToLinear(c);
            const float basis[9] = {0.2820948f,
                                    -0.4886025f * d.y,
                                    0.4886025f * d.z,
                                    -0.4886025f * d.x,
                                    1.0925485f * d.x * d.y,
                                    -1.0925485f * d.y * d.z,
                                    0.9461747f * (d.z * d.z - 1.0f / 3.0f),
                                    -1.0925485f * d.x * d.z,
                                    0.5462742f * (d.x * d.x - d.y * d.y)};
            for (int c = 0; c < 3; ++c)
                for (int k = 0; k < 9; ++k)
                    accumulators[c][k] += (double)(basis[k] * weight * color[c]);
            weightSum += weight;
        }
    }
    // Signs match those in basis, so they cancel in the product and the stored coefficients suit
    // unsigned polynomials.
    static const float kFactors[9] = {0.2820948f, -0.3257350f, 0.3257350f, -0.3257350f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};
    SphericalHarmonicsL2 face;
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            face.GetCoefficient(c, k) = (float)accumulators[c][k] * kFactors[k];
    // Scales the weights to a sixth of the sphere, so six faces added to one destination complete
    // it. A constant face of 1 contributes 0.2820948 * 0.2820948 * 4 pi / 6, or 1/6, to the first
    // coefficient, and six of them give 1.
    destination.AddWeighted(face, (float)(4.0 * M_PI / weightSum / 6.0));
}
