#pragma once
// Declaring managed classes from C++. Included only by code that declares managed classes (the
// class library, the engine's managed API, game scripts, tests), never by engine headers.
//
//   class Counter : public managed::Object
//   {
//   public:
//       int32_t m_Count;
//       managed::String* m_Name;
//       void Add(int32_t amount) { m_Count += amount; }
//       static int32_t Twice(int32_t value) { return value * 2; }
//   };
//
//   void DeclareGameClasses(managed::Image* image)      // managed::RegisterImageContents(...)
//   {
//       auto counter = managed::DeclareClass<Counter>(image, "Game", "Counter");
//       counter.Field("m_Count", &Counter::m_Count);
//       counter.Field("m_Name", &Counter::m_Name, managed::kFieldPrivate);
//       counter.Method<&Counter::Add>("Add");
//       counter.Method<&Counter::Twice>("Twice");
//   }
//
// Parameter and field types come from the C++ types: primitives map to System classes, pointers to
// classes derived from managed::Object to the class declared for that C++ type, references to
// by-ref parameters, structs declared with DeclareValueType to their value type. Where the C++
// type does not say enough (an Array*, an Object* of a given class, a generic parameter), give the
// class with Param/Returns/FieldOf. Declare all classes of an image before their members when they
// refer to each other.

#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    // The managed class declared for a C++ type (set by the Declare functions).
    template <class T>
    struct ClassSlot
    {
        static inline Class* value = nullptr;
    };

    template <class T>
    inline constexpr bool kIsManagedReference =
        std::is_pointer_v<T> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<T>>>;

    template <class T>
    Class* ClassOf()
    {
        using Plain = std::remove_cv_t<std::remove_reference_t<T>>;
        if constexpr (kIsManagedReference<Plain>)
            return ClassSlot<std::remove_cv_t<std::remove_pointer_t<Plain>>>::value;
        else
            return ClassSlot<Plain>::value;
    }

    // How a method's code is called: target (object, or a value type's data), argument pointers,
    // and where the result goes (a reference, or the value's bytes).
    using MethodThunk = void (*)(Method* method, void* target, void** args, void* result);
    // Sets up C++ state (the vtable) in zeroed memory of the class's instance size.
    using ConstructFunction = void (*)(void* memory);
    struct TypeRef;
    // Writes the types of a method's parameters, then its return type.
    using SignatureFunction = void (*)(TypeRef* out);

    enum class ClassKind : uint8_t
    {
        Reference,
        ValueType,
        Enum,
        Interface,
    };

    struct ClassDefinition
    {
        Image* image = nullptr;
        const char* nameSpace = "";
        const char* name = "";
        Class* parent = nullptr;      // null: System.Object (System.ValueType for value types)
        Class* declaringClass = nullptr;
        ClassKind kind = ClassKind::Reference;
        uint32_t flags = kClassPublic;
        int32_t instanceSize = 0;     // reference classes: sizeof the C++ class (0: parent's)
        int32_t valueSize = 0;        // value types: sizeof the C++ struct
        int32_t valueAlignment = 0;
        ConstructFunction construct = nullptr;  // null: the parent's
        Class* enumBase = nullptr;    // enums: the underlying class (null: System.Int32)
        int genericParameterCount = 0;
        Class** slot = nullptr;       // ClassSlot of the C++ type, set to the new class
    };

    // A type as a member declares it: a class, by value or by reference, or a generic parameter
    // of the declaring class (optionally an array of it).
    struct TypeRef
    {
        Class* klass = nullptr;
        bool byRef = false;
        int genericParameter = -1;
        bool arrayOfGenericParameter = false;
    };

    // An attribute constructor argument.
    struct AttributeArgument
    {
        enum class Kind : uint8_t { Int, Float, Bool, String, Class };
        Kind kind;
        int64_t intValue = 0;
        double floatValue = 0;
        const char* stringValue = nullptr;
        Class* classValue = nullptr;

        AttributeArgument(int value) : kind(Kind::Int), intValue(value) {}
        AttributeArgument(int64_t value) : kind(Kind::Int), intValue(value) {}
        AttributeArgument(double value) : kind(Kind::Float), floatValue(value) {}
        AttributeArgument(bool value) : kind(Kind::Bool), intValue(value ? 1 : 0) {}
        AttributeArgument(const char* value) : kind(Kind::String), stringValue(value) {}
        AttributeArgument(Class* value) : kind(Kind::Class), classValue(value) {}
    };

    // The raw registration the templates below stand on.
    Class* DefineClass(const ClassDefinition& definition);
    void ClassAddInterface(Class* klass, Class* interfaceClass);
    void ClassAddAttribute(Class* klass, Class* attributeClass, const AttributeArgument* arguments, int count);
    // offset < 0: laid out after the fields so far (classes declared without their own C++ type).
    Field* DefineField(Class* klass, const char* name, uint32_t flags, int32_t offset, const TypeRef& type, void* staticAddress);
    // A literal field with its value's bytes copied into runtime storage.
    Field* DefineConstant(Class* klass, const char* name, const TypeRef& type, const void* value, size_t size);
    void FieldAddAttribute(Field* field, Class* attributeClass, const AttributeArgument* arguments, int count);
    Method* DefineMethod(Class* klass, const char* name, uint32_t flags, MethodThunk thunk, const TypeRef* parameters, int parameterCount, const TypeRef& returnType);
    void MethodSetParameter(Method* method, int index, const TypeRef& type, const char* name);
    void MethodSetReturn(Method* method, const TypeRef& type);
    void MethodSetGenericParameterCount(Method* method, int count);
    void MethodAddAttribute(Method* method, Class* attributeClass, const AttributeArgument* arguments, int count);
    void MethodSetUserData(Method* method, const void* data);
    const void* MethodGetUserData(Method* method);
    [[noreturn]] void RegistrationError(const char* what, const char* name);

    namespace detail
    {
        // The naming part every declaration shares.
        inline ClassDefinition NamedDefinition(Image* image, const char* nameSpace, const char* name, Class* declaringClass)
        {
            ClassDefinition definition;
            definition.image = image;
            definition.nameSpace = nameSpace;
            definition.name = name;
            definition.declaringClass = declaringClass;
            return definition;
        }

        template <class T>
        TypeRef TypeRefOf()
        {
            if constexpr (std::is_void_v<T>)
                return TypeRef{GetCoreClass("System", "Void")};
            else if constexpr (std::is_lvalue_reference_v<T>)
                return TypeRef{ClassOf<std::remove_reference_t<T>>(), true};
            else
                return TypeRef{ClassOf<T>()};
        }

        template <class P>
        decltype(auto) Argument(void* argument)
        {
            if constexpr (kIsManagedReference<P>)
                return static_cast<P>(static_cast<Object*>(argument));
            else if constexpr (std::is_lvalue_reference_v<P>)
                return *static_cast<std::remove_reference_t<P>*>(argument);
            else
                return P(*static_cast<std::remove_cv_t<P>*>(argument));
        }

        template <class R>
        void StoreResult(void* result, R&& value)
        {
            using Plain = std::remove_cv_t<std::remove_reference_t<R>>;
            if constexpr (kIsManagedReference<Plain>)
                *static_cast<Object**>(result) = value;
            else
                new (result) Plain(std::forward<R>(value));
        }

        template <class C>
        C* Target(void* target)
        {
            if constexpr (std::is_base_of_v<Object, C>)
                return static_cast<C*>(static_cast<Object*>(target));
            else
                return static_cast<C*>(target);
        }

        // The declared types of a bound method's signature: its parameters', then its return type.
        // One function for each signature, shared by every method bound with it.
        template <class R, class... A>
        void SignatureTypes(TypeRef* out)
        {
            int i = 0;
            ((out[i++] = TypeRefOf<A>()), ...);
            out[i] = TypeRefOf<R>();
        }

        // Defines a method from its thunk and the signature's types (parameterCount parameters).
        Method* DefineBoundMethod(Class* klass, const char* name, uint32_t flags, MethodThunk thunk, int parameterCount,
                                  SignatureFunction signature);

        // How a bound function is called: a static function, a member function of the target, or a
        // static function taking the target first.
        enum class CallKind : uint8_t
        {
            Static,
            Member,
            Instance,
        };

        // A bound method's thunk: reads each argument, calls the code and stores the result, all in
        // one function. The argument indices come with the specialisation, so that no helper
        // function is instantiated for each bound method.
        template <auto Function, CallKind Kind, class Self, class R, class Indices, class... A>
        struct Caller;

        template <auto Function, CallKind Kind, class Self, class R, size_t... I, class... A>
        struct Caller<Function, Kind, Self, R, std::index_sequence<I...>, A...>
        {
            static constexpr bool kStatic = Kind == CallKind::Static;
            using Return = R;
            static void Call(Method*, void* target, void** args, void* result)
            {
                (void)target;
                (void)args;
                (void)result;
                if constexpr (Kind == CallKind::Static)
                {
                    if constexpr (std::is_void_v<R>)
                        Function(Argument<A>(args[I])...);
                    else
                        StoreResult<R>(result, Function(Argument<A>(args[I])...));
                }
                else if constexpr (Kind == CallKind::Member)
                {
                    if constexpr (std::is_void_v<R>)
                        (Target<Self>(target)->*Function)(Argument<A>(args[I])...);
                    else
                        StoreResult<R>(result, (Target<Self>(target)->*Function)(Argument<A>(args[I])...));
                }
                else
                {
                    if constexpr (std::is_void_v<R>)
                        Function(Target<Self>(target), Argument<A>(args[I])...);
                    else
                        StoreResult<R>(result, Function(Target<Self>(target), Argument<A>(args[I])...));
                }
            }
            static constexpr int kCount = sizeof...(A);
            static constexpr SignatureFunction kSignature = &SignatureTypes<R, A...>;
        };

        template <auto Function, CallKind Kind, class Self, class R, class... A>
        using CallerOf = Caller<Function, Kind, Self, R, std::index_sequence_for<A...>, A...>;

        template <auto Function, class Signature = decltype(Function)>
        struct Thunk;

        template <auto Function, class R, class... A>
        struct Thunk<Function, R (*)(A...)> : CallerOf<Function, CallKind::Static, void, R, A...> {};
        template <auto Function, class R, class... A>
        struct Thunk<Function, R (*)(A...) noexcept> : CallerOf<Function, CallKind::Static, void, R, A...> {};
        template <auto Function, class C, class R, class... A>
        struct Thunk<Function, R (C::*)(A...)> : CallerOf<Function, CallKind::Member, C, R, A...> {};
        template <auto Function, class C, class R, class... A>
        struct Thunk<Function, R (C::*)(A...) const> : CallerOf<Function, CallKind::Member, const C, R, A...> {};
        template <auto Function, class C, class R, class... A>
        struct Thunk<Function, R (C::*)(A...) noexcept> : CallerOf<Function, CallKind::Member, C, R, A...> {};
        template <auto Function, class C, class R, class... A>
        struct Thunk<Function, R (C::*)(A...) const noexcept> : CallerOf<Function, CallKind::Member, const C, R, A...> {};

        // A static function taking the target first, called as an instance method.
        template <auto Function, class Signature = decltype(Function)>
        struct InstanceThunk;

        template <auto Function, class R, class Self, class... A>
        struct InstanceThunk<Function, R (*)(Self*, A...)> : CallerOf<Function, CallKind::Instance, Self, R, A...> {};

        // Offset of a member in T, taken on a real object so that it holds for any C++ class.
        template <class T, class M, class B>
        int32_t MemberOffset(M B::*member)
        {
            alignas(T) unsigned char storage[sizeof(T)] = {};
            T* object = new (storage) T;
            const int32_t offset = int32_t(reinterpret_cast<unsigned char*>(&(object->*member)) - storage);
            object->~T();
            return offset;
        }

        template <class T>
        void Construct(void* memory)
        {
            new (memory) T;
        }
    }

    class MethodBuilder
    {
    public:
        explicit MethodBuilder(Method* method) : m_Method(method) {}
        Method* Get() const { return m_Method; }
        // The class of parameter i when the C++ type does not say it (name optional).
        MethodBuilder& Param(int index, Class* klass, const char* name = nullptr) { MethodSetParameter(m_Method, index, TypeRef{klass}, name); return *this; }
        MethodBuilder& Param(int index, const TypeRef& type, const char* name = nullptr) { MethodSetParameter(m_Method, index, type, name); return *this; }
        MethodBuilder& ParamName(int index, const char* name) { MethodSetParameter(m_Method, index, TypeRef{}, name); return *this; }
        MethodBuilder& Returns(Class* klass) { MethodSetReturn(m_Method, TypeRef{klass}); return *this; }
        MethodBuilder& Returns(const TypeRef& type) { MethodSetReturn(m_Method, type); return *this; }
        MethodBuilder& GenericParameters(int count) { MethodSetGenericParameterCount(m_Method, count); return *this; }
        MethodBuilder& Attribute(Class* attributeClass, std::initializer_list<AttributeArgument> arguments = {})
        {
            MethodAddAttribute(m_Method, attributeClass, arguments.begin(), int(arguments.size()));
            return *this;
        }

    private:
        Method* m_Method;
    };

    class FieldBuilder
    {
    public:
        explicit FieldBuilder(Field* field) : m_Field(field) {}
        Field* Get() const { return m_Field; }
        FieldBuilder& Attribute(Class* attributeClass, std::initializer_list<AttributeArgument> arguments = {})
        {
            FieldAddAttribute(m_Field, attributeClass, arguments.begin(), int(arguments.size()));
            return *this;
        }

    private:
        Field* m_Field;
    };

    // Declares the members of one class whose C++ type is T (T = void: no C++ type of its own).
    template <class T>
    class ClassBuilder
    {
    public:
        explicit ClassBuilder(Class* klass) : m_Class(klass) {}
        Class* Get() const { return m_Class; }
        operator Class*() const { return m_Class; }

        ClassBuilder& Implements(Class* interfaceClass) { ClassAddInterface(m_Class, interfaceClass); return *this; }
        ClassBuilder& Attribute(Class* attributeClass, std::initializer_list<AttributeArgument> arguments = {})
        {
            ClassAddAttribute(m_Class, attributeClass, arguments.begin(), int(arguments.size()));
            return *this;
        }

        // An instance field that is a C++ member.
        template <class M, class B>
        FieldBuilder Field(const char* name, M B::*member, uint32_t flags = kFieldPublic)
        {
            return FieldOf(name, member, TypeRef{ClassOf<M>()}, flags);
        }
        // The same with the declared type given (arrays, generic parameters, ...).
        template <class M, class B>
        FieldBuilder FieldOf(const char* name, M B::*member, const TypeRef& type, uint32_t flags = kFieldPublic)
        {
            static_assert(!std::is_void_v<T>, "a class without C++ type declares fields with FieldAt");
            int32_t offset = detail::MemberOffset<T>(member);
            if constexpr (!std::is_base_of_v<Object, T>)
                offset += int32_t(sizeof(Object));  // value types count the boxed header
            return FieldBuilder(DefineField(m_Class, name, flags & ~uint32_t(kFieldStatic), offset, type, nullptr));
        }
        // A field by type and offset (-1: laid out after the others).
        FieldBuilder FieldAt(const char* name, const TypeRef& type, int32_t offset = -1, uint32_t flags = kFieldPublic)
        {
            return FieldBuilder(DefineField(m_Class, name, flags & ~uint32_t(kFieldStatic), offset, type, nullptr));
        }
        // A static field stored in a C++ static variable (static data is a root of the collector).
        template <class M>
        FieldBuilder StaticField(const char* name, M* variable, uint32_t flags = kFieldPublic)
        {
            return FieldBuilder(DefineField(m_Class, name, flags | kFieldStatic, 0, TypeRef{ClassOf<M>()}, variable));
        }
        template <class M>
        FieldBuilder StaticFieldOf(const char* name, M* variable, const TypeRef& type, uint32_t flags = kFieldPublic)
        {
            return FieldBuilder(DefineField(m_Class, name, flags | kFieldStatic, 0, type, variable));
        }
        // A constant (literal static field); enum members are constants of the enum class.
        template <class V>
        FieldBuilder Constant(const char* name, V value, Class* type = nullptr)
        {
            return FieldBuilder(DefineConstant(m_Class, name, TypeRef{type ? type : ClassOf<V>()}, &value, sizeof(V)));
        }

        // A method whose code is a member function (instance) or a static function of T.
        template <auto Function>
        MethodBuilder Method(const char* name, uint32_t flags = kMethodPublic)
        {
            using Thunk = detail::Thunk<Function>;
            if constexpr (Thunk::kStatic)
                flags |= kMethodStatic;
            return MethodBuilder(detail::DefineBoundMethod(m_Class, name, flags, &Thunk::Call, Thunk::kCount, Thunk::kSignature));
        }
        // An instance method whose code is a static function taking the target first, declared
        // with the parameters that follow it.
        template <auto Function>
        MethodBuilder InstanceMethod(const char* name, uint32_t flags = kMethodPublic)
        {
            using Thunk = detail::InstanceThunk<Function>;
            return MethodBuilder(detail::DefineBoundMethod(m_Class, name, flags & ~uint32_t(kMethodStatic), &Thunk::Call,
                                                           Thunk::kCount, Thunk::kSignature));
        }
        // A virtual method (an override when a base declares one of the same name and count).
        template <auto Function>
        MethodBuilder VirtualMethod(const char* name, uint32_t flags = kMethodPublic)
        {
            return Method<Function>(name, flags | kMethodVirtual);
        }
        // An abstract method: no code, found through the object's class.
        MethodBuilder AbstractMethod(const char* name, std::initializer_list<TypeRef> parameters, const TypeRef& returnType, uint32_t flags = kMethodPublic)
        {
            return MethodBuilder(DefineMethod(m_Class, name, flags | kMethodVirtual | kMethodAbstract, nullptr,
                                              parameters.begin(), int(parameters.size()), returnType));
        }
        // A method with a hand-written thunk and declared types.
        MethodBuilder RawMethod(const char* name, uint32_t flags, MethodThunk thunk, std::initializer_list<TypeRef> parameters, const TypeRef& returnType)
        {
            return MethodBuilder(DefineMethod(m_Class, name, flags, thunk, parameters.begin(), int(parameters.size()), returnType));
        }

    private:
        Class* m_Class;
    };

    // Declares a reference class whose objects are C++ objects of T (T derives from Object or from
    // the C++ type of the parent). parent null: System.Object.
    template <class T>
    ClassBuilder<T> DeclareClass(Image* image, const char* nameSpace, const char* name, Class* parent = nullptr,
                                 uint32_t flags = kClassPublic, Class* declaringClass = nullptr, int genericParameterCount = 0)
    {
        static_assert(std::is_base_of_v<Object, T>, "a reference class's C++ type derives from managed::Object");
        ClassDefinition definition = detail::NamedDefinition(image, nameSpace, name, declaringClass);
        definition.parent = parent;
        definition.flags = flags | (std::is_abstract_v<T> ? uint32_t(kClassAbstract) : 0u);
        definition.instanceSize = int32_t(sizeof(T));
        if constexpr (!std::is_abstract_v<T>)
            definition.construct = &detail::Construct<T>;
        definition.genericParameterCount = genericParameterCount;
        definition.slot = genericParameterCount ? nullptr : &ClassSlot<T>::value;
        return ClassBuilder<T>(DefineClass(definition));
    }

    // A reference class without a C++ type of its own: objects are C++ objects of the nearest
    // parent's type; fields declared with FieldAt are laid out after the parent's.
    inline ClassBuilder<void> DeclareDerivedClass(Image* image, const char* nameSpace, const char* name, Class* parent,
                                                  uint32_t flags = kClassPublic, Class* declaringClass = nullptr)
    {
        ClassDefinition definition = detail::NamedDefinition(image, nameSpace, name, declaringClass);
        definition.parent = parent;
        definition.flags = flags;
        return ClassBuilder<void>(DefineClass(definition));
    }

    // A value type whose unboxed form is the C++ struct T, bit for bit.
    template <class T>
    ClassBuilder<T> DeclareValueType(Image* image, const char* nameSpace, const char* name,
                                     uint32_t flags = kClassPublic | kClassSealed, Class* declaringClass = nullptr)
    {
        static_assert(std::is_trivially_copyable_v<T>, "a value type is plain data");
        ClassDefinition definition = detail::NamedDefinition(image, nameSpace, name, declaringClass);
        definition.kind = ClassKind::ValueType;
        definition.flags = flags;
        definition.valueSize = int32_t(sizeof(T));
        definition.valueAlignment = int32_t(alignof(T));
        definition.slot = &ClassSlot<T>::value;
        return ClassBuilder<T>(DefineClass(definition));
    }

    // An enum over the C++ enum E; its underlying class follows E's underlying type.
    template <class E>
    ClassBuilder<E> DeclareEnum(Image* image, const char* nameSpace, const char* name,
                                uint32_t flags = kClassPublic | kClassSealed, Class* declaringClass = nullptr)
    {
        static_assert(std::is_enum_v<E>);
        ClassDefinition definition = detail::NamedDefinition(image, nameSpace, name, declaringClass);
        definition.kind = ClassKind::Enum;
        definition.flags = flags;
        definition.valueSize = int32_t(sizeof(E));
        definition.valueAlignment = int32_t(alignof(E));
        definition.enumBase = ClassOf<std::underlying_type_t<E>>();
        definition.slot = &ClassSlot<E>::value;
        return ClassBuilder<E>(DefineClass(definition));
    }

    inline ClassBuilder<void> DeclareInterface(Image* image, const char* nameSpace, const char* name, Class* declaringClass = nullptr)
    {
        ClassDefinition definition = detail::NamedDefinition(image, nameSpace, name, declaringClass);
        definition.kind = ClassKind::Interface;
        definition.flags = kClassPublic | kClassInterface | kClassAbstract;
        return ClassBuilder<void>(DefineClass(definition));
    }

    // Type references for members of generic classes and for arrays.
    inline TypeRef GenericParameter(int index) { return TypeRef{nullptr, false, index, false}; }
    inline TypeRef ArrayOfGenericParameter(int index) { return TypeRef{nullptr, false, index, true}; }
    inline TypeRef ArrayOf(Class* element) { return TypeRef{ArrayClassOf(element, 1)}; }
    inline TypeRef ByRef(Class* klass) { return TypeRef{klass, true}; }
}
