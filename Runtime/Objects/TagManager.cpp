/*
 * Translates between numbers and names for tags and layers, and orders the sorting layers around a
 * default one. Reset lays down the built-in names, and the Register methods add to them without
 * replacing an earlier entry. Reading gathers the stored fields into a separate record, which
 * ApplyStoredData lays over a fresh Reset. Sorting values are positions relative to the default
 * layer, so they shift when the list is reordered, while ids stay.
 */
#include "Runtime/Objects/TagManager.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Utilities/StringFormat.h"

TagManager::TagManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MapLabel(kMemResource), m_DefaultSortingLayerPosition(0)
{
    Reset();
}

TagManager::~TagManager() {}

void TagManager::Reset()
{
    GlobalGameManager::Reset();
    // The maps must be emptied first because the Register methods keep existing entries; old user
    // names would otherwise survive.
    m_TagByName.clear();
    m_NameByTag.clear();
    m_LayerByName.clear();
    for (core::string& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();

    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayerPosition = 0;

    RegisterTag(kUntagged, "Untagged");
    RegisterTag(kRespawnTag, "Respawn");
    RegisterTag(kFinishTag, "Finish");
    RegisterTag(kEditorOnlyTag, "EditorOnly");
    RegisterTag(kMainCameraTag, "MainCamera");
    RegisterTag(kGameControllerTag, "GameController");
    RegisterTag(kPlayerTag, "Player");

    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
    RegisterLayer(5, "UI");
}

int TagManager::StringToTag(const core::string& name) const
{
    auto found = m_TagByName.find(name);
    return found != m_TagByName.end() ? found->second : -1;
}

core::string TagManager::TagToString(int tag) const
{
    auto found = m_NameByTag.find(tag);
    return found != m_NameByTag.end() ? found->second : core::string();
}

int TagManager::LayerFromName(const core::string& name) const
{
    auto found = m_LayerByName.find(name);
    return found != m_LayerByName.end() ? found->second : -1;
}

core::string TagManager::LayerToName(int layer) const
{
    // LayerFromName's -1 for an unknown name lands here as well, giving an error and an empty
    // string.
    if (layer < 0 || layer >= kLayerCount)
    {
        ErrorString("Layer index out of bounds");
        return core::string();
    }
    return m_LayerNames[layer];
}

// The two maps are filled independently and the first entry wins in each. Registering "Player"
// again as tag 20000 logs a message: the name still maps to 6, while 20000 maps back to "Player".
void TagManager::RegisterTag(int tag, const core::string& name)
{
    if (!m_TagByName.emplace(name, tag).second && !name.empty())
        LogString(("Default GameObject Tag: " + name + " already registered").c_str());
    if (!m_NameByTag.emplace(tag, name).second)
        LogString(("Default GameObject Tag for name: " + name + " already registered").c_str());
}

void TagManager::RegisterLayer(int layer, const core::string& name)
{
    if (layer < 0 || layer >= kLayerCount)
        return;
    if (!m_LayerByName.emplace(name, layer).second && !name.empty())
        LogString(("Default GameObject BitMask: " + name + " already registered").c_str());
    if (!m_LayerNames[layer].empty())
        LogString(("Default GameObject BitMask for name: " + name + " already registered").c_str());
    else
        m_LayerNames[layer] = name;
}

uint32_t TagManager::GetSortingLayerIDFromValue(int value) const
{
    // With the default at position 2, value -1 means position 1 and value 0 the default itself.
    // Values outside the list fall back to id 0, the default layer.
    int position = value + m_DefaultSortingLayerPosition;
    if (position < 0 || position >= int(m_SortingLayers.size()))
        return 0;
    return m_SortingLayers[position].uniqueID;
}

int TagManager::GetSortingLayerValueFromID(uint32_t id) const
{
    if (id == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == id)
            return int(i) - m_DefaultSortingLayerPosition;
    return 0;
}

bool TagManager::IsValidSortingLayerID(uint32_t id) const
{
    // Reset and ApplyStoredData both leave an entry with id 0 in the list, so no search is needed.
    if (id == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        if (entry.uniqueID == id)
            return true;
    return false;
}

void TagManager::ApplyStoredData(const TagManagerStoredData& data)
{
    // Clears names from earlier data and puts the built-in ones in before the stored ones, so on a
    // clash the name keeps its built-in number.
    Reset();

    if (data.tags)
        for (size_t i = 0; i < data.tags->size(); ++i)
            RegisterTag(kFirstUserTag + int(i), (*data.tags)[i]);

    if (data.isVersion1)
    {
        for (int layer = kFirstUserLayer; layer < kLayerCount; ++layer)
            if (data.version1Layers[layer])
                RegisterLayer(layer, *data.version1Layers[layer]);
    }
    else if (data.layers)
    {
        // Positions 0 to 7 keep the built-in names.
        size_t count = std::min<size_t>(data.layers->size(), kLayerCount);
        for (size_t layer = kFirstUserLayer; layer < count; ++layer)
            RegisterLayer(int(layer), (*data.layers)[layer]);
    }

    m_SortingLayers = data.sortingLayers;
    auto isDefault = [](const SortingLayerEntry& entry) { return entry.uniqueID == 0; };
    // The assignment dropped the default layer Reset had added, so it goes back in at the front
    // when the stored list has no id 0.
    if (std::none_of(m_SortingLayers.begin(), m_SortingLayers.end(), isDefault))
    {
        SortingLayerEntry defaultLayer;
        defaultLayer.name = "Default";
        m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    }
    // The search always succeeds after the check above. Ids 7, 0, 9 give position 1, so the layers
    // have values -1, 0 and 1.
    m_DefaultSortingLayerPosition = int(std::find_if(m_SortingLayers.begin(), m_SortingLayers.end(), isDefault) - m_SortingLayers.begin());
}

std::vector<core::string> TagManager::GetStoredTags(bool persistentFile) const
{
    std::vector<core::string> tags;
    for (auto it = m_NameByTag.lower_bound(kFirstUserTag); it != m_NameByTag.end() && it->first <= kLastUserTag; ++it)
    {
        // Reading numbers tags by position, so a left-out name closes the gap: names at 20000 and
        // 20002 around an empty 20001 come back as 20000 and 20001.
        if (persistentFile && it->second.empty())
            continue;
        tags.push_back(it->second);
    }
    return tags;
}

// The field names of version 1 layer data: "Builtin Layer 0" to 7, "User Layer 8" to 31.
static core::string Version1LayerFieldName(int layer)
{
    return Format(layer < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", layer);
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(2);
    if (!transfer.IsReading())
    {
        std::vector<core::string> tags = GetStoredTags(transfer.IsSerializingForFile());
        transfer.Transfer(tags, "tags");
        std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers");
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        return;
    }

    TagManagerStoredData data;
    std::vector<core::string> tags;
    transfer.Transfer(tags, "tags");
    // An absent field stays unset, and ApplyStoredData then leaves just the built-in tags.
    if (transfer.DidReadLastProperty())
        data.tags = std::move(tags);
    if (transfer.IsOldVersion(1))
    {
        data.isVersion1 = true;
        // All 32 fields are read, but ApplyStoredData uses only those from layer 8 up.
        for (int layer = 0; layer < kLayerCount; ++layer)
        {
            core::string name = m_LayerNames[layer];
            transfer.Transfer(name, Version1LayerFieldName(layer).c_str());
            if (transfer.DidReadLastProperty())
                data.version1Layers[layer] = name;
        }
    }
    else
    {
        // Read over a copy of the current names.
        std::vector<core::string> layers(m_LayerNames, m_LayerNames + kLayerCount);
        transfer.Transfer(layers, "layers");
        if (transfer.DidReadLastProperty())
            data.layers = std::move(layers);
    }
    // No presence check is needed: an empty list ends up with the default layer alone.
    transfer.Transfer(data.sortingLayers, "m_SortingLayers");
    ApplyStoredData(data);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(TagManager)

TagManager* GetTagManagerPtr() { return static_cast<TagManager*>(GetManagerInSlot(kTagManagerSlot)); }
// Dereferences unchecked, so the manager must already be in its slot.
TagManager& GetTagManager() { return *GetTagManagerPtr(); }
