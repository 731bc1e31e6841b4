/*
 * Looks shaders up by name for the player, with a fixed list of old names as a second try. Two
 * containers hold the same registrations: m_ObjectToName, ordered by instance ID, is the one that
 * gets stored, while m_NameIndex, ordered by name, is derived from it and serves the lookups.
 * Transfer and AddShader change both and keep them in step. A lookup goes from FindShader to
 * FindShaderOfName; on a miss the name is translated once through FindLegacyShaderName and
 * searched again. References that no longer lead to a shader stay registered and are passed over
 * during the search.
 */
#include "Runtime/Shaders/ShaderAsset/ScriptMapper.h"

#include <cstring>
#include <vector>

#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Shaders/ShaderAsset/Shader.h"

namespace
{
    // Old names of built-in shaders and their current names, in lookup order.
    const char* const kLegacyShaderNames[][2] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
        {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
        {"VertexLit", "Legacy Shaders/VertexLit"},
        {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
        {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"Specular", "Legacy Shaders/Specular"},
        {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
        {"Decal", "Legacy Shaders/Decal"},
        {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
        {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
        {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
        {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
        {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
        {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
        {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
        {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
        {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
        {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
        {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
        {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
        {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
        {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {" VertexLit", "Legacy Shaders/VertexLit"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Glossy", "Legacy Shaders/Specular"},
        {" Bumped", "Legacy Shaders/Bumped Diffuse"},
        {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
        {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
        {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
        {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
        {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
        {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
        {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
        {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
        {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
        {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
        {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
        {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
        {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
        {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
        {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
        {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
        {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
        {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
        {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
        {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
        {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
        {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
        {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
        {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {" Decal", "Legacy Shaders/Decal"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
    };

    // Hide flags that make a shader of a shared name give way to an earlier one.
    const int kEngineOwnedHideFlags = 61;

    // One registration in the shape of a serialized map element. The type string "pair" and the
    // names "first" and "second" belong to the stored layout, so changing them changes the data
    // format.
    struct ShaderNameEntry
    {
        PPtr<Shader> first;
        core::string second;
        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };

    // Wraps the entries in the one extra level the stored data has around the map. A vector stands
    // in for the map because its elements can be filled in or rewritten freely, while the keys of
    // m_ObjectToName are fixed once inserted.
    struct ShaderNameTable
    {
        std::vector<ShaderNameEntry> entries;
        static const char* GetTypeString() { return "NameToObjectMap"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.TransferWithTypeString(entries, "m_ObjectToName", "map");
        }
    };
}

// The scan compares case and leading spaces too: " Diffuse" and "Diffuse" are separate rows that
// lead to the same current name. `name` must not be null, since it goes straight to strcmp. The
// result points at a string literal, so the caller does not free it.
const char* FindLegacyShaderName(const char* name)
{
    for (const auto& pair : kLegacyShaderNames)
        if (std::strcmp(pair[0], name) == 0)
            return pair[1];
    return nullptr;
}

// Preloading starts off, so a transfer that carries kTransferLeaveOutShaderTable skips the table
// unless SetPreloadShaders(true) or an earlier read has changed that.
ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode), m_PreloadShaders(false) {}

ScriptMapper::~ScriptMapper() {}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // This tests the value m_PreloadShaders holds on entry, because the field itself is
    // transferred only after the table.
    const bool leaveOut = (transfer.GetFlags() & kTransferLeaveOutShaderTable) != 0 && !m_PreloadShaders;
    if (!leaveOut)
    {
        ShaderNameTable table;
        // Copies the registrations out for every transfer that needs existing content, remapping
        // included. When reading, the table starts empty and is filled by the transfer; a type
        // tree needs only the layout.
        if (!transfer.IsReading() && !transfer.IsGeneratingTypeTree())
            for (const auto& entry : m_ObjectToName)
                table.entries.push_back(ShaderNameEntry{entry.first, entry.second});
        transfer.Transfer(table, "m_Shaders");
        // Remapping rewrites the references inside the copied entries, so the result has to be
        // carried back into the map. After a read in which "m_Shaders" was absent, the present
        // registrations are left alone.
        const bool replace = transfer.IsRemapPPtrTransfer() || (transfer.IsReading() && transfer.DidReadLastProperty());
        if (replace)
        {
            // The map is rebuilt rather than edited, because its order depends on the instance IDs
            // and those may just have changed.
            m_ObjectToName.clear();
            for (const ShaderNameEntry& entry : table.entries)
                m_ObjectToName.emplace(entry.first, entry.second);  // a repeated shader keeps its first name
            // The index holds its own copies of the references, so it would still carry the old
            // ones without this.
            RebuildNameIndex();
        }
    }
    // What remains is a plain flag without object references, so remapping has nothing to do
    // there.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(ScriptMapper)

void ScriptMapper::RebuildNameIndex()
{
    // Walking m_ObjectToName inserts shaders of one name in ascending instance ID, and a multimap
    // keeps equal keys in insertion order. After a rebuild, "last of the name" in FindShaderOfName
    // therefore means the highest instance ID, whereas shaders added later by AddShader follow in
    // the order they were added.
    m_NameIndex.clear();
    for (const auto& entry : m_ObjectToName)
        m_NameIndex.emplace(entry.second, entry.first);
}

void ScriptMapper::AddShader(Shader* shader, const core::string& name)
{
    if (shader == nullptr)
        return;
    // The index gains an entry only if the shader was new to the map. Without that condition,
    // registering a shader again under another name would make it findable by a name that
    // m_ObjectToName does not hold.
    if (m_ObjectToName.emplace(PPtr<Shader>(shader), name).second)
        m_NameIndex.emplace(name, PPtr<Shader>(shader));
}

Shader* ScriptMapper::FindShaderOfName(const core::string& name) const
{
    // Stays null when the name is unknown or when none of its references leads to a shader.
    Shader* candidate = nullptr;
    const auto range = m_NameIndex.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second;
        if (shader == nullptr)
            continue;
        // The first live shader is taken whatever its flags; a later one replaces it only if at
        // least one bit of 61 is missing from its flags. With flags 61, 0, 61 in this order the
        // second shader wins: 0 & 61 is not 61, and the third fails the test. With flags 0 and 0
        // the second wins as well.
        if (candidate == nullptr || (shader->GetHideFlags() & kEngineOwnedHideFlags) != kEngineOwnedHideFlags)
            candidate = shader;
    }
    return candidate;
}

// A live shader registered under the old name itself takes precedence over the translated name.
Shader* ScriptMapper::FindShader(const core::string& name) const
{
    if (Shader* shader = FindShaderOfName(name))
        return shader;
    // The translated name goes to FindShaderOfName and not back into FindShader, so there is one
    // translation step at most and no chain of aliases to follow.
    const char* current = FindLegacyShaderName(name.c_str());
    return current != nullptr ? FindShaderOfName(core::string(current)) : nullptr;
}

// The cast is unchecked and relies on this slot holding a ScriptMapper or nothing; a null manager
// stays null.
ScriptMapper* GetScriptMapperPtr() { return static_cast<ScriptMapper*>(GetManagerInSlot(kScriptMapperSlot)); }

// Ties the class ID to the concrete class, which gives the engine the implementation it uses for
// objects of this type.
void ProvideScriptMapperClassImplementation()
{
    ProvideEngineClassImplementation(ClassID::ScriptMapper, ConcreteClassImplementation<ScriptMapper>());
}
