#pragma once
// The game bundle's generated assets: meshes (box, quad, UV sphere, cylinder, capsule and track
// pieces extruded from a cross-section along z), textures (checker, stripes, gradients, flat
// colours, the title), materials, the world and title shaders and the sound bank of the game's
// music tracks and clips. Everything is made from code, so the bundle is the same on every build.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Math/Vector3.h"
#include "Testing/ContentBuilder/ShaderAssetWriter.h"
#include "Testing/ContentBuilder/SoundBankWriter.h"

class Material;
class Mesh;
class Object;
class Shader;
class Texture2D;
struct TypeRecord;

namespace contentbuilder
{
    typedef std::function<Object*(const TypeRecord*)> MakeBuiltObject;

    // ---- Meshes (readable, 16-bit indices, positions, normals and uv0; triangles face outwards) ----
    // A box of the given size centred on the origin.
    [[nodiscard]] bool BuildGameBox(Mesh& mesh, const char* name, float sizeX, float sizeY, float sizeZ);
    // A quad of the given size in the xy plane facing -z (towards a camera looking along +z).
    [[nodiscard]] bool BuildGameQuad(Mesh& mesh, const char* name, float width, float height);
    [[nodiscard]] bool BuildGameSphere(Mesh& mesh, const char* name, float radius, int rings, int segments);
    // Along y, centred on the origin, with both caps.
    [[nodiscard]] bool BuildGameCylinder(Mesh& mesh, const char* name, float radius, float height, int segments);
    // Along y, centred on the origin; height is the whole length, caps included.
    [[nodiscard]] bool BuildGameCapsule(Mesh& mesh, const char* name, float radius, float height, int segments, int rings);
    // The cross-section (points in the xy plane, in order along its surface) swept from z = 0 to
    // z = length: one band of two triangles per segment of the section; v runs along z, one repeat
    // per unit of length, u along the section. The section's outside is to the left of its
    // direction seen from +z (a floor from left to right faces up).
    struct SectionPoint
    {
        float x;
        float y;
    };
    [[nodiscard]] bool BuildGameTrackPiece(Mesh& mesh, const char* name, const std::vector<SectionPoint>& section, float length);
    // A solid of revolution around y: the profile's points (x the radius, never below 0; y the
    // height) in order, each band between two of them lit by its own slope, segments around, v from 0 to 1
    // along the profile; an end off the axis gets a flat cap.
    [[nodiscard]] bool BuildGameLathe(Mesh& mesh, const char* name, const std::vector<SectionPoint>& profile, int segments);
    // A flat outline in the xy plane, in order around the origin (which sees every point of it: a
    // cross, a star, a heart), given a thickness along z: both faces and the rim.
    [[nodiscard]] bool BuildGamePlate(Mesh& mesh, const char* name, const std::vector<SectionPoint>& outline, float depth);
    // A ball of the radius around the origin with fourteen cone spikes (along the axes and the
    // corners' diagonals) reaching spikeLength beyond it, each spikeRadius wide at its base.
    [[nodiscard]] bool BuildGameSpikedBall(Mesh& mesh, const char* name, float radius, float spikeLength, float spikeRadius);

    // A figure of boxes skinned to a tree of bones: each box moves with one bone (weight 1). Bone i
    // has the path `bones[i].path` below the figure's Animator and stands, unturned, at `position` in
    // the mesh's space in the bind pose; the mesh carries the bind poses, the paths' name hashes and
    // the first bone's as its root bone. Each box draws the texel at (u, v) of its material.
    struct FigureBone
    {
        const char* path;
        Vector3f position;
    };
    struct FigureBox
    {
        int bone;
        Vector3f centre;
        Vector3f size;
        float u, v;
    };
    [[nodiscard]] bool BuildGameFigure(Mesh& mesh, const char* name, const std::vector<FigureBone>& bones, const std::vector<FigureBox>& boxes);

    // ---- Textures (RGBA32, no mips, readable) ----
    struct TexelColour
    {
        uint8_t r, g, b, a;
    };
    typedef std::function<TexelColour(int x, int y)> TexelFunction;
    // Rows are filled from the bottom up. Point filtering when pointFilter, else bilinear; repeating.
    [[nodiscard]] bool MakeGameTexture(Texture2D& texture, const char* name, int width, int height, const TexelFunction& texel, bool pointFilter);
    TexelFunction CheckerTexels(int cell, TexelColour a, TexelColour b);
    // Bands of `width` texels across x.
    TexelFunction StripeTexels(int width, TexelColour a, TexelColour b);
    // From a at the bottom row to b at the top row (vertical) or left to right.
    TexelFunction GradientTexels(int width, int height, TexelColour a, TexelColour b, bool vertical);
    TexelFunction FlatTexels(TexelColour colour);
    // The track's surface across its cross-section (u from 0 to 1 over the section's length,
    // kTrackSectionLength units) and kTrackTextureRepeat units along it: red and white kerbs on the
    // two slopes, dark asphalt on the floor with white edge lines and two dashed lane lines between
    // the three lanes.
    inline constexpr float kTrackSectionLength = 8.3324f;
    inline constexpr float kTrackTextureRepeat = 4.0f;
    TexelColour TrackTexels(int x, int y);  // of a 64 x 64 texture
    // Grass or earth of the two colours in 8-texel tiles, speckled with lighter tufts.
    TexelFunction GroundTexels(TexelColour a, TexelColour b);
    // How often the ground's pattern repeats across its 20-unit width.
    inline constexpr float kGroundTextureRepeats = 5.0f;
    // The launch scene's title: a dark gradient with a flat gold band across the middle, so that the
    // picture's centre shows one colour.
    inline constexpr int kTitleTextureWidth = 64;
    inline constexpr int kTitleTextureHeight = 32;
    inline constexpr TexelColour kTitleBandColour = {250, 196, 40, 255};
    TexelColour TitleTexel(int x, int y);

    // ---- Materials ----
    // A material of the shader (a stand-in the shared assets map to the written shader) drawing the
    // texture as "_MainTex"; null when the class is missing.
    Material* MakeGameMaterial(const MakeBuiltObject& make, const char* name, Shader* shader, Texture2D* mainTexture);

    // ---- Shaders ----
    // "Runner/WorldScroll": the texture times the main directional light and the ambient, its uv
    // moved by "_Scroll".xy * "_Time".y (the game director writes the scroll's second component, the
    // one along the track, each frame).
    inline constexpr const char* kWorldScrollShaderName = "Runner/WorldScroll";
    ShaderAssetDescription MakeWorldScrollShaderDescription();
    // With SHADOWS_SCREEN the sun's light is scaled by the screen-space shadow texture; its shadow
    // caster pass puts the track and the ground in the camera's depth and the sun's shadow map.
    // "Runner/FigureLit": the lit texture of the samples with a shadow caster pass, so that the
    // figures and the props cast the sun's shadow.
    inline constexpr const char* kFigureShaderName = "Runner/FigureLit";
    ShaderAssetDescription MakeFigureShaderDescription();
    // "Runner/Sky": the sky box, its six faces (one pass each, behind everything) shaded from a pale
    // horizon to a deep blue overhead and a hazy grey below by the height of the view direction.
    inline constexpr const char* kSkyShaderName = "Runner/Sky";
    inline constexpr TexelColour kSkyHorizonColour = {195, 220, 240, 255};
    inline constexpr TexelColour kSkyZenithColour = {60, 120, 205, 255};
    ShaderAssetDescription MakeSkyShaderDescription();
    // "Runner/FlatFigure": the title's unlit texture with the shadow caster pass, for the test
    // character's flat-coloured figure, which still casts the sun's shadow.
    inline constexpr const char* kFlatFigureShaderName = "Runner/FlatFigure";
    ShaderAssetDescription MakeFlatFigureShaderDescription();
    // "Runner/TitleTexture": the texture alone, unlit, so that its pixels are the texture's.
    inline constexpr const char* kTitleShaderName = "Runner/TitleTexture";
    ShaderAssetDescription MakeTitleShaderDescription();

    // ---- Sound bank ----
    // One sound of the bank: its clip name and its signal (rate, frames, pitch, envelope).
    struct GameSound
    {
        const char* name;
        BankSubSound sound;
        float Length() const { return float(sound.frames) / float(sound.rate); }
    };
    // The content's own clips after them.
    inline constexpr const char* kHitClip = "Hit";
    inline constexpr const char* kPickupClip = "Pickup";
    inline constexpr const char* kBlastClip = "Blast";
    inline constexpr const char* kClickClip = "Click";
    inline constexpr const char* kRunLoopClip = "RunLoop";
    inline constexpr const char* kOverheatClip = "Overheat";
    inline constexpr const char* kNearMissClip = "NearMiss";
    // The music tracks and clips of the names table, in its order, then the content's own.
    const std::vector<GameSound>& GameSounds();
}
