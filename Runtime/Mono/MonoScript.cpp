/*
 * Binds a script asset to its managed class: the stored assembly, namespace and class names are
 * resolved on awake or reload, and the script then holds a reference to the cache shared by that
 * class. Class queries on a script read that cache, so they give nothing useful before the first
 * rebuild. Lookups by class or name walk the script manager's list and take the first match. The
 * execution order table serves engine types by runtime index, while the order of a MonoBehaviour
 * comes from the behaviour itself.
 */
#include "Runtime/Mono/MonoScript.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/EngineClassImplementation.h"
#include "Runtime/Objects/Core/TypeRegistry.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Serialize/ObjectTransfer.h"
#include "Runtime/Serialize/SerializationFlags.h"

// Declared here: the script component's class owns the behaviour side.
int GetMonoBehaviourExecutionOrder(Object& behaviour);

TextAsset::TextAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Script(kMemString) {}
TextAsset::~TextAsset() {}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", 0x4000001);
    transfer.Align();
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(TextAsset)

template<class TransferFunction>
void ScriptPropertiesHash::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]", "bytes[7]",
                                           "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    // The bytes are stored as sixteen separately named fields rather than as one array, so the
    // names are part of the stored layout.
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(bytes[i], kNames[i]);
}

VELTO_INSTANTIATE_TRANSFER_FUNCTION(ScriptPropertiesHash)

MonoScript::MonoScript(MemLabelId label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_ExecutionOrder(0), m_ScriptCache(nullptr), m_ClassName(kMemString), m_Namespace(kMemString),
      m_AssemblyName(kMemString), m_IsEditorScript(false)
{
}

MonoScript::~MonoScript() {}

void MonoScript::CleanupBeforeDelete()
{
    // The destructor does not drop the cache reference, so the count is only right if this runs
    // before the script is deleted.
    ReleaseScriptCache();
    TextAsset::CleanupBeforeDelete();
}

void MonoScript::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeAfterLoad(mode);
    // A mode with the bit of value 2 set keeps the present cache: mode 3 skips the rebuild, mode 1
    // does it.
    if ((int(mode) & 2) == 0)
        RebuildFromAwake();
}

void MonoScript::AfterReload()
{
    TextAsset::AfterReload();
    RebuildFromAwake();
}

void MonoScript::ReleaseScriptCache()
{
    MonoScriptCache* cache = m_ScriptCache;
    // The field is cleared first because Release may delete the cache. A second call then finds
    // null and does nothing.
    m_ScriptCache = nullptr;
    if (cache != nullptr)
        cache->Release();
}

void MonoScript::RebuildFromAwake()
{
    // The class stays null when there is no manager or the names don't resolve. A cache is
    // acquired even then, so after a rebuild the script has a cache whose type tells what is
    // wrong.
    ScriptingClassPtr klass = nullptr;
    if (MonoManager* manager = GetMonoManagerPtr())
        klass = manager->GetAssemblies().FindClassInLoadedAssemblies(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    // The old reference goes first. If this script was the last holder, the manager can drop the
    // old cache and a new one is built; if other scripts share the class, the same cache comes
    // back with its order updated.
    ReleaseScriptCache();
    MonoScriptCache* cache = AcquireMonoScriptCache(klass, this, m_ExecutionOrder);
    // A newly built cache enters the manager's map only through this call.
    cache->Retain();
    m_ScriptCache = cache;
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // Skips TextAsset::Transfer on purpose of layout: the script text is not among the stored
    // fields of a script.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 0x10);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 0x10);
    transfer.Transfer(m_ClassName, "m_ClassName", 0x10);
    transfer.Align();
    transfer.Transfer(m_Namespace, "m_Namespace", 0x10);
    transfer.Align();
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", 0x10);
    transfer.Align();
    // Compiled only for transfers that offer IsSafeRead, so the others need none of the version
    // calls inside.
    if constexpr (requires { transfer.IsSafeRead(); })
    {
        if (transfer.IsOldVersion(1))
        {
            core::string identifier(kMemString);
            transfer.Transfer(identifier, "m_AssemblyIdentifier");
            transfer.Align();
            // When the old field is absent, the names read above stay. Otherwise it decides the
            // assembly: "CSharp" gives "Assembly - CSharp.dll" and leaves the namespace alone,
            // while the two special identifiers set both.
            if (transfer.DidReadLastProperty())
            {
                if (identifier == "Velto Engine Special")
                {
                    m_AssemblyName = "VeltoEngine.dll";
                    m_Namespace = "VeltoEngine";
                }
                else if (identifier == "Velto Editor Special")
                {
                    m_AssemblyName = "VeltoEditor.dll";
                    m_Namespace = "VeltoEditor";
                }
                else
                {
                    m_AssemblyName = "Assembly - ";
                    m_AssemblyName += identifier;
                    m_AssemblyName += ".dll";
                }
            }
        }
    }
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", 1);
}

VELTO_IMPLEMENT_OBJECT_TRANSFERS(MonoScript)

void MonoScript::Init(const core::string& text, const core::string& className, const core::string& nameSpace,
                      const core::string& assemblyName, bool isEditorScript)
{
    m_Script = text;
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    // The hash belonged to the former contents. The execution order and the cache are left as they
    // are, so GetClass answers the old class until the next rebuild.
    m_PropertiesHash = ScriptPropertiesHash();
}

ScriptingClassPtr MonoScript::GetClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
int MonoScript::GetScriptType() const { return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized; }

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    core::string name = m_Namespace;
    name += ".";
    name += m_ClassName;
    return name;
}

namespace
{
    template<class Visitor>
    MonoScript* VisitScripts(Visitor&& matches)
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return nullptr;
        for (const ScriptAssetReference& reference : manager->GetScripts())
        {
            // List entries that resolve to nothing or to another type of object are passed over,
            // so the list may hold stale ids.
            Object* object = ResolveInstanceID(reference.instanceID);
            if (object == nullptr || !object->Is<MonoScript>())
                continue;
            MonoScript* script = static_cast<MonoScript*>(object);
            if (matches(*script))
                return script;
        }
        return nullptr;
    }

    core::string NestingPath(ScriptingClassPtr klass)
    {
        core::string path(ScriptingClassGetName(klass), kMemString);
        // Walks from the class outwards and puts each declaring class in front: Inner inside
        // Middle inside Outer gives "Outer/Middle/Inner".
        for (ScriptingClassPtr outer = ScriptingClassGetDeclaringType(klass); outer != nullptr; outer = ScriptingClassGetDeclaringType(outer))
        {
            core::string prefix(ScriptingClassGetName(outer), kMemString);
            prefix += "/";
            prefix += path;
            path = prefix;
        }
        return path;
    }

    ScriptExecutionOrderTable* g_ScriptExecutionOrderTable = nullptr;
}

MonoScript* FindMonoScriptForClass(ScriptingClassPtr klass)
{
    // The cache test keeps a script that was never rebuilt from matching a null class, since
    // GetClass answers null for it too.
    return VisitScripts([klass](MonoScript& script) { return script.GetScriptCache() != nullptr && script.GetClass() == klass; });
}

MonoScript* GetMonoScriptForClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
    {
        ErrorString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoScript* script = FindMonoScriptForClass(klass);
    // A class without a script asset gives null without a message; errors are logged just for a
    // null class and for a script of an unusable type.
    if (script == nullptr)
        return nullptr;
    const int type = script->GetScriptType();
    if (type == kScriptTypeMonoBehaviourDerived || type == kScriptTypeScriptableObjectDerived)
        return script;
    if (type == kScriptTypeClassIsAbstract)
        ErrorStringFormat("Can not create instance of abstract class '%s'.", ScriptingClassGetName(klass));
    else
        ErrorStringFormat("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", ScriptingClassGetName(klass));
    return nullptr;
}

MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoScript* script = CreateObjectOfType<MonoScript>();
    script->Reset();
    core::string assembly(ScriptingClassGetAssemblyName(klass), kMemString);
    // The size test comes first so that the comparison never starts before the string: "Game"
    // becomes "Game.dll", and "Game.dll" stays as it is.
    if (assembly.size() < 4 || std::strcmp(assembly.c_str() + assembly.size() - 4, ".dll") != 0)
        assembly += ".dll";  // the assembly's file name
    script->Init(core::string(kMemString), NestingPath(klass), core::string(ScriptingClassGetNamespace(klass), kMemString), assembly, false);
    if (MonoManager* manager = GetMonoManagerPtr())
    {
        ScriptAssetSet& scripts = manager->GetScripts();
        ScriptAssetReference reference{script->GetInstanceID()};
        // Inserting at the lower bound keeps the list ascending without duplicates, which the
        // search itself depends on: -20 goes between -30 and -10.
        auto at = std::lower_bound(scripts.begin(), scripts.end(), reference,
                                   [](const ScriptAssetReference& a, const ScriptAssetReference& b) { return a.instanceID < b.instanceID; });
        if (at == scripts.end() || at->instanceID != reference.instanceID)
            scripts.insert(at, reference);
    }
    // Has to come after Init, because the awake resolves the class from the names set there.
    script->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return script;
}

MonoScript* FindMonoScriptByFullName(const char* name)
{
    const char* point = std::strrchr(name, '.');
    // A name without a point is compared with the class name alone, so it matches in whichever
    // namespace comes first in the list. "Game.AI.Brain" is split into "Game.AI" and "Brain".
    if (point == nullptr)
        return VisitScripts([name](MonoScript& script) { return script.GetScriptClassName() == name; });
    const core::string nameSpace(name, size_t(point - name), kMemString);
    const char* className = point + 1;
    return VisitScripts([&](MonoScript& script) { return script.GetScriptClassName() == className && script.GetNameSpace() == nameSpace; });
}

void ScriptExecutionOrderTable::Create()
{
    if (g_ScriptExecutionOrderTable != nullptr)
        return;
    g_ScriptExecutionOrderTable = new ScriptExecutionOrderTable();
    // The table covers the types registered at this moment. Its starting values, queue 18 and
    // order 0, are also what the lookups answer for an index beyond it.
    g_ScriptExecutionOrderTable->m_Entries.assign(size_t(GetTypeRegistry().GetRuntimeTypes().count), Entry{18, 0});
}

void ScriptExecutionOrderTable::Destroy()
{
    delete g_ScriptExecutionOrderTable;
    g_ScriptExecutionOrderTable = nullptr;
}

ScriptExecutionOrderTable* GetScriptExecutionOrderTable() { return g_ScriptExecutionOrderTable; }

int ScriptExecutionOrderTable::GetAwakeQueue(const TypeRecord* type) const
{
    // A null type is given the index one past the end, so it takes the same fallback as an unknown
    // type.
    const size_t index = type != nullptr ? size_t(type->runtimeTypeIndex) : m_Entries.size();
    return index < m_Entries.size() ? m_Entries[index].awakeQueue : 18;
}

int ScriptExecutionOrderTable::GetExecutionOrderOfObject(int32_t instanceID)
{
    Object* object = ResolveInstanceID(instanceID);
    if (object == nullptr)
        return 0;
    // Behaviours share one engine type but differ in script, so their order can't come from a
    // table by type. An id that resolves to no object counts as order 0.
    if (object->Is(TYPEOF(MonoBehaviour)))
        return GetMonoBehaviourExecutionOrder(*object);
    const ScriptExecutionOrderTable* table = GetScriptExecutionOrderTable();
    const size_t index = object->GetRuntimeTypeIndex();
    return table != nullptr && index < table->m_Entries.size() ? table->m_Entries[index].executionOrder : 0;
}

int ScriptExecutionOrderTable::GetExecutionOrderForInstanceID(int32_t instanceID, const TypeRecord* type) const
{
    // With the type given by the caller, only a behaviour has to be resolved to an object; other
    // types are answered from the table alone.
    if (type != nullptr && type->IsDerivedFrom(TYPEOF(MonoBehaviour)))
    {
        Object* object = ResolveInstanceID(instanceID);
        return object != nullptr && object->Is(TYPEOF(MonoBehaviour)) ? GetMonoBehaviourExecutionOrder(*object) : 0;
    }
    const size_t index = type != nullptr ? size_t(type->runtimeTypeIndex) : m_Entries.size();
    return index < m_Entries.size() ? m_Entries[index].executionOrder : 0;
}

// Equal orders compare false both ways, so a sort keeps the former sequence of ties only if it is
// stable. Each comparison resolves both ids.
bool ScriptExecutionOrderTable::CompareInstanceIDs(int32_t a, int32_t b) { return GetExecutionOrderOfObject(a) < GetExecutionOrderOfObject(b); }

void ProvideScriptAssetClassImplementations()
{
    ProvideEngineClassImplementation(ClassID::TextAsset, ConcreteClassImplementation<TextAsset>());
    ProvideEngineClassImplementation(ClassID::MonoScript, ConcreteClassImplementation<MonoScript>());
}
