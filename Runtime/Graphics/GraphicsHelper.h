#pragma once
// Main-thread graphics helpers between callers (render loops, the scripting API) and the device:
// the GL matrix stacks behind push and pop, the GL begin modes, the full-screen quad in a
// dynamic-VBO chunk, and the projection of one cube-map face into spherical harmonics.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/MatrixStack.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class GfxDevice;
class MeshVertexFormat;
class ShaderPropertySheet;
class SphericalHarmonicsL2;
struct DynamicVBOChunkHandle;
struct RenderSurfaceBase;

// The GL matrix stacks: world, view and projection, and per stereo eye the projection, view and
// world-to-camera stacks. All nine start at depth 1 with identity on top.
struct GLMatrixStacks
{
    MatrixStack world;
    MatrixStack view;
    MatrixStack projection;
    MatrixStack stereo[2][3];  // [eye][projection, view, world-to-camera]

    void Reset();
};
GLMatrixStacks& GetGLMatrixStacks();

// The immediate-mode renderer's two colour constants, in 0..255 terms.
inline constexpr ColorRGBA32 kImmediateModeColors[2] = {ColorRGBA32(34, 44, 54, 255), ColorRGBA32(35, 31, 32, 255)};

// Clears the active target (flags: bit 0 colour, bit 1 depth, bit 2 stencil): through the device
// when the viewport covers the whole target (or the device clears any viewport) and no single
// stereo eye is selected; otherwise with a quad of the clear shader (DrawClearQuad).
void GraphicsHelperClear(GfxDevice& device, int flags, const float color[4], float depth, uint32_t stencil, const ShaderPropertySheet* properties);
// The clear shader's pass (flags & 7) on a full-screen quad at depth -100 of an orthographic volume
// from -1 to 100, the device's matrices and wireframe state kept. Nothing without a clear shader of
// eight passes.
void DrawClearQuad(GfxDevice& device, int flags, const float color[4], const ShaderPropertySheet* properties);
// Whether the device viewport covers the whole active render surface at the current mip level.
bool IsFullTargetViewport(const GfxDevice& device);

// The render-target setup of up to eight colour surfaces and the depth surface (or none), taking
// each surface's pending load and store actions into the setup and resetting them to 0.
RenderTargetSetup TakeRenderTargetSetupFromSurfaces(int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel, int cubeFace,
                                                    int depthSlice, uint32_t flags);
// Sets up to eight colour surfaces and the depth surface (or none) as the device's render targets,
// taking each surface's pending load and store actions into the setup and resetting them to 0.
// Colour surfaces beyond eight are left out.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int mipLevel, int cubeFace,
                                  int depthSlice, uint32_t flags);

// Saves the device's view, world and projection (as set); with single-pass stereo on, also each
// eye's projection, view and world-to-camera matrices.
void GLPushMatrix(GfxDevice& device);
// Puts back projection, view and world (in this order), and with stereo each eye's matrices.
void GLPopMatrix(GfxDevice& device);

// The immediate topology of a script GL mode (1 lines, 2 line strip, 4 triangles, 5 triangle strip,
// 7 quads); false for any other mode (the binding raises "Invalid mode for GL.Begin: %i").
[[nodiscard]] bool GetGLBeginTopology(int mode, GfxPrimitiveType* outTopology);
// The clear flags of GL clear: colour when asked, depth and stencil together.
int GetGLClearFlags(bool clearDepth, bool clearColor);

// Reserves a 4-vertex quad chunk (position float3 and uv float2, 20 bytes a vertex) in the device's
// dynamic VBO covering 0..1 at z 0.1 with the texture rectangle (V swapped when flipV) and releases
// it with 4 vertices. False when no chunk could be reserved.
[[nodiscard]] bool FillFullScreenQuad(GfxDevice& device, bool flipV, float x, float y, float width, float height, DynamicVBOChunkHandle& outChunk);

// The full-screen quad's static vertex format (position and first texture coordinate, channel mask
// 17), resolved while graphics run; null before.
inline constexpr uint32_t kFullScreenQuadChannels = 17;
MeshVertexFormat* GetFullScreenQuadVertexFormat();

inline constexpr int kCubeFaceFormatARGB32 = 5;
inline constexpr int kCubeFaceFormatARGBFloat = 6;
// Adds one square cube-map face (side n, pixels in format 5 (8-bit ARGB) or 6 (float ARGB)) to the
// destination, weighted so that six faces cover the sphere. Other formats, and a face of side 0
// or without pixels, add nothing.
void ProjectCubeFaceToSH(SphericalHarmonicsL2& destination, const void* pixels, int size, int format, const Vector3f& centre, const Vector3f& right,
                         const Vector3f& up, bool gammaToLinear);
