/*
 * Fills the bundle's shared assets file and lets scene files refer to what is in it. Each addition
 * takes the next free local ids, joins the preload list and is remembered by instance id; MapInto
 * later hands those pairs to a scene's writer. Valid has to be checked first, and everything has
 * to be added before the scenes are mapped and the file is built.
 */
#include "Testing/ContentBuilder/Game/GameBundleParts.h"

#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"
#include "Testing/SerializedWriter/SerializedFileWriter.h"

namespace contentbuilder
{
    GameSharedFile::GameSharedFile(const MakeBuiltObject& make, const TypeTree* shaderTree)
        : m_Make(make), m_ShaderTree(shaderTree), m_File(std::make_unique<serializedwriter::SerializedFileWriter>())
    {
        // A failed make leaves m_Preload null, which Valid reports; the methods that add or build
        // use it unchecked.
        m_Preload = static_cast<PreloadData*>(make(TYPEOF(PreloadData)));
    }
    GameSharedFile::~GameSharedFile() = default;

    void GameSharedFile::Add(Object& object)
    {
        m_File->AddObject(object, m_NextID);
        m_Mapped.push_back({object.GetInstanceID(), m_NextID});
        m_Preload->GetAssets().push_back(PPtr<Object>(&object));
        ++m_NextID;
    }

    Shader* GameSharedFile::AddShader(const ShaderAssetDescription& description)
    {
        Shader* standIn = static_cast<Shader*>(m_Make(TYPEOF(Shader)));
        if (standIn == nullptr)
            return nullptr;
        serializedwriter::RawObject raw;
        raw.localID = m_NextID;
        raw.classID = ClassID::Shader;
        raw.data = WriteShaderObjectData(description);
        raw.tree = m_ShaderTree;
        m_File->MapObjectToFile(standIn->GetInstanceID(), 0, m_NextID);
        m_File->AddRawObject(raw);
        m_Mapped.push_back({standIn->GetInstanceID(), m_NextID});
        m_Preload->GetAssets().push_back(PPtr<Object>(standIn));
        ++m_NextID;
        return standIn;
    }

    bool AddGamePrefab(const MakeBuiltObject& make, GameSharedFile& shared, GameAssetSet& assets, const GameSceneDescription& prefab,
                       std::vector<Object*>* preload, std::string& error)
    {
        GameSceneObjects made;
        if (!MakeGameSceneObjects(make, prefab, made, error))
            return false;
        // The first object made stands for the whole prefab, so a description must add its root
        // first.
        assets.prefabs[prefab.name] = made.gameObjects.front();
        shared.AddPrefab(made);
        if (preload != nullptr)
            for (GameObject* go : made.gameObjects)
            {
                preload->push_back(go);
                for (size_t i = 0; i < go->GetComponentCount(); ++i)
                    preload->push_back(go->GetComponentPtrAtIndex(i));
            }
        return true;
    }

    void GameSharedFile::AddPrefab(const GameSceneObjects& made)
    {
        for (GameObject* go : made.gameObjects)
        {
            // With the next id at 3, a root with two components takes 3 and they take 4 and 5. The
            // preload list below gets the root alone.
            m_Mapped.push_back({go->GetInstanceID(), m_NextID});
            m_File->AddObject(*go, m_NextID++);
            for (size_t i = 0; i < go->GetComponentCount(); ++i)
            {
                Object& component = *go->GetComponentPtrAtIndex(i);
                m_Mapped.push_back({component.GetInstanceID(), m_NextID});
                AddGameSceneComponent(*m_File, component, m_NextID++);
            }
        }
        m_Preload->GetAssets().push_back(PPtr<Object>(made.gameObjects.front()));
    }

    void GameSharedFile::MapInto(serializedwriter::SerializedFileWriter& scene) const
    {
        const int32_t external = scene.AddExternal(kGameSharedAssets);
        // Covers what has been added so far; an asset added after this call is unknown to that
        // scene.
        for (const auto& [instanceID, localID] : m_Mapped)
            scene.MapObjectToFile(instanceID, external, localID);
    }

    void GameSharedFile::MapDefaultResource(const Object& standIn, int64_t localID)
    {
        if (m_DefaultResources == 0)
            m_DefaultResources = m_File->AddExternal("Library/velto default resources");
        m_File->MapObjectToFile(standIn.GetInstanceID(), m_DefaultResources, localID);
    }

    std::vector<uint8_t> GameSharedFile::Build()
    {
        // Id 1 was kept free for the preload object, as m_NextID starts at 2. It goes in last
        // because its list is complete only now, so Build is meant for one call.
        m_File->AddObject(*m_Preload, 1);
        return m_File->Build();
    }
}
