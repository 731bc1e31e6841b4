/*
 * Builds the log viewer's part of a generated scene: two script assets, a game object with a
 * transform and two script components, and the generated textures its picture record refers to.
 * MakeScripts has to succeed first, because AddToScene attaches the script objects it stores.
 * AddToScene then fills the viewer and picture members that SetScrollerSkin and AddPictures read.
 * The local id of picture i, 400 + i, is computed both when the level maps it and when the shared
 * file stores it, and the two must agree for the scene's references to resolve.
 */
#include "Testing/ContentBuilder/LogViewerSampleWriter.h"

#include <cstring>

#include "GameScripts/LogViewer/LogViewer.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    namespace
    {
        // Icons in twenty hues around the colour wheel, the backgrounds in darker and lighter greys
        // and blues: the bar, the active button, the even and odd rows, the selected row.
        constexpr uint8_t kLogViewerBackgroundColours[5][3] = {{36, 52, 84}, {92, 120, 176}, {48, 48, 48}, {60, 60, 60}, {30, 110, 70}};

        // Turns an icon index into a saturated colour by walking the wheel in steps of 6/20 of a
        // segment. Index 5 gives hue 1.5, so segment 1 with rise 0.5; up and down are then both
        // 155 and the colour is {155, 255, 55}. The index must not be negative.
        void LogViewerHue(int index, uint8_t (&rgb)[3])
        {
            // Six segments of the wheel, the icons spread over them at full saturation and value.
            const float hue = float(index) * 6.0f / float(kLogViewerIconCount);
            // The remainder keeps the table index within its six rows when hue reaches 6 or more,
            // as index 20 would make it.
            const int segment = int(hue) % 6;
            const float rise = hue - float(int(hue));
            // The moving channel runs between 55 and 255, the same limits as the fixed ones, so
            // neighbouring segments meet without a jump in colour.
            const uint8_t up = uint8_t(55.0f + 200.0f * rise), down = uint8_t(255.0f - 200.0f * rise);
            const uint8_t table[6][3] = {{255, up, 55}, {down, 255, 55}, {55, 255, up}, {55, down, 255}, {up, 55, 255}, {255, 55, down}};
            std::memcpy(rgb, table[segment], 3);
        }

        // Shared by MakeLogViewerPicture and AddToScene, so a picture has the same pixels
        // whichever of them makes it. The index picks the colour; the name is just the texture's
        // object name. False means the texture could not be set up or its pixels could not be
        // reached.
        bool LogViewerMakeImage(Texture2D& texture, int index, const char* name)
        {
            texture.Reset();
            if (!texture.InitTexture(kLogViewerImageSize, kLogViewerImageSize, kTexFormatRGBA32, 0, 1, 1))
                return false;
            texture.SetName(name);
            texture.GetSettingsForWrite().m_FilterMode = 0;
            texture.GetSettingsForWrite().m_WrapU = texture.GetSettingsForWrite().m_WrapV = texture.GetSettingsForWrite().m_WrapW = 1;
            ImageReference pixels;
            if (!texture.GetWritableImageReference(pixels, 0, 0))
                return false;
            uint8_t fill[3];
            LogViewerImageColour(index, fill);
            // Integer halves, rounded down: the bar's {36, 52, 84} gets the border {18, 26, 42}.
            // Alpha stays 255 in the border and inside.
            const uint8_t border[4] = {uint8_t(fill[0] / 2), uint8_t(fill[1] / 2), uint8_t(fill[2] / 2), 255};
            const uint8_t inside[4] = {fill[0], fill[1], fill[2], 255};
            const int last = kLogViewerImageSize - 1;
            // The address is taken per row through GetRowPtr, so nothing here assumes that rows
            // follow each other without a gap; x * 4 is the byte offset of an RGBA32 pixel.
            for (int y = 0; y < kLogViewerImageSize; ++y)
                for (int x = 0; x < kLogViewerImageSize; ++x)
                    std::memcpy(pixels.GetRowPtr(y) + x * 4, x == 0 || y == 0 || x == last || y == last ? border : inside, 4);
            return true;
        }

        // Returns null when the maker supplies no object, which MakeScripts reports as an error.
        // The class name also becomes the asset's object name.
        MonoScript* LogViewerMakeScript(const LogViewerSample::Make& make, const char* className)
        {
            auto* script = static_cast<MonoScript*>(make(TYPEOF(MonoScript)));
            if (script == nullptr)
                return nullptr;
            script->Init(core::string(), core::string(className), core::string(""), core::string("Assembly-CSharp.dll"), false);
            script->SetName(className);
            return script;
        }

        // The script is linked by instance id, so the script object has to exist before its
        // component. Reset comes before the script and the enabled flag are set, so those two
        // settings are made on an initialised component.
        MonoBehaviour* LogViewerMakeBehaviour(const LogViewerSample::Make& make, MonoScript& script, GameObject& owner)
        {
            auto* behaviour = static_cast<MonoBehaviour*>(make(TYPEOF(MonoBehaviour)));
            if (behaviour == nullptr)
                return nullptr;
            behaviour->Reset();
            behaviour->SetScript(script.GetInstanceID());
            behaviour->SetEnabledFlagInternal(true);
            // Components are appended here, so the order of the calls to this helper is the order
            // of the components on the object.
            owner.AddComponentInternal(behaviour);
            return behaviour;
        }
    }

    void LogViewerImageColour(int index, uint8_t (&rgb)[3])
    {
        // Backgrounds start at index 20: index 22 reads row 2 of the table, {48, 48, 48}. The
        // upper bound keeps the table access within its five rows.
        if (index >= kLogViewerBarImageIndex && index < kLogViewerImageCount)
            std::memcpy(rgb, kLogViewerBackgroundColours[index - kLogViewerBarImageIndex], 3);
        else
            LogViewerHue(index, rgb);
    }

    // Has to succeed before AddToScene. Both scripts are requested before the check, so one error
    // covers either of them missing.
    bool LogViewerSample::MakeScripts(const Make& make, std::string& error)
    {
        m_ViewerScript = LogViewerMakeScript(make, "LogViewer");
        m_ReceiverScript = LogViewerMakeScript(make, "LogViewerMessageReceiver");
        if (m_ViewerScript == nullptr || m_ReceiverScript == nullptr)
        {
            error = "the script class is not registered";
            return false;
        }
        return true;
    }

    bool MakeLogViewerPicture(Texture2D& texture, int index)
    {
        // The range check protects the two name tables below, which are indexed without further
        // tests.
        if (index < 0 || index >= kLogViewerImageCount)
            return false;
        // Index 22 is past the twenty icons, so it takes background name 22 - 20 = 2.
        const char* name = index < kLogViewerIconCount ? kViewerImagesIconFields[index] : kViewerImagesBackgroundFields[index - kLogViewerIconCount];
        return LogViewerMakeImage(texture, index, name);
    }

    // Returns null with the error set on failure. Call it once per sample: pictures are appended
    // to m_Pictures, and AddPictures derives their local ids from their positions in that list.
    GameObject* LogViewerSample::AddToScene(const Make& make, serializedwriter::SerializedFileWriter& level, int32_t levelShared, std::string& error)
    {
        auto* owner = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        auto* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
        if (owner == nullptr || transform == nullptr || m_ViewerScript == nullptr)
        {
            error = "the log viewer's scene classes or scripts are missing";
            return nullptr;
        }
        owner->SetName(kLogViewerObjectName);
        transform->Reset();
        owner->AddComponentInternal(transform);
        MonoBehaviour* receiver = LogViewerMakeBehaviour(make, *m_ReceiverScript, *owner);
        MonoBehaviour* viewerBehaviour = LogViewerMakeBehaviour(make, *m_ViewerScript, *owner);
        // The managed instance is viewed as a LogViewer record. It is null when the script's class
        // is not loaded, which the check below turns into an error before anything is written to
        // it.
        auto* viewer = viewerBehaviour != nullptr ? reinterpret_cast<LogViewer*>(viewerBehaviour->GetInstance()) : nullptr;
        if (receiver == nullptr || viewer == nullptr || ViewerImagesClass() == nullptr)
        {
            error = "the log viewer's classes are not loaded (is \"Assembly-CSharp.dll\" among the script manager's assemblies?)";
            return nullptr;
        }
        m_Viewer = viewerBehaviour;

        auto* images = static_cast<ViewerImages*>(managed::ObjectNew(ViewerImagesClass()));
        // Member pointers in picture order. The order has to match the icon and background name
        // tables, because the same i selects the field, the name and the colour.
        VeltoEngine::Texture2D* ViewerImages::* const slots[kLogViewerImageCount] = {
            &ViewerImages::clearIcon, &ViewerImages::collapseIcon, &ViewerImages::clearOnSceneLoadIcon, &ViewerImages::timeIcon,
            &ViewerImages::sceneIcon, &ViewerImages::userIcon, &ViewerImages::memoryIcon, &ViewerImages::softwareIcon,
            &ViewerImages::dateIcon, &ViewerImages::fpsIcon, &ViewerImages::infoIcon, &ViewerImages::searchIcon,
            &ViewerImages::closeIcon, &ViewerImages::buildIcon, &ViewerImages::systemInfoIcon, &ViewerImages::graphicsInfoIcon,
            &ViewerImages::backIcon, &ViewerImages::logIcon, &ViewerImages::warningIcon, &ViewerImages::errorIcon,
            &ViewerImages::barImage, &ViewerImages::buttonActiveImage, &ViewerImages::evenRowImage, &ViewerImages::oddRowImage,
            &ViewerImages::selectedImage};
        for (int i = 0; i < kLogViewerImageCount; ++i)
        {
            auto* texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
            const char* name = i < kLogViewerIconCount ? kViewerImagesIconFields[i] : kViewerImagesBackgroundFields[i - kLogViewerIconCount];
            if (texture == nullptr || !LogViewerMakeImage(*texture, i, name))
            {
                error = std::string("cannot make the log viewer's picture ") + name;
                return nullptr;
            }
            // Maps the texture to its place in the shared file, so that the level refers to it
            // there; i = 3 becomes local id 403.
            level.MapObjectToFile(texture->GetInstanceID(), levelShared, kLogViewerFirstImageLocalID + i);
            m_Pictures.push_back(texture);
            // The record's fields hold managed wrappers, not the native textures, hence the
            // wrapper made for each picture.
            images->*slots[i] = reinterpret_cast<VeltoEngine::Texture2D*>(GetOrCreateScriptingWrapper(texture));
        }
        // Assigned after the loop, so a picture that fails leaves the viewer's record without a
        // half-filled image set.
        viewer->images = images;
        return owner;
    }

    // Returns false until AddToScene has given the viewer its picture record, since the skin is a
    // field of that record.
    bool LogViewerSample::SetScrollerSkin(Object& skin)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(m_Viewer);
        auto* viewer = behaviour != nullptr ? reinterpret_cast<LogViewer*>(behaviour->GetInstance()) : nullptr;
        if (viewer == nullptr || viewer->images == nullptr)
            return false;
        viewer->images->scrollerSkin = reinterpret_cast<VeltoEngine::GUISkin*>(GetOrCreateScriptingWrapper(&skin));
        return true;
    }

    void LogViewerSample::AddPictures(serializedwriter::SerializedFileWriter& shared, PreloadData& sharedPreload)
    {
        for (size_t i = 0; i < m_Pictures.size(); ++i)
        {
            // Position i gives the same id as the mapping made in AddToScene, so both have to
            // change together.
            shared.AddObject(*m_Pictures[i], kLogViewerFirstImageLocalID + int64_t(i));
            sharedPreload.GetAssets().push_back(PPtr<Object>(m_Pictures[i]));
        }
    }
}
