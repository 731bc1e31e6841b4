/*
 * Gives managed code a name value compared purely by its 32-bit id, an object that carries a
 * native pointer, and stream callbacks for native callers. A name's text is turned into an id on
 * construction and is not kept. The stream callbacks share one path: check the result address,
 * check the stream, make the stream call, then copy the outcome to the address.
 * DeclareBootConfigStreamsClasses publishes the functions to the runtime and needs the
 * PropertyName class to exist already.
 */
#include "ManagedApi/CoreModule/BootConfigStreamsApi.h"

#include <cstring>

#include "ManagedApi/CoreModule/PlayableApi.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace VeltoEngine
{
    // ---- PropertyName ----
    void PropertyName_ctor(PropertyName* self, managed::String* name) { *self = PropertyNameUtils_PropertyNameFromString(name); }
    void PropertyName_ctorCopy(PropertyName* self, PropertyName other) { self->id = other.id; }
    // Takes the id as it is, without hashing, so an id obtained earlier from a text gives a value
    // equal to the one made from that text.
    void PropertyName_ctorId(PropertyName* self, int32_t id) { self->id = id; }
    PropertyName PropertyName_op_ImplicitString(managed::String* name) { return PropertyNameUtils_PropertyNameFromString(name); }
    PropertyName PropertyName_op_ImplicitInt(int32_t id) { return PropertyName{id}; }
    // Two different texts that reduce to the same id count as equal here, since the texts are no
    // longer available to compare.
    bool PropertyName_op_Equality(PropertyName a, PropertyName b) { return a.id == b.id; }
    bool PropertyName_op_Inequality(PropertyName a, PropertyName b) { return a.id != b.id; }

    bool PropertyName_Equals(PropertyName* self, managed::Object* other)
    {
        // The exact class test must come before the unboxing, which reads the object's content as
        // a PropertyName. A boxed Int32 holding the same number is therefore not equal.
        if (other == nullptr || managed::ObjectGetClass(other) != managed::ClassOf<PropertyName>())
            return false;
        return static_cast<PropertyName*>(managed::ObjectUnbox(other))->id == self->id;
    }

    int32_t PropertyName_GetHashCode(PropertyName* self) { return self->id; }

    managed::String* PropertyName_ToString(PropertyName* self)
    {
        // The formatter takes an array of objects, so the id is boxed and the address of that one
        // pointer serves as an array of length 1. An id of 42 gives "PropertyName 42"; an id with
        // its top bit set shows as a negative number.
        managed::Object* id = managed::ValueBox(managed::GetCoreClass("System", "Int32"), &self->id);
        return managed::StringFormat(managed::StringNew("PropertyName {0}"), &id, 1);
    }

    // ---- BootConfigData ----
    namespace
    {
        void BootConfigData_ctor(BootConfigData* self, void* nativeHandle)
        {
            // Checked before the store, and there is no return after the raise: the code relies on
            // RaiseException not coming back.
            if (nativeHandle == nullptr)
                managed::RaiseException(managed::ExceptionNewArgument("A boot configuration needs the engine's store, not a zero handle.", nullptr));
            self->m_Ptr = nativeHandle;
        }
    }

    BootConfigData* BootConfigData_WrapBootConfigData(void* nativeHandle)
    {
        auto* data = static_cast<BootConfigData*>(managed::ObjectNew(managed::ClassOf<BootConfigData>()));
        // The constructor is called directly on the fresh object; if it raises for a zero handle,
        // the object is not handed out.
        BootConfigData_ctor(data, nativeHandle);
        return data;
    }

    // ---- ManagedStreamHelpers ----
    namespace
    {
        // Runs before the stream is used, so a call that has nowhere to put its result does not
        // move the stream's position.
        void RequireResultAddress(void* result)
        {
            if (result == nullptr)
                managed::RaiseException(managed::ExceptionNewArgument("The result address is zero.", "returnValueAddress"));
        }
    }

    void ManagedStreamHelpers_ValidateStream(managed::StreamObject* stream)
    {
        // The null test comes first because the capability queries need an object. A stream that
        // can neither read nor seek is reported as unreadable.
        if (stream == nullptr)
            managed::RaiseArgumentNull("stream");
        if (!managed::StreamCanRead(stream))
            managed::RaiseException(managed::ExceptionNewArgument("The stream cannot be read.", "stream"));
        if (!managed::StreamCanSeek(stream))
            managed::RaiseException(managed::ExceptionNewArgument("The stream cannot seek.", "stream"));
    }

    void ManagedStreamHelpers_ManagedStreamRead(managed::Array* buffer, int32_t offset, int32_t count, managed::StreamObject* stream, void* result)
    {
        RequireResultAddress(result);
        ManagedStreamHelpers_ValidateStream(stream);
        // The count can be smaller than requested, so the caller must use the written value.
        // Buffer, offset and count are passed on unchecked.
        const int32_t read = managed::StreamRead(stream, buffer, offset, count);
        // Copying bytes puts no alignment demand on the caller's address; exactly 4 bytes must be
        // writable there, against 8 for seek and length.
        std::memcpy(result, &read, sizeof(read));
    }

    void ManagedStreamHelpers_ManagedStreamSeek(int64_t offset, uint32_t origin, managed::StreamObject* stream, void* result)
    {
        RequireResultAddress(result);
        ManagedStreamHelpers_ValidateStream(stream);
        // With origin 2 and offset -10, a stream of 100 bytes ends up at position 90, and 90 is
        // what gets written.
        const int64_t position = managed::StreamSeek(stream, offset, int32_t(origin));
        std::memcpy(result, &position, sizeof(position));
    }

    void ManagedStreamHelpers_ManagedStreamLength(managed::StreamObject* stream, void* result)
    {
        RequireResultAddress(result);
        ManagedStreamHelpers_ValidateStream(stream);
        const int64_t length = managed::StreamGetLength(stream);
        std::memcpy(result, &length, sizeof(length));
    }
}

void DeclareBootConfigStreamsClasses(managed::Image* image)
{
    using namespace managed;
    using namespace VeltoEngine;
    Class* systemObject = GetCoreClass("System", "Object");
    Class* byteArray = ArrayClassOf(GetCoreClass("System", "Byte"), 1);

    // This builder extends a class that already exists, while the two classes further down are
    // created here.
    ClassBuilder<PropertyName> name(ClassOf<PropertyName>());
    name.Field("id", &PropertyName::id, kFieldPrivate);
    name.InstanceMethod<&PropertyName_ctor>(".ctor");
    name.InstanceMethod<&PropertyName_ctorCopy>(".ctor");
    name.InstanceMethod<&PropertyName_ctorId>(".ctor");
    name.Method<&PropertyName_op_ImplicitString>("op_Implicit");
    name.Method<&PropertyName_op_ImplicitInt>("op_Implicit");
    name.Method<&PropertyName_op_Equality>("op_Equality");
    name.Method<&PropertyName_op_Inequality>("op_Inequality");
    // Passing flags replaces the default argument, so kMethodPublic has to be repeated beside
    // kMethodVirtual, which lets calls through a System.Object reference reach these versions.
    name.InstanceMethod<&PropertyName_Equals>("Equals", kMethodPublic | kMethodVirtual);
    name.InstanceMethod<&PropertyName_GetHashCode>("GetHashCode", kMethodPublic | kMethodVirtual);
    name.InstanceMethod<&PropertyName_ToString>("ToString", kMethodPublic | kMethodVirtual);

    auto boot = DeclareClass<BootConfigData>(image, "VeltoEngine", "BootConfigData", systemObject, kClassPublic | kClassSealed);
    boot.Field("m_Ptr", &BootConfigData::m_Ptr, kFieldPrivate);
    boot.InstanceMethod<&BootConfigData_ctor>(".ctor", kMethodPrivate);
    boot.Method<&BootConfigData_WrapBootConfigData>("WrapBootConfigData", kMethodPrivate);

    // Sealed together with abstract is how the runtime's metadata expresses a static class: it can
    // be neither derived from nor instantiated.
    auto helpers = DeclareDerivedClass(image, "VeltoEngine", "ManagedStreamHelpers", systemObject, kClassSealed | kClassAbstract);
    helpers.Method<&ManagedStreamHelpers_ValidateStream>("ValidateStream", kMethodPrivate);
    // The C++ type managed::Array* does not tell the element type, so the first parameter is
    // declared as a byte array explicitly.
    helpers.Method<&ManagedStreamHelpers_ManagedStreamRead>("ManagedStreamRead", kMethodPrivate).Param(0, byteArray);
    helpers.Method<&ManagedStreamHelpers_ManagedStreamSeek>("ManagedStreamSeek", kMethodPrivate);
    helpers.Method<&ManagedStreamHelpers_ManagedStreamLength>("ManagedStreamLength", kMethodPrivate);
}
