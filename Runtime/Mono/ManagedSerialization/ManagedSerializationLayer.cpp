/*
 * Connects the engine's script services to the field serialization commands: at start-up it fills
 * and registers one callback table per transfer kind, and later it sends a script object's fields
 * to TransferScriptFields with the flags of the transfer in use. The static registration at the
 * end offers the install function to the layer registry. Installing only places function pointers
 * in the Mono and scripting services; the tables are built when the scripting service's initialize
 * hook is called. The transfer arrives as an untyped pointer throughout, so the kind must match
 * its real class.
 */
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Mono/ManagedSerialization/SerializationCommands.h"
#include "Runtime/Mono/ManagedSerialization/StreamedFieldTransfers.h"
#include "Runtime/Mono/ManagedSerialization/TypeTreeFieldTransfers.h"
#include "Runtime/Serialize/TypeTreeGenerateTransfer.h"
#include "Runtime/Mono/MonoServices.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    // Array and list fields: the element type's callback runs over the array.
    void RunArrayElementCallback(const ScriptFieldDescription& field, CommandExecutionContext& context)
    {
        // An element type without a callback for this kind makes the whole field a no-op.
        if (field.elementCallback != nullptr)
            field.elementCallback(field, context);
    }

    void FillTable(int kind)
    {
        // Handed over by raw pointer to RegisterTransferCallbackTable and not deleted here.
        auto* table = new TransferCallbackTable();
        if (kind == kScriptTransferStreamWrite)
            FillStreamWriteCallbackTable(*table);
        else if (kind == kScriptTransferStreamRead || kind == kScriptTransferStreamReadSwapped)
            FillStreamReadCallbackTable(*table);
        else if (kind == kScriptTransferPPtrRemap)
            FillPPtrRemapCallbackTable(*table);
        else if (kind == kScriptTransferTypeTreeRead)
            FillTypeTreeReadCallbackTable(*table);
        else if (kind == kScriptTransferTypeTreeGenerate)
            FillTypeTreeGenerateCallbackTable(*table);
        // The same for the six kinds: the array command only forwards, and what differs lies in
        // the element callbacks filled in above.
        table->arrayCommand = &RunArrayElementCallback;
        RegisterTransferCallbackTable(kind, table);
    }

    void TransferBehaviourFields(Object&, ScriptingObjectPtr instance, MonoScriptCache* cache, int kind, void* transfer)
    {
        // The kind is the only clue to the class behind the void pointer, so each branch casts to
        // its own type just to fetch the flags.
        if (kind == kScriptTransferTypeTreeRead)
        {
            TransferScriptFields(kind, transfer, static_cast<TypeTreeReadTransfer*>(transfer)->GetFlags(), instance,
                                 managed::ObjectGetClass(instance), cache);
            return;
        }
        if (kind == kScriptTransferPPtrRemap)
        {
            TransferScriptFields(kind, transfer, static_cast<PPtrRemapTransfer*>(transfer)->GetFlags(), instance, managed::ObjectGetClass(instance),
                                 cache);
            return;
        }
        if (kind == kScriptTransferTypeTreeGenerate)
        {
            TransferScriptFields(kind, transfer, static_cast<TypeTreeGenerateTransfer*>(transfer)->GetFlags(), instance,
                                 managed::ObjectGetClass(instance), cache);
            return;
        }
        // A kind that is none of the six is ignored before any cast is made.
        if (kind != kScriptTransferStreamRead && kind != kScriptTransferStreamReadSwapped && kind != kScriptTransferStreamWrite)
            return;
        const uint32_t flags = kind == kScriptTransferStreamWrite ? static_cast<StreamWriteTransfer*>(transfer)->GetFlags()
                                                                  : static_cast<StreamReadTransfer*>(transfer)->GetFlags();
        // A swapped read is passed on as a plain stream read, so both run under one kind.
        TransferScriptFields(kind == kScriptTransferStreamReadSwapped ? kScriptTransferStreamRead : kind, transfer, flags, instance,
                             managed::ObjectGetClass(instance), cache);
    }
}

void InitializeManagedSerialization()
{
    for (int kind : {kScriptTransferStreamRead, kScriptTransferStreamReadSwapped, kScriptTransferStreamWrite, kScriptTransferTypeTreeGenerate,
                     kScriptTransferPPtrRemap, kScriptTransferTypeTreeRead})
        FillTable(kind);
}

void InstallManagedSerializationLayer()
{
    // The current services are fetched, two entries replaced and the set installed again, so
    // entries placed by others survive.
    MonoServices mono = GetMonoServices();
    mono.transferScriptFields = &TransferBehaviourFields;
    mono.destroySerializationCommands = &DestroySerializationCommandCache;
    InstallMonoServices(mono);
    ScriptingServices scripting = GetScriptingServices();
    scripting.initializeManagedSerialization = &InitializeManagedSerialization;
    InstallScriptingServices(scripting);
}

namespace
{
    // Registers from its constructor, during static initialization; no other call in the code is
    // needed.
    LayerRegistration s_ManagedSerializationLayer({"VeltoManagedSerialization", &InstallManagedSerializationLayer, nullptr, nullptr});
}
