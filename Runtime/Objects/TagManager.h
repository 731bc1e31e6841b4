#pragma once
// The tag manager (manager slot 2): the project's tags, the names of the 32 layers and the sorting
// layers; game objects hold tags and layers as numbers and the tag manager translates.
#include <map>
#include <optional>
#include "Runtime/Utilities/CoreString.h"
#include <vector>

#include "Runtime/Objects/Core/GameManager.h"

enum BuiltinTag
{
    kUntagged = 0,
    kRespawnTag = 1,
    kFinishTag = 2,
    kEditorOnlyTag = 3,
    kMainCameraTag = 5,
    kPlayerTag = 6,
    kGameControllerTag = 7,
    kFirstUserTag = 20000,
    kLastUserTag = 30000,
};

enum { kLayerCount = 32, kFirstUserLayer = 8 };

struct SortingLayerEntry
{
    core::string name;
    uint32_t uniqueID = 0;
    bool locked = false;  // not serialized

    // Serialized form: "name", "uniqueID", aligned after the id.
    static const char* GetTypeString() { return "SortingLayerEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Transfer(uniqueID, "uniqueID");
        transfer.Align();
    }
};

// What a read of the stored tag manager yields; fields absent from the stored data stay empty.
struct TagManagerStoredData
{
    std::optional<std::vector<core::string>> tags;
    std::optional<std::vector<core::string>> layers;
    // Version 1 data: 32 named fields ("Builtin Layer %d", "User Layer %d") instead of "layers".
    std::optional<core::string> version1Layers[kLayerCount];
    bool isVersion1 = false;
    std::vector<SortingLayerEntry> sortingLayers;
};

class TagManager : public GlobalGameManager
{
public:
    explicit TagManager(MemLabelId label, ObjectCreationMode mode);
    ~TagManager() override;

    const TypeRecord* GetType() const override { return TYPEOF(TagManager); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(TagManager); }
    bool AnswersBaseQuery() const override { return true; }

    void Reset() override;
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // Version 2: "tags", "layers", "m_SortingLayers"; version 1 data named each layer in a field of
    // its own.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int StringToTag(const core::string& name) const;
    core::string TagToString(int tag) const;
    int LayerFromName(const core::string& name) const;
    core::string LayerToName(int layer) const;
    void RegisterTag(int tag, const core::string& name);
    void RegisterLayer(int layer, const core::string& name);

    uint32_t GetSortingLayerIDFromValue(int value) const;
    int GetSortingLayerValueFromID(uint32_t id) const;
    bool IsValidSortingLayerID(uint32_t id) const;
    const std::vector<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayerPosition() const { return m_DefaultSortingLayerPosition; }

    // The read algorithm over the stored fields (the transfers hand the values over).
    void ApplyStoredData(const TagManagerStoredData& data);
    // The stored "tags": names of tag values 20000 to 30000 in ascending order; in persistent-file
    // mode empty names are left out.
    std::vector<core::string> GetStoredTags(bool persistentFile) const;
    const core::string* GetLayerNames() const { return m_LayerNames; }

    MemLabelId GetMapLabel() const { return m_MapLabel; }

private:
    std::map<core::string, int> m_TagByName;
    std::map<int, core::string> m_NameByTag;
    MemLabelId m_MapLabel;
    std::map<core::string, int> m_LayerByName;
    core::string m_LayerNames[kLayerCount];
    std::vector<SortingLayerEntry> m_SortingLayers;
    int m_DefaultSortingLayerPosition;
};

TagManager& GetTagManager();
TagManager* GetTagManagerPtr();
