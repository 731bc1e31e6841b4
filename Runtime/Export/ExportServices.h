#pragma once
// What the graphics calls of the managed API need from modules above this layer: the render
// textures' activation of render targets and their creation from scripts, blits, volume textures,
// and the drawing of a texture into a screen rectangle. Each provider fills its members once at start-up
// (copy the current record, set the members, install it); tests install doubles the same way.
#include <cstddef>
#include <cstdint>

class Object;
struct ColorRGBAf;
struct RenderTargetSetup;

// The render targets a script asked for: the surfaces with the load and store actions taken from
// them, and the render texture (instance id, 0 for the screen) behind each colour buffer and the
// depth buffer.
struct ScriptRenderTargets
{
    const RenderTargetSetup* setup = nullptr;
    int32_t colorTextures[8] = {};
    int32_t depthTexture = 0;
};

// One Graphics.DrawTexture: screen and source rectangles (x, y, width, height), the left, right,
// top and bottom borders in pixels, the colour (8 bits a channel, red first), the border widths and
// corner radii, the pass, and the texture and material (null for none).
struct ScriptTextureDraw
{
    float screenRect[4] = {};
    float sourceRect[4] = {};
    int32_t borders[4] = {};
    uint8_t color[4] = {};
    float borderWidths[4] = {};
    float cornerRadii[4] = {};
    int32_t pass = 0;
    Object* texture = nullptr;
    Object* material = nullptr;
};

struct ExportServices
{
    // Makes the targets active through the render textures (the active render texture follows).
    // Null: the setup goes to the graphics device as it is.
    // Filled by VeltoExport.
    void (*setScriptRenderTargets)(const ScriptRenderTargets& targets) = nullptr;
    // Draws the texture into the screen rectangle of the current GUI space (logs a null texture).
    // Null: nothing is drawn.
    // Filled by VeltoIMGUI.
    void (*drawGUITexture)(const ScriptTextureDraw& draw) = nullptr;
    // Copies the source texture (null allowed) into the destination render texture (null: the
    // screen) with the built-in blit material, unit scale and no offset. Null: nothing.
    // Filled by VeltoExport.
    void (*blitTexture)(Object* source, Object* destination) = nullptr;
    // Draws the source (null allowed) into the destination (null: the screen) with the material's
    // pass (-1: every pass), unit scale and no offset, setting the destination as render target when
    // asked; slice -1 for a texture-array source, else 0. Null: nothing.
    // Filled by VeltoExport.
    void (*blitTextureWithMaterial)(Object* source, Object* destination, Object& material, int32_t pass, bool setRenderTarget, int32_t slice) = nullptr;
    // A new render texture marked as made by a script, reset, without surfaces yet; null when none
    // could be made. Null member: scripts get no native render texture.
    // Filled by VeltoExport.
    Object* (*newScriptRenderTexture)() = nullptr;
    // A new volume texture, reset and initialised with the size, format and mip chain; null (nothing
    // left behind) when the size or format is refused. Null member: creation fails.
    // Filled by VeltoExport.
    Object* (*newTexture3D)(int32_t width, int32_t height, int32_t depth, int32_t format, bool mipChain) = nullptr;
    // Uploads the volume texture's pixels (with the mip chain rebuilt when asked); with
    // makeNoLongerReadable its CPU copy is dropped after the upload. Null: nothing.
    // Filled by VeltoExport.
    void (*applyTexture3D)(Object& texture, bool updateMipmaps, bool makeNoLongerReadable) = nullptr;
    // Whether the volume texture keeps its CPU copy. Null: no volume texture is readable.
    // Filled by VeltoExport.
    bool (*isTexture3DReadable)(Object& texture) = nullptr;
    // Writes count colours into the CPU copy of the volume texture's mip level (the module reports a
    // bad level or count). Null: nothing is written.
    // Filled by VeltoExport.
    void (*setTexture3DPixels)(Object& texture, const ColorRGBAf* colors, size_t count, int32_t miplevel) = nullptr;
};

const ExportServices& GetExportServices();
// Replaces the whole record.
void InstallExportServices(const ExportServices& services);
// Back to the defaults (all null).
void ResetExportServices();
