// The conversions of stored basic values and the registry of old field names used by the safe read.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Utilities/StaticInstanceHolder.h"

// ---------------------------------------------------------------------------------------------------
// Conversion table

namespace
{
    // The pair of names is the key. The entry keeps the pointers it is given, so both strings must
    // outlive the table; the registrations below pass string literals.
    struct ConversionEntry
    {
        const char* storedType;
        const char* expectedType;
        ConversionFunction function;
    };

    // Orders by stored type first and by expected type only on a tie, so ("int", "float") comes
    // before ("int", "unsigned int"). Insertion and lookup both search with this order and must
    // keep sharing it.
    bool ConversionLess(const ConversionEntry& a, const ConversionEntry& b)
    {
        int c = strcmp(a.storedType, b.storedType);
        return c != 0 ? c < 0 : strcmp(a.expectedType, b.expectedType) < 0;
    }

    struct ConversionTableData
    {
        // Sorted by ConversionLess, with at most one entry for a pair of types.
        dynamic_array<ConversionEntry> entries{ kMemSerialization };
    };
    // Created by the initialisation pass (or by the first registration before it), destroyed by the
    // cleanup pass.
    StaticInstanceHolder<ConversionTableData> s_ConversionTable(kMemSerialization, 16, "", "ConversionTable",
                                                                kStaticInstanceCreatedByInitializationPass, 0);
    // Makes a second RegisterAllConversions call return at once.
    bool s_ConversionsFilled = false;
    // Set by ClearConversionTable and not reset here, so the built-in conversions are not filled
    // in again after the cleanup.
    bool s_ConversionsCleared = false;

    // Reads from the active field's position, with the byte order already corrected. When the
    // bytes lie outside the object, ReadStoredBytes supplies zeros, so the conversions below then
    // work on 0.
    template<class Stored>
    Stored ReadStored(TypeTreeReadTransfer& transfer)
    {
        Stored value;
        transfer.ReadStoredBytes(&value, sizeof(value));
        return value;
    }

    // Goes through a 64-bit value so that the stored type's signedness decides the widening: a
    // stored SInt8 of -1 becomes 65535 as UInt16, while a stored UInt8 of 255 becomes 255.
    // Narrowing keeps the low bits: an int of 256 becomes 0 as UInt8 but true as bool.
    template<class Stored, class Expected>
    bool ConvertInteger(void* data, TypeTreeReadTransfer& transfer)
    {
        Stored stored = ReadStored<Stored>(transfer);
        Expected result;
        if constexpr (std::is_same<Expected, bool>::value)
            result = stored != 0;
        else if constexpr (std::is_signed<Stored>::value)
            result = Expected(int64_t(stored));       // sign-extended, then truncated
        else
            result = Expected(uint64_t(stored));      // zero-extended, then truncated
        // The destination is an untyped address, so the result is copied bytewise, which asks
        // nothing of its alignment.
        memcpy(data, &result, sizeof(result));
        return true;
    }

    // Also serves int to float, where large values are rounded: 16777217 has no exact float and
    // becomes 16777216.
    template<class Stored, class Expected>
    bool ConvertFloatingPoint(void* data, TypeTreeReadTransfer& transfer)
    {
        Expected result = Expected(ReadStored<Stored>(transfer));
        memcpy(data, &result, sizeof(result));
        return true;
    }

    // A stored persistent class id; -1 (0xFFFF for a 16-bit unsigned id) is null.
    template<class Stored>
    bool ConvertClassID(void* data, TypeTreeReadTransfer& transfer)
    {
        Stored stored = ReadStored<Stored>(transfer);
        const TypeRecord* type = nullptr;
        bool isNull = stored == Stored(-1);   // 0xFFFF for a 16-bit unsigned id
        // Without a type registry the id can't be resolved, and the field is set to null just as
        // for a stored -1.
        if (!isNull && HasTypeRegistry())
            type = FindTypeByPersistentID(int32_t(stored));
        // What is written is the pointer itself, so the destination must be a TypeRecord pointer
        // field.
        memcpy(data, &type, sizeof(type));
        return true;
    }

    // A stored bool is one byte, zero-extended.
    typedef uint8_t StoredBool;

    // Adds nine entries, one for each expected type. The template argument fixes how many bytes
    // are read, so it must have the width that the named type has in the stored data.
    template<class Stored>
    void RegisterIntegerConversionsFrom(const char* storedType)
    {
        RegisterConversion(storedType, "UInt64", &ConvertInteger<Stored, uint64_t>);
        RegisterConversion(storedType, "SInt64", &ConvertInteger<Stored, int64_t>);
        RegisterConversion(storedType, "int", &ConvertInteger<Stored, int32_t>);
        RegisterConversion(storedType, "unsigned int", &ConvertInteger<Stored, uint32_t>);
        RegisterConversion(storedType, "UInt16", &ConvertInteger<Stored, uint16_t>);
        RegisterConversion(storedType, "SInt16", &ConvertInteger<Stored, int16_t>);
        RegisterConversion(storedType, "UInt8", &ConvertInteger<Stored, uint8_t>);
        RegisterConversion(storedType, "SInt8", &ConvertInteger<Stored, int8_t>);
        RegisterConversion(storedType, "bool", &ConvertInteger<Stored, bool>);
    }
}

// Does nothing when the table can't be created. Otherwise the new pair goes in at its sorted
// place, which keeps the binary search in FindConversion valid.
void RegisterConversion(const char* storedType, const char* expectedType, ConversionFunction function)
{
    ConversionTableData* data = s_ConversionTable.GetOrCreate();
    if (data == nullptr)
        return;
    dynamic_array<ConversionEntry>& table = data->entries;
    ConversionEntry entry = { storedType, expectedType, function };
    ConversionEntry* at = std::lower_bound(table.begin(), table.end(), entry, ConversionLess);
    // lower_bound returns the first entry that is not less than the new one; if the new one is not
    // less either, the keys are equal. The function is then replaced, so the last registration of
    // a pair wins.
    if (at != table.end() && !ConversionLess(entry, *at))
        at->function = function;
    else
        table.insert(at, entry);
}

// Uses Get and not GetOrCreate, so a lookup never creates the table. A null result means that
// there is no table or no such pair, and callers have to check for it before calling the function.
ConversionFunction FindConversion(const char* storedType, const char* expectedType)
{
    const ConversionTableData* data = s_ConversionTable.Get();
    if (data == nullptr)
        return nullptr;
    const dynamic_array<ConversionEntry>& table = data->entries;
    ConversionEntry key = { storedType, expectedType, nullptr };
    const ConversionEntry* at = std::lower_bound(table.begin(), table.end(), key, ConversionLess);
    if (at != table.end() && !ConversionLess(key, *at))
        return at->function;
    return nullptr;
}

// Run on an empty table, this leaves 79 entries: 3 to floating point, 8 stored integer types times
// 9 expected ones, and 4 to class pointers.
void RegisterAllConversions()
{
    if (s_ConversionsFilled || s_ConversionsCleared)
        return;
    s_ConversionsFilled = true;

    RegisterConversion("float", "double", &ConvertFloatingPoint<float, double>);
    RegisterConversion("double", "float", &ConvertFloatingPoint<double, float>);
    RegisterConversion("int", "float", &ConvertFloatingPoint<int32_t, float>);

    RegisterIntegerConversionsFrom<uint64_t>("UInt64");
    RegisterIntegerConversionsFrom<int32_t>("int");
    RegisterIntegerConversionsFrom<uint32_t>("unsigned int");
    RegisterIntegerConversionsFrom<uint16_t>("UInt16");
    RegisterIntegerConversionsFrom<int16_t>("SInt16");
    RegisterIntegerConversionsFrom<uint8_t>("UInt8");
    RegisterIntegerConversionsFrom<int8_t>("SInt8");
    // Read as a byte and not as a C++ bool, so a stored byte of 2 arrives as 2 in an integer field
    // and as true in a bool field.
    RegisterIntegerConversionsFrom<StoredBool>("bool");

    // Class ids are accepted in four stored widths; each needs its own instance because the null
    // id is -1 in that width.
    RegisterConversion("SInt16", "Type*", &ConvertClassID<int16_t>);
    RegisterConversion("UInt16", "Type*", &ConvertClassID<uint16_t>);
    RegisterConversion("int", "Type*", &ConvertClassID<int32_t>);
    RegisterConversion("unsigned int", "Type*", &ConvertClassID<uint32_t>);
}

// Frees the entries but leaves the holder in place. The flag is set even when no table exists,
// which keeps a later RegisterAllConversions from filling one.
void ClearConversionTable()
{
    if (ConversionTableData* data = s_ConversionTable.Get())
        data->entries.clear_dealloc();
    s_ConversionsCleared = true;
}

size_t GetConversionCount()
{
    const ConversionTableData* data = s_ConversionTable.Get();
    return data != nullptr ? data->entries.size() : 0;
}

// ---------------------------------------------------------------------------------------------------
// Old field names

namespace
{
    // The order of the names in OldNames. Register inserts by it and Contains searches by it, so
    // the two must not diverge.
    bool NameLess(const char* a, const char* b) { return strcmp(a, b) < 0; }

    // The caller owns the copy and must free it with the same label. Returns null when the
    // allocation fails.
    char* CopyName(const char* text, MemLabelId label)
    {
        size_t length = strlen(text) + 1;
        char* copy = static_cast<char*>(VELTO_MALLOC(label, length));
        if (copy != nullptr)
            memcpy(copy, text, length);
        return copy;
    }
}

// The name goes to strcmp, so it must not be null. An empty list contains nothing.
bool AllowedNameConversions::OldNames::Contains(const char* name) const
{
    return std::binary_search(names.begin(), names.end(), name, NameLess);
}

// The copy mode is fixed here because the destructor relies on it to know whether the old names
// belong to the map. Type names and current names are stored as given in both modes, so they must
// outlive the map.
AllowedNameConversions::AllowedNameConversions(MemLabelId label, bool copyOldNames)
    : m_Label(label), m_CopyOldNames(copyOldNames), m_Keys(label)
{
}

AllowedNameConversions::~AllowedNameConversions()
{
    for (Key& key : m_Keys)
    {
        if (m_CopyOldNames)
        {
            // These are CopyName's allocations. In the other mode the strings belong to whoever
            // registered them and are left alone.
            for (const char* name : key.oldNames->names)
                VELTO_FREE(m_Label, const_cast<char*>(name));
        }
        VELTO_DELETE(key.oldNames, m_Label);
    }
}

// Keeps two sorted levels: keys by (type, current name), and under each key its old names.
// "PhysicsManager" with "m_DefaultSolverVelocityIterations", for example, is one key holding two
// old names, "m_SolverVelocityIterationCount" and "m_SolverVelocityIterations".
void AllowedNameConversions::Register(const char* typeName, const char* oldName, const char* newName)
{
    auto keyLess = [](const Key& a, const Key& b) {
        int c = strcmp(a.typeName, b.typeName);
        return c != 0 ? c < 0 : strcmp(a.fieldName, b.fieldName) < 0;
    };
    // Keyed by the current name, since that is what the reading code asks for; the old names are
    // then compared with the stored fields.
    Key probe = { typeName, newName, nullptr };
    Key* at = std::lower_bound(m_Keys.begin(), m_Keys.end(), probe, keyLess);
    if (at == m_Keys.end() || keyLess(probe, *at))
    {
        probe.oldNames = VELTO_NEW(OldNames, m_Label);
        probe.oldNames->names.set_memory_label(m_Label);
        // Inserting may move the array's storage, so the position is taken anew from the result.
        at = m_Keys.insert(at, probe);
    }
    dynamic_array<const char*>& names = at->oldNames->names;
    const char** slot = std::lower_bound(names.begin(), names.end(), oldName, NameLess);
    if (slot != names.end() && strcmp(*slot, oldName) == 0)
        return;   // already present (a copy is never taken for it)
    const char* stored = m_CopyOldNames ? CopyName(oldName, m_Label) : oldName;
    // If the copy could not be allocated, the old name is left out and the key stays, possibly
    // with an empty list.
    if (stored != nullptr)
        names.insert(slot, stored);
}

// The result belongs to the map. Adding further keys does not move it, because a key holds only a
// pointer to its names.
const AllowedNameConversions::OldNames* AllowedNameConversions::Find(const char* typeName, const char* fieldName) const
{
    if (typeName == nullptr || fieldName == nullptr)
        return nullptr;
    // Must stay the same order as the one in Register, or the binary search misses existing keys.
    auto keyLess = [](const Key& a, const Key& b) {
        int c = strcmp(a.typeName, b.typeName);
        return c != 0 ? c < 0 : strcmp(a.fieldName, b.fieldName) < 0;
    };
    Key probe = { typeName, fieldName, nullptr };
    const Key* at = std::lower_bound(m_Keys.begin(), m_Keys.end(), probe, keyLess);
    if (at != m_Keys.end() && !keyLess(probe, *at))
        return at->oldNames;
    return nullptr;
}

namespace
{
    AllowedNameConversions* s_AllowedNameConversions = nullptr;

    // The renamed fields of the engine's classes: (type, old name, current name).
    const char* const kEngineRenamedFields[][3] = {
        { "AnimationClip", "m_UseCompression", "m_Compressed" },
        { "AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings" },
        { "PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb" },
        { "PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb" },
        { "PlayerSettings", "iPhoneBundleVersion", "bundleVersion" },
        { "GUISkin", "customStyles", "m_CustomStyles" },
        { "MonoBehaviour", "m_EditorClassIdentifier", "m_ScriptingClassIdentifier" },
        { "Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics" },
        { "Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible" },
        { "AvatarConstant", "m_Skeleton", "m_AvatarSkeleton" },
        { "AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose" },
        { "ControllerConstant", "m_HumanLayerCount", "m_LayerCount" },
        { "ControllerConstant", "m_HumanLayerArray", "m_LayerArray" },
        { "StateConstant", "m_ID", "m_PathID" },
        { "CharacterInfo", "width", "advance" },
        { "LineRenderer", "m_WorldSpace", "m_UseWorldSpace" },
        { "Camera", "is ortho graphic", "orthographic" },
        { "Light", "m_IndirectIntensity", "m_BounceIntensity" },
        { "Light", "m_Color", "m_ColorFilter" },
        { "Projector", "m_IsOrthoGraphic", "m_Orthographic" },
        { "Projector", "m_OrthoGraphicSize", "m_OrthographicSize" },
        { "RenderSettings", "m_Ambient", "m_AmbientLight" },
        { "RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity" },
        { "MeshFilter", "m_LodMesh", "m_Mesh" },
        { "SkinnedMeshRenderer", "m_LodMesh", "m_Mesh" },
        { "SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen" },
        { "RectTransform", "m_Position", "m_AnchoredPosition" },
        { "PhysicsManager", "m_BounceTreshold", "m_BounceThreshold" },
        { "PhysicsManager", "m_SolverIterationCount", "m_DefaultSolverIterations" },
        { "PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations" },
        { "PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations" },
        { "ParticleSystem", "speed", "simulationSpeed" },
    };

    void InitializeAllowedNameConversions(void*) { CreateAllowedNameConversions(); }
    void CleanupAllowedNameConversions(void*) { DestroyAllowedNameConversions(); }
    RegisterRuntimeInitializeAndCleanup s_AllowedNameConversionsRegistration(&InitializeAllowedNameConversions, &CleanupAllowedNameConversions, kRuntimeInitOrderDefault);
}

void CreateAllowedNameConversions()
{
    // A second call keeps the existing map, together with names that RegisterAllowNameConversion
    // added before the initialisation pass.
    if (s_AllowedNameConversions != nullptr)
        return;
    // Created without copying: the names in the table above are literals that live as long as the
    // program.
    s_AllowedNameConversions = VELTO_NEW(AllowedNameConversions, kMemSerialization, kMemSerialization, false);
    for (const auto& renamed : kEngineRenamedFields)
        s_AllowedNameConversions->Register(renamed[0], renamed[1], renamed[2]);
}

void DestroyAllowedNameConversions()
{
    VELTO_DELETE(s_AllowedNameConversions, kMemSerialization);
    // Back to null, so that lookups find no map and a later registration creates a new one.
    s_AllowedNameConversions = nullptr;
}

const AllowedNameConversions* GetAllowedNameConversions() { return s_AllowedNameConversions; }

// May run before the initialisation pass, in which case the map is created with the engine's names
// first. The map does not copy, so all three strings must outlive it.
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    if (s_AllowedNameConversions == nullptr)
        CreateAllowedNameConversions();
    s_AllowedNameConversions->Register(typeName, oldName, newName);
}

// Accepts a null map, so the reader can query its optional per-read map and the global one in the
// same way.
const AllowedNameConversions::OldNames* FindAllowedNameConversions(const AllowedNameConversions* map, const char* typeName, const char* fieldName)
{
    return map != nullptr ? map->Find(typeName, fieldName) : nullptr;
}
