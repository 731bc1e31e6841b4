#pragma once
// Script assets: TextAsset (a named asset holding text or bytes) and MonoScript, which names one
// managed class (assembly, namespace, class) with the script's execution order and holds that class's
// shared script cache. Lookups of script assets by class and by name, and the execution order of
// objects for the awake queues and the engine's clean-up.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

class MonoScriptCache;

class TextAsset : public NamedObject
{
public:
    explicit TextAsset(MemLabelId label, ObjectCreationMode mode);
    ~TextAsset() override;

    const TypeRecord* GetType() const override { return TYPEOF(TextAsset); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(TextAsset); }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetScriptText(const core::string& text) { m_Script = text; }
    const core::string& GetScriptText() const { return m_Script; }

protected:
    core::string m_Script;
};

// The stored property hash of a script (16 bytes, carried only).
struct ScriptPropertiesHash
{
    uint8_t bytes[16] = {};

    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class MonoScript : public TextAsset
{
public:
    explicit MonoScript(MemLabelId label, ObjectCreationMode mode);
    ~MonoScript() override;

    const TypeRecord* GetType() const override { return TYPEOF(MonoScript); }
    static const TypeRecord* GetClassTypeRecord() { return TYPEOF(MonoScript); }

    void CleanupBeforeDelete() override;
    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    void AfterReload() override;
    bool AnswersBaseQuery() const override { return true; }
    VELTO_DECLARE_OBJECT_TRANSFERS()
    // Version 4; a stored version 1 also carries "m_AssemblyIdentifier".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void Init(const core::string& text, const core::string& className, const core::string& nameSpace, const core::string& assemblyName,
              bool isEditorScript);

    ScriptingClassPtr GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The class name alone with an empty namespace, else "Namespace.Class".
    core::string GetScriptFullClassName() const;
    const core::string& GetScriptClassName() const { return m_ClassName; }
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    // Resolves the class through the script manager and takes its cache (with this script's order).
    void RebuildFromAwake();
    // Drops this script's cache reference.
    void ReleaseScriptCache();

private:
    int32_t m_ExecutionOrder;
    ScriptPropertiesHash m_PropertiesHash;
    MonoScriptCache* m_ScriptCache;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript;
};

// The first script (ascending instance ids of the script manager's list) whose cache has the class.
MonoScript* FindMonoScriptForClass(ScriptingClassPtr klass);
// FindMonoScriptForClass with the checks and messages of adding a script by type; null when none
// fits.
MonoScript* GetMonoScriptForClass(ScriptingClassPtr klass);
// A run-time script asset for a class that has none, registered in the script manager's list.
MonoScript* CreateMonoScriptForClass(ScriptingClassPtr klass);
// By "Class" or "Namespace.Class" (split at the last point).
MonoScript* FindMonoScriptByFullName(const char* name);

// One (awake-queue, execution-order) pair per engine type registered when it was created.
class ScriptExecutionOrderTable
{
public:
    static void Create();
    static void Destroy();
    int GetAwakeQueue(const TypeRecord* type) const;
    static int GetExecutionOrderOfObject(int32_t instanceID);
    int GetExecutionOrderForInstanceID(int32_t instanceID, const TypeRecord* type) const;
    static bool CompareInstanceIDs(int32_t a, int32_t b);

private:
    struct Entry
    {
        int32_t awakeQueue;
        int32_t executionOrder;
    };
    std::vector<Entry> m_Entries;
};
// Null before Create and after Destroy.
ScriptExecutionOrderTable* GetScriptExecutionOrderTable();

void ProvideScriptAssetClassImplementations();
