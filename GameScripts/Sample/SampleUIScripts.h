#pragma once
// The UI sample's scripts of "Assembly-CSharp.dll":
// - Sample.SampleImage: a receiver of clicks on the graphic of its object: logs
//   "SampleImage: click at (x, y)" (the pointer's screen position); its OnPressed (BaseEventData),
//   which the image's event trigger calls on a press, logs "SampleImage: pressed".
// - Sample.UISampleScript (fields `raycaster`, `target`, `row1` to `row3`, `scrollContent`): at Awake
//   gives the three row texts and the texts directly below the scroll content the engine's built-in
//   font; in its second update (after the first layout) logs
//   "UISample: row <text> left L top T width W height H scale S" for each row (its rect on the
//   screen in pixels from the top left, its canvas's scale factor), then asks the raycaster for the
//   hits at the centre of the target rect and logs "UISample: hit <object name>" for each. The
//   sample's controls call it through persistent calls: OnClicked logs "UISample: clicked",
//   OnToggle (bool) "UISample: toggle True|False", OnSlider (float) "UISample: slider <value>".
// - Sample.SampleLabel (fields `font`, `text`, `fontSize`, `color`): at Start lays its text out with a
//   TextGenerator over its rect (anchor upper left, the rect's pivot), turns the vertices into a mesh
//   of two triangles a quad and hands it to its canvas renderer with the default UI material and the
//   font material's texture; a rebuilt texture of its font makes it do so again.
namespace managed
{
    struct Image;
}

// Declares the classes into the game's image (run by the sample assembly's declaration).
void DeclareSampleUIScripts(managed::Image* image);
