/*
 * Drives three hand-operated test components. The time-scale slider passes its value to the game
 * clock and shows it in a label; the transfer test configures and sends a request, then logs what
 * its events bring back; the sound panel sends slider values and a test clip to the sound board
 * through GameServices. Event handlers are bound by method name, so the declarations at the end
 * are part of how the slider and transfer tests work. Required scene parts or services that are
 * missing raise a null-reference error, while optional ones are skipped.
 */
#include "GameScripts/Game/Core/TestPanels.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Core/WebTransfer.h"
#include "GameScripts/Game/Data/AnalyticsFacade.h"
#include "ManagedApi/AudioModule/AudioModule.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Events.h"
#include "ManagedApi/CoreModule/JsonUtility.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "ManagedApi/UI/Slider.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace ui = VeltoEngine::UI;

    bool TpLive(ve::Object* object) { return ve::Object_op_Implicit(object); }

    std::string TpTextOf(managed::String* text)
    {
        char* utf8 = managed::StringToUtf8(text);
        std::string copy(utf8);
        managed::FreeText(utf8);
        return copy;
    }

    // Closes the engine's one-argument action over the given class, so String gives the delegate
    // type for a handler that takes a text.
    managed::Class* TpActionOf(managed::Class* argument) { return managed::ClassInflate(ve::Events::VeltoAction1Definition(), &argument, 1); }

    void TpListen(ve::Events::VeltoEvent1* event, managed::Object* target, managed::Class* argument, const char* method)
    {
        // The handler is looked up on the target's runtime class by name and by its count of one
        // argument. The name must therefore match one declared in DeclareTestPanelClasses;
        // renaming a method in only one of the two places breaks the binding.
        managed::Method* handler = managed::ClassGetMethodFromName(managed::ObjectGetClass(target), method, 1);
        ve::Events::VeltoEvent1_AddListener(event, managed::DelegateNew(TpActionOf(argument), target, handler));
    }

    // The text, failure and headers handlers every transfer of the panel has.
    TransferRequest* TpNewTestRequest(TransferTest* self)
    {
        TransferRequest* request = NewTransferRequest();
        managed::Class* text = managed::GetCoreClass("System", "String");
        TpListen(TransferRequest_get_completedEvent(request), self, text, "OnCompleted");
        TpListen(TransferRequest_get_auxTextEvent(request), self, text, "OnAuxText");
        TpListen(TransferRequest_get_failedEvent(request), self, text, "OnFailed");
        // The argument class is taken from the request's own headers object, so the delegate fits
        // that exact type without the type being spelled out here.
        TpListen(TransferRequest_get_headersEvent(request), self, managed::ObjectGetClass(request->headers), "OnHeaders");
        return request;
    }

    float TpSliderValue(ui::Slider* slider)
    {
        if (!TpLive(slider))
            managed::RaiseNullReference("the sound test's slider is missing");
        return ui::Slider_get_value(slider);
    }

    // The setter is chosen by pointer to member, so one null check serves all four sound controls.
    // Since the slider's value is an argument, it is read first, and a missing slider is reported
    // before a missing board.
    void TpToBoard(void (*const GameServices::*setter)(float), float value)
    {
        const GameServices& services = GetGameServices();
        if (services.*setter == nullptr)
            managed::RaiseNullReference("no sound board for the sound test");
        (services.*setter)(value);
    }
}

void TimeScaleSlider::Start()
{
    // Without a slider the component stays idle; it does not raise.
    if (!TpLive(slider))
        return;
    TpListen(ui::Slider_get_onValueChanged(slider), this, managed::GetCoreClass("System", "Single"), "OnSliderChanged");
}

// The event's argument is ignored and the value is read from the slider itself.
void TimeScaleSlider::OnSliderChanged(float)
{
    TimeScaler* clock = TimeScaler::GetInstance();
    // Raising here leaves the label untouched, so it never shows a scale that no clock was given.
    if (!TpLive(clock))
        managed::RaiseNullReference("no time scaler for the slider");
    TimeScaler_SetTimeScale(clock, ui::Slider_get_value(slider));
    // Read again after the clock is set, so the label shows what the slider holds at that point.
    // The label is optional, and the scale changes without it too.
    const float shown = ui::Slider_get_value(slider);
    if (TpLive(label))
        {
        const std::string text = AnalyticsFacade_FloatText(shown);
        ui::Text_set_text(label, managed::StringNewLength(text.data(), text.size()));
    }
}

void TransferTest_ctor(TransferTest* self)
{
    self->pictureAddress = managed::StringNew("");
    self->uploadAddress = managed::StringNew("");
}

// Only the picture download starts by itself; the upload needs its own call.
void TransferTest::Start() { DownloadPicture(); }

void TransferTest::DownloadPicture()
{
    TransferRequest* request = TpNewTestRequest(this);
    // The picture listener is added to the common four before the send, so no result can arrive
    // without its handler.
    TpListen(TransferRequest_get_imageEvent(request), this, managed::ClassOf<ve::Texture2D>(), "OnPicture");
    TransferRequest_Configure(request, pictureAddress, GameCore::kTransferPictureKind, managed::StringNew(""), 0, 0.0f);
    TransferRequest_Send(request);
}

void TransferTest::UploadJson()
{
    TransferRequest* request = TpNewTestRequest(this);
    const std::string body = TpTextOf(TransferTest_BodyText());
    // The array is sized by the UTF-8 byte count, not by characters: a text of "é" alone would
    // take two elements. The bytes are copied one by one and carry no terminator.
    managed::Array* bytes = managed::ArrayNew(managed::GetCoreClass("System", "Byte"), body.size());
    for (size_t i = 0; i < body.size(); ++i)
        bytes->Elements<uint8_t>()[i] = uint8_t(body[i]);
    TransferRequest_Configure(request, uploadAddress, GameCore::kTransferBytesKind, bytes, 0, 0.0f);
    TransferRequest_Send(request);
}

void TransferTest::OnCompleted(managed::String* text) { LogTool_LogPlain(GameCore::kTransferTestCompletedText + TpTextOf(text)); }
void TransferTest::OnAuxText(managed::String* text) { LogTool_LogPlain(GameCore::kTransferTestAuxText + TpTextOf(text)); }
void TransferTest::OnFailed(managed::String* text) { LogTool_LogPlain(GameCore::kTransferTestFailedText + TpTextOf(text)); }
void TransferTest::OnHeaders(managed::Object* headers) { LogTool_LogPlain(TransferTest_HeadersLine(headers)); }

void TransferTest::OnPicture(ve::Texture2D* picture)
{
    // The picture is handed to the material as it came; only the log line needs a live one,
    // because it reads the size. A picture 256 wide and 128 high logs as "256x128" after the
    // prefix.
    if (TpLive(targetMaterial))
        ve::Material_set_mainTexture(targetMaterial, picture);
    if (TpLive(picture))
        LogTool_LogPlain(GameCore::kTransferTestPictureText + std::to_string(ve::Texture_get_width(picture)) + "x" +
                         std::to_string(ve::Texture_get_height(picture)));
}

managed::String* TransferTest_BodyText()
{
    auto* body = static_cast<TransferTestBody*>(managed::ObjectNew(managed::ClassOf<TransferTestBody>()));
    body->first = GameCore::kTransferTestFirst;
    body->second = GameCore::kTransferTestSecond;
    return ve::JsonUtility_ToJson(body, false);
}

// Builds one text from the prefix and a new line for each header pair, in slot order. Null headers
// give the prefix alone.
managed::String* TransferTest_HeadersLine(managed::Object* headers)
{
    std::string line = GameCore::kTransferTestHeadersText;
    auto* pairs = static_cast<managed::KeyedStoreObject*>(headers);
    if (pairs != nullptr)
    {
        // The walk goes over the store's slots, not its live pairs, and m_Used may take in freed
        // ones. With m_Used at 3 and -1 in slot 1, the text lists slots 0 and 2.
        for (int32_t i = 0; i < pairs->m_Used; ++i)
        {
            const int32_t next = *static_cast<const int32_t*>(managed::ArrayElementAddress(pairs->m_Next, sizeof(int32_t), size_t(i)));
            if (next == -1)
                continue;  // a free entry
            line += "\n" + TpTextOf(static_cast<managed::String*>(managed::ArrayGetRef(pairs->m_Keys, size_t(i))));
            line += GameCore::kTransferTestHeaderSeparator;
            line += TpTextOf(static_cast<managed::String*>(managed::ArrayGetRef(pairs->m_Values, size_t(i))));
        }
    }
    // The length is passed along, so the text's end does not depend on a terminator.
    return managed::StringNewLength(line.data(), line.size());
}

void SoundTestPanel::Start() {}
void SoundTestPanel::Update() {}

void SoundTestPanel::PlayTestClip()
{
    const GameServices& services = GetGameServices();
    // The board's play function is optional in GameServices, so it is tested before the call.
    if (services.soundBoardPlayAttached == nullptr)
        managed::RaiseNullReference("no sound board for the sound test");
    (void)services.soundBoardPlayAttached(testClip, clipParent, -1, managed::StringNew(""), 1.0f, 1.0f);
}

void SoundTestPanel::SetMusicVolume() { TpToBoard(&GameServices::setSoundBoardMusicVolume, TpSliderValue(musicVolumeSlider)); }
void SoundTestPanel::SetMusicPitch() { TpToBoard(&GameServices::setSoundBoardMusicPitch, TpSliderValue(musicPitchSlider)); }
void SoundTestPanel::SetEffectsVolume() { TpToBoard(&GameServices::setSoundBoardEffectsVolume, TpSliderValue(effectsVolumeSlider)); }
void SoundTestPanel::SetEffectsPitch() { TpToBoard(&GameServices::setSoundBoardEffectsPitch, TpSliderValue(effectsPitchSlider)); }

void SoundTestPanel::NextClip()
{
    // A missing array counts as empty, which keeps the wrap below valid without a separate case.
    const int32_t count = clips != nullptr ? int32_t(clips->Length()) : 0;
    ++clipIndex;
    // With three clips the index goes 0, 1, 2 and back to 0. With none it returns to 0 on each
    // call, and an index already past the end also comes back to 0.
    if (clipIndex >= count)
        clipIndex = 0;
}

void DeclareTestPanelClasses(managed::Image* image)
{
    using namespace managed;
    Class* behaviour = ClassOf<ve::MonoBehaviour>();

    auto slider = DeclareClass<TimeScaleSlider>(image, "", "TimeScaleSlider", behaviour);
    slider.Field("slider", &TimeScaleSlider::slider);
    slider.Field("label", &TimeScaleSlider::label);
    slider.Method<&TimeScaleSlider::Start>("Start", kMethodPrivate);
    // TimeScaleSlider::Start binds the slider's event through this name.
    slider.Method<&TimeScaleSlider::OnSliderChanged>("OnSliderChanged");

    // This is the record that TransferTest_BodyText fills and turns into JSON.
    auto body = DeclareClass<TransferTestBody>(image, "", "TransferTestBody", nullptr, kClassPublic | kClassSerializable);
    body.Field("first", &TransferTestBody::first);
    body.Field("second", &TransferTestBody::second);

    auto transfer = DeclareClass<TransferTest>(image, "", "TransferTest", behaviour);
    transfer.Field("targetMaterial", &TransferTest::targetMaterial);
    transfer.Field("pictureAddress", &TransferTest::pictureAddress);
    transfer.Field("uploadAddress", &TransferTest::uploadAddress);
    transfer.InstanceMethod<&TransferTest_ctor>(".ctor");
    transfer.Method<&TransferTest::Start>("Start", kMethodPrivate);
    transfer.Method<&TransferTest::DownloadPicture>("DownloadPicture");
    transfer.Method<&TransferTest::UploadJson>("UploadJson");
    // This name and the four after it are the ones TpListen searches for, each with one argument,
    // so they must stay equal to the strings passed there.
    transfer.Method<&TransferTest::OnCompleted>("OnCompleted");
    transfer.Method<&TransferTest::OnAuxText>("OnAuxText");
    transfer.Method<&TransferTest::OnFailed>("OnFailed");
    transfer.Method<&TransferTest::OnHeaders>("OnHeaders");
    transfer.Method<&TransferTest::OnPicture>("OnPicture");

    auto sound = DeclareClass<SoundTestPanel>(image, "", "SoundTestPanel", behaviour);
    sound.Field("musicVolumeSlider", &SoundTestPanel::musicVolumeSlider);
    sound.Field("musicPitchSlider", &SoundTestPanel::musicPitchSlider);
    sound.Field("effectsVolumeSlider", &SoundTestPanel::effectsVolumeSlider);
    sound.Field("effectsPitchSlider", &SoundTestPanel::effectsPitchSlider);
    sound.Field("testClip", &SoundTestPanel::testClip);
    sound.Field("clipParent", &SoundTestPanel::clipParent);
    // The element class is given explicitly: a one-dimensional array of AudioSource.
    sound.FieldOf("clips", &SoundTestPanel::clips, TypeRef{ArrayClassOf(ClassOf<ve::AudioSource>(), 1)});
    sound.Field("clipIndex", &SoundTestPanel::clipIndex);
    sound.Method<&SoundTestPanel::Start>("Start", kMethodPrivate);
    sound.Method<&SoundTestPanel::Update>("Update", kMethodPrivate);
    sound.Method<&SoundTestPanel::PlayTestClip>("PlayTestClip");
    sound.Method<&SoundTestPanel::SetMusicVolume>("SetMusicVolume");
    sound.Method<&SoundTestPanel::SetMusicPitch>("SetMusicPitch");
    sound.Method<&SoundTestPanel::SetEffectsVolume>("SetEffectsVolume");
    sound.Method<&SoundTestPanel::SetEffectsPitch>("SetEffectsPitch");
    sound.Method<&SoundTestPanel::NextClip>("NextClip");
}
