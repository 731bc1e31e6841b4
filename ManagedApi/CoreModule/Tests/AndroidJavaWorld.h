#pragma once
// A scripted Java world standing in for the Java native interface calls of VeltoEngine.AndroidJNI
// and AndroidJNIHelper in the interop tests: classes by name with methods (a body each), fields and
// superclasses, objects, strings and arrays, local and global references, pending exceptions, and
// the Java-side classes the interop layer relies on (the class lookup, the throwable text and trace
// formatter, the reflection and proxy bridges, the runnable interface). Every native call is
// logged; calls on scripted methods are also logged with the method's name.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/AndroidJavaApi.h"

namespace javaworld
{
    using Handle = intptr_t;  // a reference as the native calls hand it out
    using ObjectId = int;     // a Java object inside the world; 0 is null

    class World;
    // A method body: the target (the object, or the class object for a static method) and the
    // arguments as passed; the result's l member is an object id (references are made from it).
    using Body = std::function<VeltoEngine::jvalue(World& world, ObjectId self, const std::vector<VeltoEngine::jvalue>& args)>;

    struct MethodDef
    {
        std::string className;
        std::string name;       // "<init>" for a constructor
        std::string signature;  // exact JNI signature
        bool isStatic = false;
        bool reflectable = true;  // false: the reflection bridge does not find it
        Body body;
    };
    struct FieldDef
    {
        std::string className;
        std::string name;
        std::string signature;
        bool isStatic = false;
        VeltoEngine::jvalue staticValue{};  // l: an object id
    };

    struct JavaObject
    {
        std::string className;                          // slash form
        std::string text;                               // strings; a throwable's message
        std::string trace;                              // a throwable's stack trace text
        std::string classNamed;                         // class objects: the class they stand for
        int member = -1;                                // reflected members: the method or field index
        bool reflectedField = false;
        std::vector<ObjectId> elements;                 // object arrays
        std::string elementDescriptor;                  // arrays: "I", "Z", ..., or the element class
        std::vector<uint64_t> values;                   // primitive arrays, bit for bit
        std::map<std::string, VeltoEngine::jvalue> fields;  // instance fields by name (l: object id)
        managed::Object* proxyFor = nullptr;            // proxies: the managed object
    };

    class World
    {
    public:
        // The world every test shares: its slots bind the interop layer's calls for the process.
        static World& Get();

        // ---- scripting ----
        void AddClass(const std::string& name, const std::string& superclass = "java/lang/Object");
        bool HasClass(const std::string& name) const { return m_ClassObjects.count(name) != 0; }
        int AddMethod(MethodDef method);  // the method's index
        int AddField(FieldDef field);
        ObjectId NewObject(const std::string& className);
        ObjectId NewString(const std::string& text);
        // Makes a Java exception of the class (a throwable, declared on first use) pending.
        void Throw(const std::string& className, const std::string& text, const std::string& trace);
        bool ExceptionPending() const { return m_Pending != 0; }

        // ---- reading ----
        ObjectId Resolve(Handle reference) const;  // 0 for 0 or an unknown reference
        JavaObject& Object(ObjectId id) { return m_Objects.at(size_t(id)); }
        ObjectId ClassObject(const std::string& name) const { return m_ClassObjects.at(name); }
        std::string Text(ObjectId id) const { return id == 0 ? std::string() : m_Objects.at(size_t(id)).text; }
        const MethodDef& Method(int index) const { return m_Methods.at(size_t(index)); }
        FieldDef& Field(int index) { return m_Fields.at(size_t(index)); }

        // What happened since ClearLog: every native call by name, each call of a scripted method
        // as "<native call> <class>.<method>", released references, calls made while an
        // exception was pending (other than the exception calls themselves).
        std::vector<std::string> calls;
        std::vector<std::string> invocations;
        std::multiset<Handle> deletedLocal;
        std::multiset<Handle> deletedGlobal;
        std::vector<Handle> reflectedMembers;  // local references the reflection bridge handed out
        int callsWhilePending = 0;
        int proxiesCreated = 0;
        void ClearLog();
        size_t LiveGlobalCount() const { return m_Global.size(); }
        size_t LiveLocalCount() const { return m_Local.size(); }
        size_t CountCalls(const std::string& name) const;

        // ---- the native side (used by the registered calls) ----
        void Record(const char* name);
        Handle NewLocal(ObjectId id);
        Handle NewGlobal(Handle reference);
        void DeleteLocal(Handle reference);
        void DeleteGlobal(Handle reference);
        Handle FindClass(const std::string& name);
        int FindMethod(ObjectId klass, const std::string& name, const std::string& signature, bool isStatic) const;
        int FindField(ObjectId klass, const std::string& name, const std::string& signature, bool isStatic) const;
        // Runs method id on target; an unknown id or a null target raises a Java exception.
        VeltoEngine::jvalue Invoke(const char* native, Handle target, Handle methodID, managed::Array* args, bool isStatic);
        Handle MethodID(int index) const { return kMethodIDBase + index; }
        Handle FieldID(int index) const { return kFieldIDBase + index; }
        int MethodIndex(Handle id) const;
        int FieldIndex(Handle id) const;
        ObjectId ClassOf(ObjectId object) const;
        bool IsAssignable(const std::string& from, const std::string& to) const;
        ObjectId TakePending() const { return m_Pending; }
        void ClearPending() { m_Pending = 0; }

    private:
        World();
        void InstallBuiltins();
        static constexpr Handle kMethodIDBase = 0x7000000;
        static constexpr Handle kFieldIDBase = 0x8000000;

        std::vector<JavaObject> m_Objects;  // index 0: null
        std::map<std::string, ObjectId> m_ClassObjects;
        std::map<std::string, std::string> m_Superclass;
        std::vector<MethodDef> m_Methods;
        std::vector<FieldDef> m_Fields;
        std::map<Handle, ObjectId> m_Local;
        std::map<Handle, ObjectId> m_Global;
        Handle m_NextHandle = 0x10000;
        ObjectId m_Pending = 0;
    };

    // Registers the world's functions as the 81 internal calls (once per process).
    void InstallWorld();
}
