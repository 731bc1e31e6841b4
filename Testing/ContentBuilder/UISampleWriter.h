#pragma once
// The UI sample of the "SampleUIBundle" bundle (the content builder's --ui-sample): its first scene
// "UISample" holds the sample's "Main Camera" (its blue clear colour) and render settings, and a
// screen-space overlay canvas "Canvas" (scale factor 1) on a rect transform, with the toolkit's
// graphic raycaster. The sample's assets stay in the shared assets as in the sample bundle. Later UI
// samples add their objects after these. The canvas's children, each a rect transform and a canvas
// renderer:
// - "Image" (bottom left, 200 x 200 at (40, 40)): a raw image of the sample texture and
//   Sample.SampleImage, with an event trigger whose one entry, under the pointer-down id 2, calls the
//   image script's OnPressed as a persistent call;
// - "Label" (top left, 400 x 100 at (40, -40)): Sample.SampleLabel with the "DejaVuSans" font,
//   "Velto", size 64, white;
// - "Red" (bottom left, 100 x 100 at (300, 40)): a red image without a sprite;
// - "Rect Mask" (bottom left, 200 x 100 at (40, 300)): a rect mask; its child "Masked Texture", a raw
//   image of the sample texture as large as the mask, starts half way along it, so its right half
//   lies past the mask;
// - "Mask" (bottom left, 100 x 100 at (450, 300)): an image whose mask hides it; its child "Green", a
//   green image of 200 x 200 centred on it, shows only inside the mask.
// The images' sprites and the raw images' textures are stored under their former names "m_Frame"
// and "m_Tex". A second overlay canvas, "Layout Canvas", carries a graphic raycaster and a canvas
// scaler (scale with the screen, reference 750 x 1334, match 0.5; factor 1 on the 750 x 1334
// headless frame) and "Rows"
// (top left at (460, -40)): a vertical layout group of spacing 10 under a content-size fitter
// (preferred width and height) over three texts, "One", "Two" and "Three", white, size 40; their font
// is left to Sample.UISampleScript (the engine's built-in font), then the input controls, each with
// a layout element of 240 units' preferred width: "Button" (a light grey image, the button, its
// click calling the sample script's OnClicked; its event stored under its former name "onClick"),
// "Toggle" (off; a white "Background" image 40 x 40 at its left with a green "Checkmark", the
// toggle's value calling OnToggle), "Slider" (0 to 1 at 0, left to right, 30 high: a dark grey
// "Background", an orange "Fill" in "Fill Area" and a white 16 wide "Handle" in "Handle Slide Area",
// both areas as large as the slider; its value calling OnSlider) and "Scroll View" (200 high: a dark
// image with a vertical-only scroll rect, its "Viewport" a rect mask 20 narrower than the view, its
// "Content" a vertical layout group under a content-size fitter of the preferred height over ten
// white texts "Row 1" to "Row 10" of size 24, and a permanent "Scrollbar Vertical" at its right,
// bottom to top, 20 wide, with a light "Scroll Handle" in its "Sliding Area"). The controls above
// keep their own canvas so their places stay in pixels whatever the window's size. "EventSystem" carries the event
// system, the standalone input module and Sample.UISampleScript, which logs the raycaster's hits at
// the red image's centre and the rows' rects.
// Last in "Rows", below the scroll view, comes "Input Field" (240 x 50 by its layout element): a white
// image, the input field and two texts in the title's font inset by (10, 6) and (10, 7), "Placeholder"
// ("Enter text...", italic, grey at half opacity) and "Text" (dark grey), both size 30; its end-edit
// event calls the sample script's OnInputEndEdit, which logs "UISample: input <text>".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MonoScript;
namespace managed
{
    class Object;
}
class Object;
class Transform;
struct TypeRecord;

namespace serializedwriter
{
    class SerializedFileWriter;
}

namespace contentbuilder
{
    inline constexpr const char* kUISampleSceneName = "UISample";
    inline constexpr const char* kUISampleCanvasName = "Canvas";
    inline constexpr const char* kSampleImageClass = "SampleImage";
    inline constexpr const char* kSampleLabelClass = "SampleLabel";
    inline constexpr const char* kUISampleScriptClass = "UISampleScript";
    inline constexpr const char* kUISampleEventSystemName = "EventSystem";
    // The scripts' places in "globalgamemanagers.assets" (6 is the driver's).
    inline constexpr int64_t kSampleImageScriptLocalID = 4;
    inline constexpr int64_t kSampleLabelScriptLocalID = 5;
    inline constexpr int64_t kEventSystemScriptLocalID = 7;
    inline constexpr int64_t kInputModuleScriptLocalID = 8;
    inline constexpr int64_t kGraphicRaycasterScriptLocalID = 9;
    inline constexpr int64_t kEventTriggerScriptLocalID = 10;
    inline constexpr int64_t kImageScriptLocalID = 11;
    inline constexpr int64_t kRawImageScriptLocalID = 12;
    inline constexpr int64_t kMaskScriptLocalID = 13;
    inline constexpr int64_t kRectMaskScriptLocalID = 14;
    inline constexpr int64_t kUISampleScriptLocalID = 15;
    inline constexpr int64_t kTextScriptLocalID = 16;
    inline constexpr int64_t kVerticalLayoutGroupScriptLocalID = 17;
    inline constexpr int64_t kContentSizeFitterScriptLocalID = 18;
    inline constexpr int64_t kCanvasScalerScriptLocalID = 19;
    inline constexpr int64_t kButtonScriptLocalID = 50;
    inline constexpr int64_t kToggleScriptLocalID = 51;
    inline constexpr int64_t kSliderScriptLocalID = 52;
    inline constexpr int64_t kLayoutElementScriptLocalID = 53;
    inline constexpr int64_t kScrollRectScriptLocalID = 54;
    inline constexpr int64_t kScrollbarScriptLocalID = 55;
    inline constexpr const char* kUISampleLayoutCanvasName = "Layout Canvas";
    inline constexpr const char* kUISampleRowTexts[3] = {"One", "Two", "Three"};
    // The rows' panel, from the top left, and the layout's settings.
    inline constexpr float kRowsX = 460, kRowsY = -40, kRowsSpacing = 10;
    inline constexpr int32_t kRowFontSize = 40;
    // The input controls below the rows: their names, their preferred sizes (one width for all), the
    // slider handle's width and the slider's track and fill colours.
    inline constexpr const char* kUISampleButtonName = "Button";
    inline constexpr const char* kUISampleToggleName = "Toggle";
    inline constexpr const char* kUISampleSliderName = "Slider";
    inline constexpr const char* kUISampleScrollViewName = "Scroll View";
    inline constexpr float kScrollViewHeight = 200, kScrollbarWidth = 20;
    inline constexpr int kScrollRowCount = 10;
    inline constexpr int32_t kScrollRowFontSize = 24;
    inline constexpr float kControlWidth = 240, kButtonHeight = 50, kToggleHeight = 40, kSliderHeight = 30, kSliderHandleWidth = 16;
    inline constexpr float kSliderTrackColour[3] = {0.2f, 0.2f, 0.2f};
    inline constexpr float kSliderFillColour[3] = {1.0f, 0.5f, 0.0f};
    inline constexpr float kScalerReferenceWidth = 750, kScalerReferenceHeight = 1334, kScalerMatch = 0.5f;
    // The controls' places on the 750 x 1334 headless frame, in pixels from the bottom left (the
    // image) and from the top left (the label).
    inline constexpr float kSampleImageX = 40, kSampleImageY = 40, kSampleImageSize = 200;
    inline constexpr float kSampleLabelX = 40, kSampleLabelY = -40, kSampleLabelWidth = 400, kSampleLabelHeight = 100;
    inline constexpr int32_t kSampleLabelFontSize = 64;
    // The graphics' places, in pixels from the bottom left: the red image, the rect mask (its raw
    // image as large and moved right by half its width), the mask (its green image twice as large,
    // centred on it).
    inline constexpr float kRedImageX = 300, kRedImageY = 40, kRedImageSize = 100;
    inline constexpr float kRectMaskX = 40, kRectMaskY = 300, kRectMaskWidth = 200, kRectMaskHeight = 100;
    inline constexpr float kMaskX = 450, kMaskY = 300, kMaskSize = 100, kGreenImageSize = 200;
    // The input field in the rows' panel: its script's place, its name, size and texts.
    inline constexpr int64_t kInputFieldScriptLocalID = 60;
    inline constexpr const char* kUISampleInputFieldName = "Input Field";
    inline constexpr const char* kUISampleInputPlaceholder = "Enter text...";
    inline constexpr float kInputFieldWidth = 240, kInputFieldHeight = 50;
    inline constexpr int32_t kInputFieldFontSize = 30;

    // Makes "Canvas" with its rect transform and canvas and adds them to the scene from localID on
    // (its rect transform to canvasTransform when given). False with the reason when a class is missing.
    [[nodiscard]] bool AddUISampleCanvas(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level,
                                         int64_t& localID, std::string& error, Transform** canvasTransform = nullptr,
                                         const char* name = kUISampleCanvasName);

    // The scripts' assets and objects the controls take.
    struct UISampleControls
    {
        MonoScript* imageScript = nullptr;
        MonoScript* labelScript = nullptr;
        MonoScript* eventSystemScript = nullptr;
        MonoScript* inputModuleScript = nullptr;
        MonoScript* raycasterScript = nullptr;  // the graphic raycaster
        MonoScript* triggerScript = nullptr;
        MonoScript* graphicImageScript = nullptr;  // VeltoEngine.UI.Image
        MonoScript* rawImageScript = nullptr;
        MonoScript* maskScript = nullptr;
        MonoScript* rectMaskScript = nullptr;
        MonoScript* sampleScript = nullptr;  // Sample.UISampleScript
        MonoScript* textScript = nullptr;
        MonoScript* verticalGroupScript = nullptr;
        MonoScript* contentFitterScript = nullptr;
        MonoScript* canvasScalerScript = nullptr;
        MonoScript* buttonScript = nullptr;
        MonoScript* toggleScript = nullptr;
        MonoScript* sliderScript = nullptr;
        MonoScript* layoutElementScript = nullptr;
        MonoScript* scrollRectScript = nullptr;
        MonoScript* scrollbarScript = nullptr;
        MonoScript* inputFieldScript = nullptr;
        Object* texture = nullptr;
        Object* font = nullptr;
        Transform* canvas = nullptr;  // the canvas's rect transform
    };
    // One of the scripts: its slot in the controls, its class and its place.
    struct UISampleScript
    {
        MonoScript* UISampleControls::*slot;
        const char* nameSpace;
        const char* className;
        const char* assembly;
        int64_t localID;
    };
    // The game's two scripts, the toolkit's event system, input module, graphic raycaster and event
    // trigger, its image, raw image, mask and rect mask, the sample's hit logger, then the toolkit's
    // text, vertical layout group, content-size fitter and canvas scaler, then its button, toggle,
    // slider and layout element, then its scroll rect and scroll bar, then its input field.
    const std::vector<UISampleScript>& UISampleScripts();

    // Appends a stored (persistent) call to the event object: the target's method by name in the
    // mode (0 the event's argument, 3 a fixed int, ...). The call record; null when the event has no
    // stored listeners.
    managed::Object* AddStoredCall(managed::Object* event, managed::Object* target, const char* methodName, int32_t mode);

    // Makes the canvas's children and "EventSystem" (and the canvas's raycaster) and adds them
    // to the scene from localID on; the scripts' fields are set on their managed instances. False
    // with the reason when a class or the canvas is missing.
    [[nodiscard]] bool AddUISampleControls(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level,
                                           int64_t& localID, const UISampleControls& controls, std::string& error);
}
