/*
 * Builds a lens flare sample in two steps that share a FlareSample. The first step makes a white
 * texture, a flare asset that draws with it and a point light that refers to the flare, then
 * writes the light's object into the level. The texture and flare are only mapped there, to local
 * ids in the shared assets. The second step writes those two under the same ids and lists them for
 * preloading, so it needs the pointers that a successful first step leaves in the sample.
 */
#include "Testing/ContentBuilder/FlareSampleWriter.h"

#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderLoops/Flare.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    bool AddFlareSampleObjects(const std::function<Object*(const TypeRecord*)>& make, serializedwriter::SerializedFileWriter& level, int32_t levelShared,
                               int64_t& localID, GameObject& cameraObject, GameObject& ground, FlareSample& sample, std::string& error)
    {
        sample.flare = static_cast<Flare*>(make(TYPEOF(Flare)));
        sample.texture = static_cast<Texture2D*>(make(TYPEOF(Texture2D)));
        Object* flareLayer = make(TYPEOF(FlareLayer));
        GameObject* go = static_cast<GameObject*>(make(TYPEOF(GameObject)));
        Transform* transform = static_cast<Transform*>(make(TYPEOF(Transform)));
        Light* light = static_cast<Light*>(make(TYPEOF(Light)));
        // Everything is made before this check, so a missing class fails before anything is
        // mapped, attached or written and with localID unchanged.
        if (sample.flare == nullptr || sample.texture == nullptr || flareLayer == nullptr || go == nullptr || transform == nullptr || light == nullptr)
        {
            error = "the flare sample's classes are not registered";
            return false;
        }

        Texture2D& texture = *sample.texture;
        texture.Reset();
        if (!texture.InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1))
        {
            error = "cannot make the flare sample's texture";
            return false;
        }
        texture.SetName("FlareTexture");
        texture.GetSettingsForWrite().m_FilterMode = 0;
        // The flare shader multiplies the vertex colour by the texture, so white texels leave that
        // colour as it is.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texture.SetPixel(0, x, y, ColorRGBAf(1, 1, 1, 1));
        // The flare holds the texture by instance id; this mapping ties that id to a local id in
        // the shared file.
        level.MapObjectToFile(texture.GetInstanceID(), levelShared, kFlareTextureLocalID);

        sample.flare->Reset();
        sample.flare->SetName("SampleFlare");
        FlareAsset& asset = sample.flare->GetAsset();
        asset.texture = texture.GetInstanceID();
        asset.textureLayout = 2;
        for (const FlareSampleElement& e : kFlareElements)
        {
            FlareElement element;
            element.position = e.position;
            element.size = e.size;
            // Byte channels become 0..1 floats, so 51 gives 0.2 and 255 gives 1; alpha is fixed at
            // 1.
            element.color = ColorRGBAf(e.colour[0] / 255.0f, e.colour[1] / 255.0f, e.colour[2] / 255.0f, 1.0f);
            asset.elements.push_back(element);
        }
        level.MapObjectToFile(sample.flare->GetInstanceID(), levelShared, kFlareAssetLocalID);

        flareLayer->Reset();
        static_cast<Behaviour*>(flareLayer)->SetEnabledFlagInternal(true);
        cameraObject.AddComponentInternal(static_cast<Component*>(flareLayer));
        ground.SetLayer(2);

        go->SetName("Flare Light");
        transform->Reset();
        const float* p = kFlareLightPosition;
        transform->SetSerializedLocalValues(Vector3f(p[0], p[1], p[2]), Quaternionf::identity, Vector3f::one);
        go->AddComponentInternal(transform);
        light->Reset();
        light->GetSharedLightData()->m_Type = kLightPoint;
        light->GetSharedLightData()->m_Range = 0.5f;
        light->SetFlare(sample.flare->GetInstanceID());
        light->SetEnabledFlagInternal(true);
        go->AddComponentInternal(light);
        go->SetActiveFlagInternal(true);
        // The object takes the first id and its components the next ones in the order they were
        // attached: from 50, the object is 50, the transform 51 and the light 52, and the caller
        // gets 53 back.
        level.AddObject(*go, localID++);
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            level.AddObject(*go->GetComponentPtrAtIndex(i), localID++);
        return true;
    }

    void AddFlareSampleAssets(const FlareSample& sample, serializedwriter::SerializedFileWriter& shared, PreloadData& preload)
    {
        // These ids must match the ones mapped for the level, or the light's flare reference would
        // point at the wrong object.
        shared.AddObject(*sample.texture, kFlareTextureLocalID);
        shared.AddObject(*sample.flare, kFlareAssetLocalID);
        preload.GetAssets().push_back(PPtr<Object>(static_cast<Object*>(sample.texture)));
        preload.GetAssets().push_back(PPtr<Object>(static_cast<Object*>(sample.flare)));
    }
}
