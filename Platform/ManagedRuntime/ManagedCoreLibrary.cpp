// The core library's classes the runtime itself stands on: System.Object, System.ValueType,
// System.Enum, the primitives, System.String, System.Array, System.Type, System.Attribute, the
// exception classes, IEnumerator and IDisposable. The rest of the class library adds itself to
// "mscorlib.dll" through RegisterImageContents.

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedMetadata.h"
#include "Platform/ManagedRuntime/ManagedObjectCopy.h"

namespace managed
{
    // System.Runtime.CompilerServices.FixedBufferAttribute(Type elementType, int length).
    class FixedBufferAttributeObject : public AttributeObject
    {
    public:
        // Both fields are registered by member pointer in DeclareCoreLibrary, as "elementType" and
        // "length". Renaming them here leaves the managed names unchanged, because those are
        // separate strings.
        TypeObject* m_ElementType;
        int32_t m_Length;
    };

    namespace core_library
    {
        // Writes no field, so message and inner exception stay as allocation left them. It serves
        // as the parameterless .ctor of both Exception and ArgumentException.
        void ExceptionConstruct(Exception*) {}
        // Stores the reference as given. A null message stays null, and ExceptionMessage then
        // returns null rather than a default text.
        void ExceptionConstructWithMessage(Exception* self, String* message) { self->m_Message = message; }
        void ExceptionConstructWithInner(Exception* self, String* message, Exception* inner)
        {
            self->m_Message = message;
            self->m_InnerException = inner;
        }
        String* ExceptionMessage(Exception* self) { return self->m_Message; }
        Exception* ExceptionInner(Exception* self) { return self->m_InnerException; }
        int32_t ExceptionHResult(Exception* self) { return self->m_HResult; }
        // The message comes first and the parameter name second, both stored unchecked.
        void ArgumentExceptionConstruct(ArgumentException* self, String* message, String* parameterName)
        {
            self->m_Message = message;
            self->m_ParamName = parameterName;
        }
        String* ArgumentExceptionParamName(ArgumentException* self) { return self->m_ParamName; }
        // The single string is the parameter name, not the message, unlike the one-string
        // constructor of ArgumentException. Constructing with "key" gives m_ParamName "key" and
        // the fixed text in m_Message.
        void ArgumentNullExceptionConstruct(ArgumentException* self, String* parameterName)
        {
            self->m_Message = StringNew("Value cannot be null.");
            self->m_ParamName = parameterName;
        }
        void FixedBufferConstruct(FixedBufferAttributeObject* self, TypeObject* elementType, int32_t length)
        {
            self->m_ElementType = elementType;
            self->m_Length = length;
        }
        void AttributeConstruct(AttributeObject*) {}
        void ObjectConstruct(Object*) {}
        // The access flag of a member visible to the class and its subclasses.
        constexpr uint32_t kMethodFamilyAccess = 0x4;

        // Marks the class as primitive and gives it its type tag, then returns it so that the call
        // can wrap a declaration. DeclareCoreLibrary also uses it to tag Object and String, and
        // has to clear the primitive flag again afterwards.
        Class* Primitive(Class* klass, uint8_t tag)
        {
            klass->primitive = true;
            // The tag is kept in three places: on the class and in its by-value and by-reference
            // type descriptions. They must agree, or the same class would show a different tag
            // depending on which one a reader looks at.
            klass->typeTag = tag;
            klass->byValue.tag = tag;
            klass->byReference.tag = tag;
            return klass;
        }

        template <class T>
        Class* DeclarePrimitive(Image* image, const char* name, uint8_t tag)
        {
            return Primitive(DeclareValueType<T>(image, "System", name).Get(), tag);
        }

        // Fills in the definition by hand from a byte size, for primitives that are declared
        // without a C++ type as template argument.
        Class* DeclarePrimitiveWithoutSlot(Image* image, const char* name, uint8_t tag, int32_t size)
        {
            ClassDefinition definition;
            definition.image = image;
            definition.nameSpace = "System";
            definition.name = name;
            definition.kind = ClassKind::ValueType;
            definition.flags = kClassPublic | kClassSealed | kClassSerializable;
            definition.valueSize = size;
            // Alignment equals size, which holds for sizes that are powers of two: UIntPtr with
            // 8-byte pointers gets size 8 and alignment 8. Void has size 0 and gets alignment 1,
            // since zero is not a valid alignment.
            definition.valueAlignment = size ? size : 1;
            return Primitive(DefineClass(definition), tag);
        }

        // Declares an exception that adds no native fields and registers no constructor or method
        // of its own. The parent must already be declared, because it is passed as a class
        // pointer.
        Class* DeclareSystemException(Image* image, const char* nameSpace, const char* name, Class* parent)
        {
            return DeclareDerivedClass(image, nameSpace, name, parent, kClassPublic | kClassSerializable).Get();
        }
    }

    // Order matters throughout: a class has to exist before it is used as a parent or named in a
    // signature, and the later declarations read the core slots that the earlier ones fill.
    void DeclareCoreLibrary(Image* image)
    {
        using namespace core_library;
        // A reference, so the assignments below fill the shared table that ClassFromSystemType
        // also reads.
        CoreClasses& core = GetCoreClasses();
        const uint32_t serializable = kClassPublic | kClassSerializable;

        // The builder is kept in a local because the methods of Object are added further down,
        // once Void and the primitives exist.
        auto object = DeclareClass<Object>(image, "System", "Object", nullptr, serializable);
        core.object = object.Get();
        Primitive(core.object, kTypeObject);
        // Primitive has just set this flag. Object needs the tag but is not a primitive, so the
        // reset must come after that call.
        core.object->primitive = false;

        // ValueType and Enum are declared as ordinary derived classes, not through
        // DeclareValueType: in the managed type system these two bases of value types are
        // themselves reference types.
        core.valueType = DeclareDerivedClass(image, "System", "ValueType", core.object, serializable | kClassAbstract).Get();
        core.enumClass = DeclareDerivedClass(image, "System", "Enum", core.valueType, serializable | kClassAbstract).Get();
        core.voidClass = DeclarePrimitiveWithoutSlot(image, "Void", kTypeVoid, 0);
        core.boolean = DeclarePrimitive<bool>(image, "Boolean", kTypeBoolean);
        core.charClass = DeclarePrimitive<char16_t>(image, "Char", kTypeChar);
        core.sbyte = DeclarePrimitive<int8_t>(image, "SByte", kTypeI1);
        core.byte = DeclarePrimitive<uint8_t>(image, "Byte", kTypeU1);
        core.int16 = DeclarePrimitive<int16_t>(image, "Int16", kTypeI2);
        core.uint16 = DeclarePrimitive<uint16_t>(image, "UInt16", kTypeU2);
        core.int32 = DeclarePrimitive<int32_t>(image, "Int32", kTypeI4);
        core.uint32 = DeclarePrimitive<uint32_t>(image, "UInt32", kTypeU4);
        core.int64 = DeclarePrimitive<int64_t>(image, "Int64", kTypeI8);
        core.uint64 = DeclarePrimitive<uint64_t>(image, "UInt64", kTypeU8);
        core.single = DeclarePrimitive<float>(image, "Single", kTypeR4);
        core.doubleClass = DeclarePrimitive<double>(image, "Double", kTypeR8);
        // IntPtr is void* in C++ (intptr_t is the same type as int64_t here).
        core.intPtr = DeclarePrimitive<void*>(image, "IntPtr", kTypeIntPtr);
        // void* already stands for IntPtr, so UIntPtr takes the route without a C++ type and
        // passes the pointer size directly.
        core.uintPtr = DeclarePrimitiveWithoutSlot(image, "UIntPtr", kTypeUIntPtr, int32_t(sizeof(void*)));
        object.InstanceMethod<&ObjectConstruct>(".ctor");
        // Family access replaces the default flags, so managed code can call this from a class on
        // its own instances but not on arbitrary objects from outside.
        object.InstanceMethod<&ObjectMemberwiseClone>("MemberwiseClone", kMethodFamilyAccess);

        core.string = DeclareClass<String>(image, "System", "String", nullptr, serializable | kClassSealed).Get();
        Primitive(core.string, kTypeString);
        // As with Object, the tag stays and the primitive flag set by Primitive is taken back.
        core.string->primitive = false;
        core.array = DeclareClass<Array>(image, "System", "Array", nullptr, serializable | kClassAbstract).Get();
        core.type = DeclareClass<TypeObject>(image, "System", "Type", nullptr, serializable | kClassAbstract).Get();
        // The concrete class behind type objects, which is why it lacks the abstract flag that
        // Type has. ClassGetSystemType finds it by this exact name, so renaming it breaks that
        // lookup.
        DeclareDerivedClass(image, "System", "RuntimeType", core.type, kClassSerializable);

        auto attribute = DeclareClass<AttributeObject>(image, "System", "Attribute", nullptr, serializable | kClassAbstract);
        core.attribute = attribute.Get();
        attribute.InstanceMethod<&AttributeConstruct>(".ctor");
        auto fixedBuffer = DeclareClass<FixedBufferAttributeObject>(image, "System.Runtime.CompilerServices", "FixedBufferAttribute",
                                                                    core.attribute, kClassPublic | kClassSealed);
        fixedBuffer.Field("elementType", &FixedBufferAttributeObject::m_ElementType, kFieldPrivate);
        fixedBuffer.Field("length", &FixedBufferAttributeObject::m_Length, kFieldPrivate);
        fixedBuffer.InstanceMethod<&FixedBufferConstruct>(".ctor");

        // Exceptions.
        auto exception = DeclareClass<Exception>(image, "System", "Exception", nullptr, serializable);
        core.exception = exception.Get();
        exception.Field("_message", &Exception::m_Message, kFieldPrivate);
        exception.Field("_innerException", &Exception::m_InnerException, kFieldPrivate);
        exception.Field("_stackTrace", &Exception::m_StackTrace, kFieldPrivate);
        exception.Field("_stackTraceString", &Exception::m_StackTraceText, kFieldPrivate);
        exception.Field("_HResult", &Exception::m_HResult, kFieldPrivate);
        // The three constructors share one name and differ by their parameters: none, (String),
        // and (String, Exception).
        exception.InstanceMethod<&ExceptionConstruct>(".ctor");
        exception.InstanceMethod<&ExceptionConstructWithMessage>(".ctor");
        exception.InstanceMethod<&ExceptionConstructWithInner>(".ctor");
        exception.InstanceMethod<&ExceptionMessage>("get_Message", kMethodPublic | kMethodVirtual);
        exception.InstanceMethod<&ExceptionInner>("get_InnerException");
        exception.InstanceMethod<&ExceptionHResult>("get_HResult");

        // Kept in a local, not in a core slot; here it is needed just as the parent of the
        // declarations below.
        Class* systemException = DeclareSystemException(image, "System", "SystemException", core.exception);
        auto argument = DeclareClass<ArgumentException>(image, "System", "ArgumentException", systemException, serializable);
        core.argumentException = argument.Get();
        argument.Field("_paramName", &ArgumentException::m_ParamName, kFieldPrivate);
        // Constructors are not inherited in the managed type system, so ArgumentException
        // registers the Exception functions again under its own class. They work unchanged because
        // they touch the base fields alone.
        argument.InstanceMethod<&ExceptionConstruct>(".ctor");
        argument.InstanceMethod<&ExceptionConstructWithMessage>(".ctor");
        argument.InstanceMethod<&ArgumentExceptionConstruct>(".ctor");
        argument.InstanceMethod<&ArgumentExceptionParamName>("get_ParamName", kMethodPublic | kMethodVirtual);
        // Uses the layout of ArgumentException, whose pointer type its constructor takes, so no
        // separate C++ class is needed.
        auto argumentNull = DeclareDerivedClass(image, "System", "ArgumentNullException", core.argumentException, serializable);
        core.argumentNullException = argumentNull.Get();
        argumentNull.InstanceMethod<&ArgumentNullExceptionConstruct>(".ctor");
        DeclareSystemException(image, "System", "ArgumentOutOfRangeException", core.argumentException);

        core.nullReferenceException = DeclareSystemException(image, "System", "NullReferenceException", systemException);
        core.indexOutOfRangeException = DeclareSystemException(image, "System", "IndexOutOfRangeException", systemException);
        core.invalidCastException = DeclareSystemException(image, "System", "InvalidCastException", systemException);
        core.arrayTypeMismatchException = DeclareSystemException(image, "System", "ArrayTypeMismatchException", systemException);
        Class* invalidOperation = DeclareSystemException(image, "System", "InvalidOperationException", systemException);
        DeclareSystemException(image, "System", "ObjectDisposedException", invalidOperation);
        DeclareSystemException(image, "System", "NotSupportedException", systemException);
        DeclareSystemException(image, "System", "NotImplementedException", systemException);
        DeclareSystemException(image, "System", "FormatException", systemException);
        // The parent decides what a catch block takes: a handler for ArithmeticException also
        // receives OverflowException and DivideByZeroException.
        Class* arithmetic = DeclareSystemException(image, "System", "ArithmeticException", systemException);
        DeclareSystemException(image, "System", "OverflowException", arithmetic);
        DeclareSystemException(image, "System", "DivideByZeroException", arithmetic);
        DeclareSystemException(image, "System", "OutOfMemoryException", systemException);
        // Builds a chain: MissingMethodException derives from MissingMemberException, then
        // MemberAccessException, then SystemException.
        Class* memberAccess = DeclareSystemException(image, "System", "MemberAccessException", systemException);
        Class* missingMember = DeclareSystemException(image, "System", "MissingMemberException", memberAccess);
        core.missingMethodException = DeclareSystemException(image, "System", "MissingMethodException", missingMember);
        DeclareSystemException(image, "System", "MissingFieldException", missingMember);
        DeclareSystemException(image, "System.Collections.Generic", "KeyNotFoundException", systemException);
        // The two reflection exceptions derive directly from Exception, so a handler for
        // SystemException does not catch them.
        DeclareSystemException(image, "System.Reflection", "TargetParameterCountException", core.exception);
        DeclareSystemException(image, "System.Reflection", "TargetInvocationException", core.exception);

        // Interfaces the runtime resolves methods of.
        auto enumerator = DeclareInterface(image, "System.Collections", "IEnumerator");
        // An abstract method has no native function to take a signature from, so parameters and
        // return type are spelled out. The core slots used here must already be filled.
        enumerator.AbstractMethod("MoveNext", {}, TypeRef{core.boolean});
        enumerator.AbstractMethod("get_Current", {}, TypeRef{core.object});
        enumerator.AbstractMethod("Reset", {}, TypeRef{core.voidClass});
        auto disposable = DeclareInterface(image, "System", "IDisposable");
        disposable.AbstractMethod("Dispose", {}, TypeRef{core.voidClass});

        // The rest of the class library (strings' operations, collections, delegates, ...).
        DeclareClassLibrary(image);
    }

    // Returns the one type object of a class, created on first request and then reused, so two
    // type objects can be compared by reference. A null class gives null.
    Object* ClassGetSystemType(Class* klass)
    {
        if (!klass)
            return nullptr;
        // The fast path takes no lock. Acquire pairs with the release store below, so a thread
        // that sees the handle also sees m_Native filled in.
        if (GCHandle handle = klass->systemType.load(std::memory_order_acquire))
            return GCHandleGetTarget(handle);
        std::lock_guard<std::recursive_mutex> lock(MetadataLock());
        // Another thread may have created the object while this one waited for the lock. Without
        // the second look, one class could end up with two type objects.
        if (GCHandle handle = klass->systemType.load(std::memory_order_acquire))
            return GCHandleGetTarget(handle);
        Class* runtimeType = ClassFromName(GetCoreImage(), "System", "RuntimeType");
        TypeObject* type = static_cast<TypeObject*>(ObjectNew(runtimeType));
        // Must be set before the handle is published, because readers on the fast path use the
        // object without locking.
        type->m_Native = klass;
        // The type object lives as long as the class: a strong handle roots it.
        klass->systemType.store(GCHandleNew(type, false), std::memory_order_release);
        return type;
    }

    // The reverse of ClassGetSystemType: passing its result back in yields the same class.
    Class* ClassFromSystemType(Object* systemType)
    {
        // Null and objects that are not a Type both give null. The test must precede the cast
        // below, which is unchecked and would read m_Native from an unrelated object.
        if (!systemType || !ClassHasParent(systemType->m_Class, GetCoreClasses().type))
            return nullptr;
        return static_cast<TypeObject*>(systemType)->m_Native;
    }
}
