/*
 * Keeps a table of the engine's built-in assets and turns a (type, name) pair into a loaded
 * object. InitializeResources builds the table from fixed rows, asks the persistence interface for
 * each row's instance id and sorts the result; lookups are binary searches with the same
 * comparison, so sorting and searching must keep sharing it. GetResource resolves the id found and
 * checks the object's type, and GetBuiltinResource wraps that object for managed callers. The
 * single instance is created at start-up or on first use, whichever comes first, and stays empty
 * until InitializeResources runs.
 */
#include "Runtime/Misc/Assets/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Objects/Core/EngineClasses.h"
#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    const char kBuiltinResourceFile[] = "Library/velto default resources";
    const char kSoftPsd[] = "Soft.psd";

    // One fixed row: where the asset lies in the resource file and the name and type it is asked
    // for by. Names may repeat as long as the type differs, as "Arial.ttf" does for Material, Font
    // and Texture2D.
    struct BuiltinResourceRow
    {
        int64_t localFileID;
        const char* name;
        const TypeRecord* type;
        // Copied into the entry; neither the sorting nor the lookups look at it.
        uint8_t flag;
    };

    // A texture's position decides its file id, 11001 plus the index: "GameSkin/box.png" gets
    // 11001 and "GameSkin/button.png", at index 5, gets 11006. Inserting, removing or reordering a
    // name therefore shifts the ids of those after it. The spellings are lookup keys and must stay
    // exactly as they are, odd ones included.
    const char* const kGameSkinTextures[] = {
        "GameSkin/box.png", "GameSkin/button active.png", "GameSkin/button hover.png", "GameSkin/button on hover.png",
        "GameSkin/button on.png", "GameSkin/button.png", "GameSkin/horizontal scrollbar thumb.png",
        "GameSkin/horizontal scrollbar.png", "GameSkin/horizontalslider.png", "GameSkin/slider thumb active.png",
        "GameSkin/slider thumb.png", "GameSkin/slidert humb hover.png", "GameSkin/toggle active.png",
        "GameSkin/toggle hover.png", "GameSkin/toggle on hover.png", "GameSkin/toggle on.png",
        "GameSkin/toggle on active.png", "GameSkin/toggle.png", "GameSkin/vertical scrollbar thumb.png",
        "GameSkin/vertical scrollbar.png", "GameSkin/verticalslider.png", "GameSkin/window on.png", "GameSkin/window.png",
        "GameSkin/textfield.png", "GameSkin/textfield on.png", "GameSkin/textfield hover.png",
    };
    // Ids 11981 to 11994, then 11996 to 11998 (11995 is not used).
    const char* const kUIToolkitScripts[] = {
        "VisualContainerAsset", "IMGUIContainerAsset", "ButtonAsset", "ImageAsset", "LabelAsset", "PanelAsset",
        "RepeatButtonAsset", "ScrollerAsset", "ScrollerButtonAsset", "ScrollViewAsset", "SliderAsset",
        "TextFieldAsset", "ToggleAsset", "TemplateAsset", "VisualTreeAsset", "StyleSheet", "DeveloperConsole",
    };

    // The table in registration order.
    dynamic_array<BuiltinResourceRow> BuiltinResourceRows()
    {
        dynamic_array<BuiltinResourceRow> rows(kMemResource);
        // These rows carry their ids explicitly, so their order here has no effect on the ids.
        const BuiltinResourceRow head[] = {
            {17, "Internal-ErrorShader.shader", TYPEOF(Shader), 0},
            {68, "Internal-Clear.shader", TYPEOF(Shader), 0},
            {69, "Internal-Colored.shader", TYPEOF(Shader), 0},
            {10001, kSoftPsd, TYPEOF(Texture2D), 0},
            {10100, "Arial.ttf", TYPEOF(Material), 0},
            {10101, "Font.shader", TYPEOF(Shader), 1},
            {10102, "Arial.ttf", TYPEOF(Font), 1},
            {10103, "Arial.ttf", TYPEOF(Texture2D), 0},
            {10202, "Cube.fbx", TYPEOF(Mesh), 1},
            {10206, "New-Cylinder.fbx", TYPEOF(Mesh), 1},
            {10207, "New-Sphere.fbx", TYPEOF(Mesh), 1},
            {10208, "New-Capsule.fbx", TYPEOF(Mesh), 1},
            {10209, "New-Plane.fbx", TYPEOF(Mesh), 1},
            {10210, "Quad.fbx", TYPEOF(Mesh), 1},
            {10211, "icosphere.fbx", TYPEOF(Mesh), 0},
            {10212, "icosahedron.fbx", TYPEOF(Mesh), 0},
            {10213, "pyramid.fbx", TYPEOF(Mesh), 0},
            {10200, "Sphere.fbx", TYPEOF(Mesh), 0},
            {10203, "Cylinder.fbx", TYPEOF(Mesh), 0},
            {10204, "Plane.fbx", TYPEOF(Mesh), 0},
            {10205, "Capsule.fbx", TYPEOF(Mesh), 0},
            {10401, "EscToExit_back.png", TYPEOF(Texture2D), 0},
            {10402, "EscToExit_text.png", TYPEOF(Texture2D), 0},
            {10411, "WarningSign.psd", TYPEOF(Texture2D), 0},
            {10403, "VeltoSplash-cube.png", TYPEOF(Texture2D), 0},
            {10404, "VeltoSplash-cube.png", TYPEOF(Sprite), 0},
            {11000, "GameSkin/GameSkin.guiskin", TYPEOF(MonoBehaviour), 0},
        };
        for (const BuiltinResourceRow& row : head)
            rows.push_back(row);
        for (int i = 0; i < int(sizeof(kGameSkinTextures) / sizeof(kGameSkinTextures[0])); ++i)
            rows.push_back(BuiltinResourceRow{11001 + i, kGameSkinTextures[i], TYPEOF(Texture2D), 0});
        // The id steps over 11995: index 13 ("TemplateAsset") gives 11981 + 13 = 11994, and index
        // 14 ("VisualTreeAsset") gives 11982 + 14 = 11996.
        for (int i = 0; i < int(sizeof(kUIToolkitScripts) / sizeof(kUIToolkitScripts[0])); ++i)
            rows.push_back(BuiltinResourceRow{i < 14 ? 11981 + i : 11982 + i, kUIToolkitScripts[i], TYPEOF(MonoScript), 0});
        const BuiltinResourceRow tail[] = {
            {12001, "GUISkin", TYPEOF(MonoScript), 0},
            {15000, "VR/VeltoSplash-HolographicTrackingLoss.png", TYPEOF(Texture2D), 0},
            {13312, "Tile", TYPEOF(MonoScript), 0},
            {13313, "TileBase", TYPEOF(MonoScript), 0},
            {17000, "internalskinning.compute", TYPEOF(ComputeShader), 0},
        };
        for (const BuiltinResourceRow& row : tail)
            rows.push_back(row);
        return rows;
    }

    // A null type maps to the smallest possible value, which sorts it first and lets a lookup with
    // a null type run without dereferencing it.
    int32_t PersistentClassIDOf(const TypeRecord* type) { return type != nullptr ? type->GetPersistentTypeID() : INT32_MIN; }

    // By name (byte-wise), then by class id (an entry without type first).
    bool BuiltinEntryLess(const BuiltinResourceEntry& a, const BuiltinResourceEntry& b)
    {
        // The comparison is case-sensitive, so a caller must pass the name exactly as the table
        // spells it. Both names must be non-null.
        const int byName = std::strcmp(a.name, b.name);
        if (byName != 0)
            return byName < 0;
        return PersistentClassIDOf(a.type) < PersistentClassIDOf(b.type);
    }
}

BuiltinResourceManager::BuiltinResourceManager()
    : m_Entries(kMemResource)
    , m_Ready(false)
{
}

void BuiltinResourceManager::InitializeResources()
{
    // Set before the loop below, which passes this path with each row's file id to get the
    // instance id.
    m_ResourceFile = kBuiltinResourceFile;
    m_Ready = true;
    ObjectPersistenceInterface* persistence = GetObjectPersistence();
    const dynamic_array<BuiltinResourceRow> rows = BuiltinResourceRows();
    // Emptying the table first keeps a repeated call from adding each entry twice.
    m_Entries.clear_dealloc();
    for (const BuiltinResourceRow& row : rows)
    {
        BuiltinResourceEntry entry;
        // Only the pointer is copied. The names are string constants that live as long as the
        // program, so the entry stays valid after the local rows are gone.
        entry.name = row.name;
        entry.type = row.type;
        entry.localFileID = row.localFileID;
        // Without a persistence interface each entry gets id 0, which a lookup then returns just
        // as it does for a name that is not in the table.
        entry.instanceID = persistence != nullptr ? persistence->GetInstanceIDFromPathAndLocalID(m_ResourceFile.c_str(), row.localFileID) : 0;
        entry.flag = row.flag;
        m_Entries.push_back(entry);
    }
    // Needed before the first lookup, because the rows are appended in registration order and the
    // binary search relies on (name, class id) order.
    std::sort(m_Entries.begin(), m_Entries.end(), &BuiltinEntryLess);
}

int32_t BuiltinResourceManager::FindResourceInstanceID(const TypeRecord* type, const char* name) const
{
    // Only the name and type of the key are compared; the remaining fields stay zero.
    BuiltinResourceEntry key{};
    key.name = name;
    key.type = type;
    // The search yields the first entry that is not less than the key. If the key is not less than
    // that entry either, the two are equal; otherwise the name and type are not in the table. For
    // "Arial.ttf", Font leads to the row with file id 10102 and Texture2D to 10103. The type must
    // match exactly here: a base type does not find an entry of a derived one.
    auto found = std::lower_bound(m_Entries.begin(), m_Entries.end(), key, &BuiltinEntryLess);
    if (found == m_Entries.end() || BuiltinEntryLess(key, *found))
        return 0;
    return found->instanceID;
}

Object* BuiltinResourceManager::GetResource(const TypeRecord* type, const char* name)
{
    // The name must not be null. "Soft.psd" passes even before the table is filled, finds no entry
    // and so goes on with id 0.
    if (!m_Ready && std::strcmp(name, kSoftPsd) != 0)
        return nullptr;
    Object* object = ResolveInstanceID(FindResourceInstanceID(type, name));
    // The resolved object's own type is checked as well, since the table only says what the file
    // is expected to hold.
    if (object != nullptr && object->Is(type))
        return object;
    ErrorString((core::string("The resource ") + name + " could not be loaded from the resource file!").c_str());
    return nullptr;
}

void BuiltinResourceManager::UnloadAllResources()
{
    // Only objects registered at this moment are deleted; an entry that was never loaded is
    // skipped rather than loaded first. The ids come from the table, so it can be emptied only
    // after the loop.
    for (const BuiltinResourceEntry& entry : m_Entries)
    {
        if (Object* loaded = FindRegisteredObject(entry.instanceID))
            DeleteEngineObject(loaded);
    }
    m_Entries.clear_dealloc();
}

namespace
{
    BuiltinResourceManager* g_BuiltinResourceManager = nullptr;

    void CreateBuiltinResourceManager(void*) { (void)GetBuiltinResourceManager(); }
    void DestroyBuiltinResourceManager(void*)
    {
        // This frees the manager and its table only. Loaded built-in objects are deleted by
        // UnloadAllResources, which has to be called before this if they are to go.
        VELTO_DELETE(g_BuiltinResourceManager, kMemResource);
        // Reset because GetBuiltinResourceManager takes a non-null pointer for a live instance.
        g_BuiltinResourceManager = nullptr;
    }
    RegisterRuntimeInitializeAndCleanup s_BuiltinResourceManagerRegistration(&CreateBuiltinResourceManager, &DestroyBuiltinResourceManager);
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    // Created without a lock, which relies on callers staying on the main thread.
    if (g_BuiltinResourceManager == nullptr)
        g_BuiltinResourceManager = VELTO_NEW(BuiltinResourceManager, kMemResource);
    return *g_BuiltinResourceManager;
}

ScriptingObjectPtr GetBuiltinResource(ScriptingObjectPtr systemType, const core::string& name)
{
    if (name.empty())
        RaiseArgumentException("Invalid path");
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    // A managed type without a native counterpart gives null here and ends in a null result, with
    // no error logged.
    const TypeRecord* type = klass != nullptr ? NativeTypeForScriptingClass(klass) : nullptr;
    if (type == nullptr)
        return nullptr;
    Object* object = GetBuiltinResourceManager().GetResource(type, name.c_str());
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(object);
    if (wrapper == nullptr)
        return nullptr;
    // The native type has matched, but that does not settle the managed class. A wrapper is
    // returned only if its class is the requested one or derives from it; otherwise the caller
    // gets null.
    ScriptingClassPtr wrapperClass = ScriptingObjectGetClass(wrapper);
    return wrapperClass == klass || ScriptingClassIsSubclassOf(wrapperClass, klass) ? wrapper : nullptr;
}
