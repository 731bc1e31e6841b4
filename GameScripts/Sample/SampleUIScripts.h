#pragma once
// The UI sample's scripts of "Assembly-CSharp.dll":
// - Sample.SampleImage (field `texture`): at Start builds a quad over its rect with the Mesh API and
//   hands it to its canvas renderer with the default UI material and the texture. A receiver of
//   clicks: logs "SampleImage: click at (x, y)" (the pointer's screen position); its OnPressed
//   (BaseEventData), which the image's event trigger calls on a press, logs "SampleImage: pressed".
// - Sample.SampleRectRaycaster: the UI sample's raycaster in place of the graphic raycaster: every
//   active canvas renderer whose rect holds the pointer (RectTransformUtility's test, no camera) is a
//   hit at the renderer's absolute depth.
// - Sample.SampleLabel (fields `font`, `text`, `fontSize`, `color`): at Start lays its text out with a
//   TextGenerator over its rect (anchor upper left, the rect's pivot), turns the vertices into a mesh
//   of two triangles a quad and hands it to its canvas renderer with the default UI material and the
//   font material's texture; a rebuilt texture of its font makes it do so again.
namespace managed
{
    struct Image;
}

// Declares the three classes into the game's image (run by the sample assembly's declaration).
void DeclareSampleUIScripts(managed::Image* image);
