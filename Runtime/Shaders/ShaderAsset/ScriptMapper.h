#pragma once
// The shader name table (manager slot 4): the shaders the player can find by name, filled from the
// player data. Several shaders may share a name; old names of built-in shaders map to their current
// names.
#include <map>

#include "Runtime/Objects/Core/GameManager.h"
#include "Runtime/Objects/Core/PPtr.h"
#include "Runtime/Shaders/ShaderAsset/SerializedShader.h"
#include "Runtime/Utilities/CoreString.h"

class Shader;

// Transfers whose flags hold this bit leave the shader table out unless shaders are preloaded.
enum { kTransferLeaveOutShaderTable = 0x02000000 };

struct ShaderReferenceLess
{
    bool operator()(const PPtr<Shader>& a, const PPtr<Shader>& b) const { return a.GetInstanceID() < b.GetInstanceID(); }
};

class ScriptMapper : public GlobalGameManager
{
public:
    ScriptMapper(MemLabelId label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    const TypeRecord* GetType() const override { return TYPEOF(ScriptMapper); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(ScriptMapper); }
    bool AnswersBaseQuery() const override { return true; }

    VELTO_DECLARE_OBJECT_TRANSFERS()
    // "m_Shaders" ("NameToObjectMap" holding "m_ObjectToName", a map of shader to name; left out
    // under kTransferLeaveOutShaderTable while m_PreloadShaders is false), then "m_PreloadShaders".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The shader of the name, else of the name's current name when it is an old built-in name. Among
    // shaders of one name the last whose hide flags do not hold all of 61 wins (the first when all
    // do); shaders that no longer exist are skipped.
    Shader* FindShader(const core::string& name) const;
    // Registers a shader under a name (a shader registered already keeps its first name).
    void AddShader(Shader* shader, const core::string& name);
    size_t GetShaderCount() const { return m_ObjectToName.size(); }
    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }

private:
    Shader* FindShaderOfName(const core::string& name) const;
    void RebuildNameIndex();

    bool m_PreloadShaders;
    std::map<PPtr<Shader>, core::string, ShaderReferenceLess> m_ObjectToName;
    std::multimap<core::string, PPtr<Shader>, CoreStringLess> m_NameIndex;
};

// The manager in slot 4 (null before the player data made it).
ScriptMapper* GetScriptMapperPtr();
// The current name of an old built-in shader name (exact comparison), or null.
const char* FindLegacyShaderName(const char* name);
void ProvideScriptMapperClassImplementation();
