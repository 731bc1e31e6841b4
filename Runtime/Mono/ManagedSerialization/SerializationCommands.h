#pragma once
// Script-field serialization: for every (managed class, transfer kind) pair a flat list of commands is
// built once from the class's fields, one command per serialized field plus bracketing commands for
// nested classes and serialization callbacks, and then run over any instance of the class.
#include <cstdint>
#include <vector>

#include "Runtime/Scripting/ScriptingTypes.h"

class MonoScriptCache;

// The transfer kinds of script fields (there is no kind 0 or 4).
enum ScriptFieldTransferKind : int8_t
{
    kScriptTransferStreamRead = 1,
    kScriptTransferStreamReadSwapped = 2,
    kScriptTransferStreamWrite = 3,
    kScriptTransferTypeTreeRead = 5,
    kScriptTransferTypeTreeGenerate = 6,
    kScriptTransferPPtrRemap = 7,
    kScriptTransferJSONWrite = 8,
    kScriptTransferJSONRead = 9,
    kScriptTransferKindCount = 10,
};

// The key command lists are cached under: the kind in the low byte, references-only in the high byte.
constexpr uint16_t MakeTransferKindKey(int kind, bool referencesOnly) { return uint16_t(uint16_t(kind & 0xff) | (referencesOnly ? 0x100u : 0u)); }
constexpr uint16_t kPPtrRemapCommandKey = 0x0107;

// Serialized fields deeper than this are dropped (with one warning per build).
constexpr int kSerializationDepthLimit = 7;

// Meta flag of a fixed-size buffer field's command.
constexpr uint32_t kMetaFlagFixedBuffer = 0x8000000;

// Transfer option: skip the serialization callbacks of the script.
constexpr uint32_t kTransferSkipSerializationCallbacks = 0x80;

struct CommandExecutionContext;
struct ScriptFieldDescription;
typedef void (*SerializationCommandCallback)(const ScriptFieldDescription& field, CommandExecutionContext& context);

// What one command knows of its field; zero-filled, so whatever a command does not set reads 0.
struct ScriptFieldDescription
{
    ScriptingFieldPtr field = nullptr;
    const char* name = nullptr;
    const char* typeName = nullptr;
    ScriptingClassPtr klass = nullptr;
    uint32_t typeTag = 0;
    int32_t offset = 0;
    uint32_t metaFlags = 0;
    ScriptingClassPtr elementClass = nullptr;
    uint32_t elementTypeTag = 0;
    const char* elementClassName = nullptr;
    SerializationCommandCallback elementCallback = nullptr;
    uint32_t nestedCommandCount = 0;
    bool isValueType = false;
    bool isList = false;
    int32_t elementSize = 0;
    ScriptingMethodPtr callbackMethod = nullptr;
    bool before = false;
    bool after = false;
};

struct SerializationCommand
{
    SerializationCommandCallback callback = nullptr;
    ScriptFieldDescription field;
};

struct SerializationCommandList
{
    std::vector<SerializationCommand> commands;
    bool depthLimitReported = false;
};

// One row of a kind's table: the callbacks of one field class.
struct TransferCallbackEntry
{
    ScriptingClassPtr klass = nullptr;
    SerializationCommandCallback value = nullptr;
    SerializationCommandCallback array = nullptr;
    SerializationCommandCallback fixedBuffer = nullptr;
    uint32_t metaFlags = 0;
    bool mayHoldReferences = false;
};

struct TransferCallbackTable
{
    std::vector<TransferCallbackEntry> entries;
    SerializationCommandCallback serializationCallbackCommand = nullptr;
    SerializationCommandCallback arrayCommand = nullptr;
    SerializationCommandCallback nestedClassCommand = nullptr;
    SerializationCommandCallback nestedClassArrayElementCommand = nullptr;
    TransferCallbackEntry engineObjectEntry;

    void Push(const TransferCallbackEntry& entry) { entries.push_back(entry); }
};

// Where the commands act: a managed object (field offsets apply directly) or a value embedded in
// other memory at a base offset (field offsets count a 16-byte header the embedded value lacks).
struct TransferTarget
{
    bool isObject = true;
    void* data = nullptr;
    ScriptingClassPtr klass = nullptr;
    int32_t baseOffset = -1;

    void* FieldAddress(int32_t fieldOffset) const
    {
        return isObject ? static_cast<char*>(data) + fieldOffset : static_cast<char*>(data) + baseOffset + fieldOffset - 16;
    }
};

struct CommandIterator
{
    const SerializationCommand* current = nullptr;
    const SerializationCommand* end = nullptr;
};

struct CommandExecutionContext
{
    TransferTarget target;
    CommandIterator* iterator = nullptr;
    void* transfer = nullptr;
    uint32_t transferFlags = 0;
};

// The registry of the kinds' tables.
TransferCallbackTable* GetTransferCommandTable(uint16_t key);
void RegisterTransferCallbackTable(int kind, TransferCallbackTable* table);

// Fills and registers the tables of kinds 1, 2, 3, 6, 7 and 5; again: refilled.
void InitializeManagedSerialization();
void CleanupManagedSerialization();

// Builds the commands of all serialized fields of the class (base classes first).
void BuildSerializationCommands(ScriptingClassPtr klass, uint16_t key, SerializationCommandList& list);

// The cache's list for the key, building the cache's lists on first use (published once); null when
// the cache is null or holds no list of the key.
const SerializationCommandList* GetCachedSerializationCommands(MonoScriptCache* cache, uint16_t key);
// Other modules (the JSON kinds) add their keys' lists to every class's cache through a builder,
// called once at the end of each cache build with the class, the cache and the depth-reported flag.
struct SerializationCommandCache;
typedef void (*SerializationCommandListBuilder)(ScriptingClassPtr klass, SerializationCommandCache& cache, bool& depthLimitReported);
void RegisterSerializationCommandListBuilder(SerializationCommandListBuilder builder);
void UnregisterSerializationCommandListBuilder(SerializationCommandListBuilder builder);
// What a builder calls for each of its keys: the key's list built into the cache's next free slot
// (the depth-limit warning stays logged once for all lists of the class); false when all nine slots
// are taken.
[[nodiscard]] bool AddSerializationCommandListForKind(uint16_t key, ScriptingClassPtr klass, SerializationCommandCache& cache, bool& depthLimitReported);
// Frees a script cache's command lists (when the cache goes away).
void DestroySerializationCommandCache(void* commands);

// Runs the list over the target with the kind's transfer object.
void ExecuteSerializationCommands(const SerializationCommandList& list, void* transfer, uint32_t transferFlags, const TransferTarget& target);
// Runs the commands of a nested class (those after the current one) over its target.
void ExecuteNestedSerializationCommands(CommandExecutionContext& context, uint32_t count, const TransferTarget& target);

// The script-field entry point of a kind: the cached list (or an uncached one), run over the instance.
void TransferScriptFields(int kind, void* transfer, uint32_t transferFlags, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                          MonoScriptCache* cache);

// Installs the hooks of the script manager's layer that this library fills.
void InstallManagedSerializationLayer();
