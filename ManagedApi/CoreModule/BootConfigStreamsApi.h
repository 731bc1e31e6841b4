#pragma once
// Three small classes of the core module:
// - VeltoEngine.PropertyName's members: a name reduced to the CRC-32 of its text (0 for null) by
//   PropertyNameUtils; equality and hash are the id's, ToString shows the id.
// - VeltoEngine.BootConfigData: the managed handle of the engine's boot configuration store, made by
//   the engine through the static WrapBootConfigData; a zero handle raises System.ArgumentException.
// - VeltoEngine.ManagedStreamHelpers: the callbacks through which native code reads, seeks and
//   measures a managed System.IO.Stream, writing each result through an address it passes.
#include <cstdint>

#include "ManagedApi/CoreModule/CoreModuleValueTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"

namespace VeltoEngine
{
    // ---- PropertyName ----
    void PropertyName_ctor(PropertyName* self, managed::String* name);
    void PropertyName_ctorCopy(PropertyName* self, PropertyName other);
    void PropertyName_ctorId(PropertyName* self, int32_t id);
    PropertyName PropertyName_op_ImplicitString(managed::String* name);
    PropertyName PropertyName_op_ImplicitInt(int32_t id);
    bool PropertyName_op_Equality(PropertyName a, PropertyName b);
    bool PropertyName_op_Inequality(PropertyName a, PropertyName b);
    bool PropertyName_Equals(PropertyName* self, managed::Object* other);
    int32_t PropertyName_GetHashCode(PropertyName* self);
    managed::String* PropertyName_ToString(PropertyName* self);

    // ---- BootConfigData ----
    class BootConfigData : public managed::Object
    {
    public:
        void* m_Ptr;
    };
    BootConfigData* BootConfigData_WrapBootConfigData(void* nativeHandle);

    // ---- ManagedStreamHelpers ----
    // Each raises System.ArgumentException for a zero result address before it looks at the stream,
    // then System.ArgumentNullException for a null stream and System.ArgumentException for one that
    // cannot read or cannot seek.
    void ManagedStreamHelpers_ValidateStream(managed::StreamObject* stream);
    // Writes the count read (32 bits).
    void ManagedStreamHelpers_ManagedStreamRead(managed::Array* buffer, int32_t offset, int32_t count, managed::StreamObject* stream, void* result);
    // origin 0 begin, 1 current, 2 end; writes the new position (64 bits).
    void ManagedStreamHelpers_ManagedStreamSeek(int64_t offset, uint32_t origin, managed::StreamObject* stream, void* result);
    // Writes the length (64 bits).
    void ManagedStreamHelpers_ManagedStreamLength(managed::StreamObject* stream, void* result);
}

// Adds PropertyName's members, BootConfigData and ManagedStreamHelpers to "VeltoEngine.CoreModule.dll"
// (after the serialization and playable classes).
void DeclareBootConfigStreamsClasses(managed::Image* image);
