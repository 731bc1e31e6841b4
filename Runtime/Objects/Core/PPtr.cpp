#include "Runtime/Objects/Core/PPtr.h"

#include "Runtime/Objects/Core/ObjectPersistence.h"
#include "Runtime/Objects/Core/ObjectServices.h"

static Object* CheckType(Object* object, const TypeRecord* expectedType)
{
    if (object == nullptr || (expectedType != nullptr && !object->Is(expectedType)))
        return nullptr;
    return object;
}

Object* PPtrResolveInstanceID(int32_t instanceID, const TypeRecord* expectedType)
{
    if (instanceID == 0)
        return nullptr;
    return CheckType(ResolveInstanceID(instanceID), expectedType);
}

Object* PPtrResolve(int32_t instanceID, bool loadingThread, const TypeRecord* expectedType)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = nullptr;
    if (loadingThread)
    {
        ObjectPersistenceInterface* persistence = GetObjectPersistence();
        object = persistence ? persistence->LoadObjectThreaded(instanceID) : nullptr;
    }
    else
        object = ResolveInstanceID(instanceID);
    return CheckType(object, expectedType);
}

PPtrFileForm PPtrToFileForm(int32_t instanceID, bool persistentFile)
{
    PPtrFileForm form;
    if (!persistentFile)
    {
        form.fileID = instanceID;
        return form;
    }
    if (instanceID == 0)
        return form;
    SerializedObjectIdentifier identifier;
    if (InstanceIDToFileAndPathID(instanceID, identifier))
    {
        form.fileID = identifier.serializedFileIndex;
        form.pathID = identifier.localIdentifierInFile;
    }
    return form;
}

int32_t PPtrFromFileForm(const PPtrFileForm& stored, bool persistentFile)
{
    if (!persistentFile)
        return stored.fileID;
    if (stored.pathID == 0)
        return 0;
    SerializedObjectIdentifier identifier;
    identifier.serializedFileIndex = stored.fileID;
    identifier.localIdentifierInFile = stored.pathID;
    int32_t instanceID = 0;
    if (!FileAndPathIDToInstanceID(identifier, instanceID))
        return 0;
    return instanceID;
}
