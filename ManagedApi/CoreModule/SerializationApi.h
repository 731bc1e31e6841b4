#pragma once
// The managed classes script-field serialization knows by name: the [SerializeField] attribute, the
// ISerializationCallbackReceiver interface and the plain engine value types a script field may hold.
// They fill "VeltoEngine.CoreModule.dll" beside the core module's own classes.
#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"

// Adds the classes above to the core module image (call before start-up, like RegisterCoreModuleImage).
void RegisterSerializationApiImage();
