#pragma once
// The debug slider of the game clock and the panels of two test scenes, which carry no game logic.
//
// TimeScaleSlider: on each change of its slider the value becomes the registered clock's game time
// scale and is shown in its label. TransferTest: downloads a picture onto its material's main
// texture at start and uploads a small JSON body from a button, logging every text, header and
// failure it hears. SoundTestPanel: plays a test clip and copies its four sliders into the sound
// board's volumes and pitches.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleEngineObjects.h"
#include "Platform/ManagedRuntime/ManagedHandles.h"

namespace VeltoEngine
{
    class AudioClip;
    class Material;
    class Texture2D;
    namespace UI
    {
        class Slider;
        class Text;
    }
}

namespace GameCore
{
    // The upload's JSON members.
    inline constexpr int32_t kTransferTestFirst = 61;
    inline constexpr int32_t kTransferTestSecond = 10;
    inline constexpr const char* kTransferTestCompletedText = "TransferTest: completed: ";
    inline constexpr const char* kTransferTestAuxText = "TransferTest: progress: ";
    inline constexpr const char* kTransferTestFailedText = "TransferTest: failed: ";
    inline constexpr const char* kTransferTestHeadersText = "TransferTest: headers";
    inline constexpr const char* kTransferTestHeaderSeparator = ": ";
    inline constexpr const char* kTransferTestPictureText = "TransferTest: picture ";
    // The picture download's and the upload's method kinds.
    inline constexpr int32_t kTransferPictureKind = 5;
    inline constexpr int32_t kTransferBytesKind = 2;
}

class TimeScaleSlider : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Slider* slider;
    VeltoEngine::UI::Text* label;

    void Start();
    void OnSliderChanged(float value);
};

// The upload's body record, written by the JSON utility.
class TransferTestBody : public managed::Object
{
public:
    int32_t first;
    int32_t second;
};

class TransferTest : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Material* targetMaterial;
    managed::String* pictureAddress;  // [""] set by the bundle
    managed::String* uploadAddress;   // [""]

    void Start();
    void DownloadPicture();
    void UploadJson();
    void OnCompleted(managed::String* text);
    void OnAuxText(managed::String* text);
    void OnFailed(managed::String* text);
    void OnHeaders(managed::Object* headers);  // Dictionary<string, string>
    void OnPicture(VeltoEngine::Texture2D* picture);
};
void TransferTest_ctor(TransferTest* self);
// The upload's body text.
managed::String* TransferTest_BodyText();
// The headers line: the prefix, then per pair in the dictionary's order a line break, the name,
// the separator and the value.
managed::String* TransferTest_HeadersLine(managed::Object* headers);

class SoundTestPanel : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::UI::Slider* musicVolumeSlider;
    VeltoEngine::UI::Slider* musicPitchSlider;
    VeltoEngine::UI::Slider* effectsVolumeSlider;
    VeltoEngine::UI::Slider* effectsPitchSlider;
    VeltoEngine::AudioClip* testClip;
    VeltoEngine::Transform* clipParent;
    managed::Array* clips;  // AudioSource[]
    int32_t clipIndex;

    void Start();
    void Update();
    void PlayTestClip();
    void SetMusicVolume();
    void SetMusicPitch();
    void SetEffectsVolume();
    void SetEffectsPitch();
    void NextClip();
};

void DeclareTestPanelClasses(managed::Image* image);
