/*
 * Lets object code reach the persistent manager through the service table. The installer copies
 * the current services, replaces one entry and installs the copy, which preserves the other
 * entries.
 */
#include "Runtime/Serialize/Persistent/PersistentManager.h"

#include "Runtime/Objects/Core/ObjectServices.h"
#include "Runtime/Utilities/LayerRegistry.h"

namespace
{
    ObjectPersistenceInterface* CurrentPersistentManager() { return GetPersistentManager(); }
}

void InstallPersistentLayer()
{
    ObjectServices services = GetObjectServices();
    services.getObjectPersistence = &CurrentPersistentManager;
    InstallObjectServices(services);
}

namespace
{
    LayerRegistration s_PersistentLayer({"VeltoPersistent", &InstallPersistentLayer, nullptr, nullptr});
}
