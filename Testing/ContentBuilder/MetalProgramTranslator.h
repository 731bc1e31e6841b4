#pragma once
// Derives a variant's Metal programs from its OpenGL ES text, so that every shader the content
// builder writes carries a program for each device the player offers. The text is the one the
// OpenGL ES device compiles (a shared part, then "#ifdef VERTEX" and "#ifdef FRAGMENT" blocks, with
// the variant's keywords defined in it); each stage is preprocessed with its own stage defined, its
// declarations become the Metal interface and its functions are rewritten in Metal shading language:
//  - uniforms: the stage's constant buffer ("VGlobals" or "FGlobals" at buffer 0), laid out in
//    declaration order with Metal's alignments, its parameters at those byte offsets;
//  - samplers: a texture and a sampler argument at the slot of the variant's texture of that name
//    (the first free slot where the variant places none);
//  - storage blocks of one runtime-sized array: a device pointer at buffer 16 + their binding;
//  - one instancing block a stage ("VeltoInstancing..." holding one array of a structure): a
//    constant buffer of its own at buffer 15, the structure's members at Metal's alignments;
//  - vertex inputs: stage-in attributes numbered by the mesh channel their name binds to;
//  - the vertex outputs and fragment inputs: one interpolated structure; fragment outputs: colour
//    attachments by their location;
//  - every function takes the stage's context (inputs, outputs, buffer, textures) as its first
//    argument; the names the text uses for uniforms and stage variables read through it.
#include <string>
#include <utility>
#include <vector>

#include "Testing/ContentBuilder/ShaderAssetWriter.h"

namespace contentbuilder
{
    struct DerivedMetalProgram
    {
        MetalStageDescription vertex;
        MetalStageDescription fragment;
        // (mesh channel, stage-in attribute) of each vertex input.
        std::vector<std::pair<int32_t, int32_t>> channels;
    };

    // False with the reason in error when the text holds what has no Metal form here (uniform
    // blocks other than one instancing block, function-like macros, vertex inputs no mesh channel binds to, a stage without main).
    bool DeriveMetalProgram(const ShaderVariantDescription& variant, DerivedMetalProgram& out, std::string& error);

    // The description with every variant that has no Metal programs given them derived from its
    // text, and the Metal platform in its platform list. A variant whose text cannot be derived
    // stays without (the reason is written to the standard error with the shader's name).
    ShaderAssetDescription WithMetalPrograms(const ShaderAssetDescription& description);
}
