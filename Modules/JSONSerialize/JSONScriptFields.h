#pragma once
// Script fields in JSON: the callback tables of the JSON write (8) and JSON read (9) transfer kinds,
// through which a class's command list writes an object's serialized fields as members of a JSON
// object, or reads them back from one. The JSON module files them once the other kinds' tables
// exist, and adds the JSON lists to every script's command cache.
#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

struct TransferCallbackTable;
struct TypeRecord;
struct SerializationCommandCache;

void FillJSONWriteCallbackTable(TransferCallbackTable& table);
void FillJSONReadCallbackTable(TransferCallbackTable& table);
// Files new tables under kind 9 (read), then kind 8 (write).
void CreateJSONTransferCallbackTables();
// The command-list builder: the JSON read list (key 0x0009), then the JSON write list (0x0008).
void AddJSONSerializationCommandLists(ScriptingClassPtr klass, SerializationCommandCache& cache, bool& depthLimitReported);

// Object references in JSON from outside the engine (a cloud copy, a download) must not reach
// arbitrary objects: with references written as instance ids, a reference read back resolves only
// to a live object whose id a JSON write of this run wrote, and whose class fits the field. Nothing
// is ever loaded because of an id in the text.
void NoteJSONWrittenReference(int32_t instanceID);
[[nodiscard]] bool WasJSONReferenceWritten(int32_t instanceID);
// The reader's reference filter of the rule above (for ids a reader keeps as they are, such as a
// style's texture and font, whose class is type): the id, or 0. With a null type the class is left
// to the caller.
int32_t FilterJSONReadReference(int32_t instanceID, const TypeRecord* type, void* userData);
// The managed object for a reference read from JSON (null when the rule above refuses it).
ScriptingObjectPtr JSONReferenceToScriptingObject(int32_t instanceID, ScriptingClassPtr fieldClass, uint32_t options);
