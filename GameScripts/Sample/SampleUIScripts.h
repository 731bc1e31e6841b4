#pragma once
// The UI sample's scripts of "Assembly-CSharp.dll":
// - Sample.SampleImage (field `texture`): at Start builds a quad over its rect with the Mesh API and
//   hands it to its canvas renderer with the default UI material and the texture.
// - Sample.SampleLabel (fields `font`, `text`, `fontSize`, `color`): at Start lays its text out with a
//   TextGenerator over its rect (anchor upper left, the rect's pivot), turns the vertices into a mesh
//   of two triangles a quad and hands it to its canvas renderer with the default UI material and the
//   font material's texture; a rebuilt texture of its font makes it do so again.
namespace managed
{
    struct Image;
}

// Declares the two classes into the game's image (run by the sample assembly's declaration).
void DeclareSampleUIScripts(managed::Image* image);
