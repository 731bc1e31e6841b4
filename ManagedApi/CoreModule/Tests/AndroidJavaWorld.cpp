// The scripted Java world of the interop tests: a small object model behind the 81 native calls.
#include "ManagedApi/CoreModule/Tests/AndroidJavaWorld.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "Platform/ManagedRuntime/ManagedRuntime.h"

using VeltoEngine::jvalue;

namespace javaworld
{
    namespace
    {
        // Puts a class name in the form Java code sees. The world keys its classes by the slash
        // form, so this is for text only: getName, toString and exception messages.
        std::string Dotted(std::string name)
        {
            std::replace(name.begin(), name.end(), '/', '.');
            return name;
        }
        // Turns "java.lang.String" into "java/lang/String", the form m_ClassObjects is keyed by.
        // Class.forName needs it because its callers pass dotted names.
        std::string Slashed(std::string name)
        {
            std::replace(name.begin(), name.end(), '.', '/');
            return name;
        }
        // A null managed string becomes an empty one here, so callers for which null and empty
        // differ, such as NewStringUTF and WriteField, test for null before calling.
        std::string Utf8(managed::String* text)
        {
            if (text == nullptr)
                return std::string();
            char* utf8 = managed::StringToUtf8(text);
            // The bytes are copied into the result before FreeText releases the buffer; the two
            // steps cannot be swapped.
            std::string result(utf8);
            managed::FreeText(utf8);
            return result;
        }
        // Wraps an object id, not a handle. Method bodies return ids this way and the Call
        // functions turn them into local handles or strings, whereas the arguments a body receives
        // hold handles and must go through Resolve first.
        jvalue Ref(ObjectId id)
        {
            jvalue value{};
            value.l = id;
            return value;
        }

        // The parameter descriptors of a method signature, one a parameter.
        std::vector<std::string> Parameters(const std::string& signature)
        {
            std::vector<std::string> parameters;
            // Starts past the opening parenthesis. "(I[JLjava/lang/String;)V" gives "I", "[J" and
            // "Ljava/lang/String;".
            size_t i = 1;
            while (i < signature.size() && signature[i] != ')')
            {
                // Start stays on the first '[' while i moves on, so an array descriptor keeps all
                // its dimensions: "[[I" is one parameter, not three.
                const size_t start = i;
                while (signature[i] == '[')
                    ++i;
                if (signature[i] == 'L')
                    i = signature.find(';', i);
                // At this point i is on the last character of the descriptor, be it a primitive
                // letter or the ';' of a class name, hence the + 1 in the length.
                parameters.push_back(signature.substr(start, i - start + 1));
                ++i;
            }
            return parameters;
        }
        // The return type is what follows the closing parenthesis: "(I)V" gives "V". In a text
        // without one, npos + 1 wraps to 0 and the whole text comes back.
        std::string Result(const std::string& signature) { return signature.substr(signature.find(')') + 1); }
        // Arrays count as references too, so "[I" can stand in for java/lang/Object when
        // findMethod looks for a compatible match.
        bool IsReference(const std::string& descriptor) { return !descriptor.empty() && (descriptor[0] == 'L' || descriptor[0] == '['); }
    }

    World& World::Get()
    {
        // Built on the first call and kept for the rest of the process, so classes, objects and
        // handles carry over from one test to the next. Nothing run by the constructor may call
        // Get, which would re-enter this initialization; the built-in bodies are handed the world
        // as a parameter instead.
        static World world;
        return world;
    }

    World::World()
    {
        // Must come before InstallBuiltins. Ids are indices into m_Objects, and without this slot
        // the first class object would get id 0, which NewLocal and Resolve use for null.
        m_Objects.emplace_back();  // null
        InstallBuiltins();
    }

    // Resets only what the tests read back. Classes, members, objects, live handles and a pending
    // exception all stay, so an exception left over from earlier still counts against the calls
    // that follow.
    void World::ClearLog()
    {
        calls.clear();
        invocations.clear();
        deletedLocal.clear();
        deletedGlobal.clear();
        reflectedMembers.clear();
        callsWhilePending = 0;
        proxiesCreated = 0;
    }
    size_t World::CountCalls(const std::string& name) const { return size_t(std::count(calls.begin(), calls.end(), name)); }

    // A class is itself an object of java/lang/Class whose classNamed says which class it stands
    // for. Its id goes into m_ClassObjects, its parent into m_Superclass; the parent need not be
    // registered yet.
    void World::AddClass(const std::string& name, const std::string& superclass)
    {
        // A known class keeps its object, its id and its first superclass; the superclass passed
        // this time is ignored.
        if (HasClass(name))
            return;
        JavaObject klass;
        klass.className = "java/lang/Class";
        klass.classNamed = name;
        m_Objects.push_back(klass);
        m_ClassObjects[name] = ObjectId(m_Objects.size() - 1);
        // The root gets an empty parent whatever the caller passed. The walks in FindMethod and
        // IsAssignable stop on the empty name, and would not end if the root were its own parent.
        m_Superclass[name] = name == "java/lang/Object" ? std::string() : superclass;
    }
    // A member declared again (the world lives for the process; a repeated test declares its members
    // anew) replaces its namesake and keeps its index.
    int World::AddMethod(MethodDef method)
    {
        // Class, name, signature and the static flag together identify a method, so overloads, and
        // a static and an instance method that are otherwise alike, are kept apart.
        for (size_t i = 0; i < m_Methods.size(); ++i)
        {
            MethodDef& known = m_Methods[i];
            if (known.className == method.className && known.name == method.name && known.signature == method.signature && known.isStatic == method.isStatic)
            {
                // Overwriting in place keeps the index, and with it any method ID already handed
                // out, since an ID is kMethodIDBase plus the index. A cached ID then runs the new
                // body.
                known = std::move(method);
                return int(i);
            }
        }
        m_Methods.push_back(std::move(method));
        return int(m_Methods.size() - 1);
    }
    int World::AddField(FieldDef field)
    {
        // Same identity rule as for methods. Replacing a field also replaces its staticValue, so a
        // value from an earlier declaration does not survive.
        for (size_t i = 0; i < m_Fields.size(); ++i)
        {
            FieldDef& known = m_Fields[i];
            if (known.className == field.className && known.name == field.name && known.signature == field.signature && known.isStatic == field.isStatic)
            {
                known = std::move(field);
                return int(i);
            }
        }
        m_Fields.push_back(std::move(field));
        return int(m_Fields.size() - 1);
    }
    // Appends a bare object and returns its index as the id. No constructor runs and the class
    // need not be registered; ClassOf copes with unknown names.
    ObjectId World::NewObject(const std::string& className)
    {
        JavaObject object;
        object.className = className;
        m_Objects.push_back(object);
        return ObjectId(m_Objects.size() - 1);
    }
    // Returns the object id, not a handle. Code that passes the string on to managed callers has
    // to wrap it with NewLocal or read its text.
    ObjectId World::NewString(const std::string& text)
    {
        const ObjectId id = NewObject("java/lang/String");
        Object(id).text = text;
        return id;
    }
    // Makes the exception pending and returns normally, as in JNI: nothing unwinds, so the caller
    // must still set its result and return. A second Throw replaces the first. The class is
    // registered on demand so that ClassOf finds it, and trace is the text that
    // getStackTraceString later returns.
    void World::Throw(const std::string& className, const std::string& text, const std::string& trace)
    {
        AddClass(className, "java/lang/Throwable");
        const ObjectId id = NewObject(className);
        Object(id).text = text;
        Object(id).trace = trace;
        m_Pending = id;
    }

    // Accepts local and global handles alike. A null, deleted or unknown handle gives 0, so one
    // test for 0 covers all three in the callers. Both tables draw handles from one counter, so a
    // handle is never in both.
    ObjectId World::Resolve(Handle reference) const
    {
        if (auto local = m_Local.find(reference); local != m_Local.end())
            return local->second;
        if (auto global = m_Global.find(reference); global != m_Global.end())
            return global->second;
        return 0;
    }
    ObjectId World::ClassOf(ObjectId object) const
    {
        auto found = m_ClassObjects.find(m_Objects.at(size_t(object)).className);
        // An object of an unregistered class, for example the "[I" that ToArray creates, reports
        // java/lang/Object as its class.
        return found != m_ClassObjects.end() ? found->second : m_ClassObjects.at("java/lang/Object");
    }
    // Walks from the class up through its parents and compares names on the way. Interfaces are
    // not modelled.
    bool World::IsAssignable(const std::string& from, const std::string& to) const
    {
        for (std::string name = from; !name.empty();)
        {
            if (name == to)
                return true;
            auto super = m_Superclass.find(name);
            name = super != m_Superclass.end() ? super->second : std::string();
        }
        // Reached when the chain ends without a match. Names missing from m_Superclass end it
        // after one step, yet are still assignable to the root class.
        return to == "java/lang/Object";
    }

    // Natives call this before doing their work, so an exception that a call raises itself is not
    // held against that same call, only against later ones.
    void World::Record(const char* name)
    {
        const std::string text = name;
        // JNI permits these four while an exception is pending. Other calls made in that state are
        // counted so that a test can detect them.
        if (m_Pending != 0 && text != "ExceptionOccurred" && text != "ExceptionClear" && text != "DeleteLocalRef" && text != "DeleteGlobalRef")
            ++callsWhilePending;
        calls.push_back(text);
    }
    // Every call makes a fresh handle, even for an object that already has one, so each must be
    // deleted on its own. Null gets no handle.
    Handle World::NewLocal(ObjectId id)
    {
        if (id == 0)
            return 0;
        const Handle handle = m_NextHandle;
        // The counter only moves forward and serves locals and globals together. A deleted handle
        // is therefore not reissued, and an entry in deletedLocal or deletedGlobal cannot be
        // mistaken for a newer reference.
        m_NextHandle += 8;
        m_Local[handle] = id;
        return handle;
    }
    // The source may be local or global. The new handle maps straight to the object, so it goes on
    // working after the source handle is deleted; a null or stale source gives 0.
    Handle World::NewGlobal(Handle reference)
    {
        const ObjectId id = Resolve(reference);
        if (id == 0)
            return 0;
        const Handle handle = m_NextHandle;
        m_NextHandle += 8;
        m_Global[handle] = id;
        return handle;
    }
    void World::DeleteLocal(Handle reference)
    {
        // Logged whether or not the handle was live. Only the local table is touched, so a global
        // handle passed here is logged but still resolves.
        deletedLocal.insert(reference);
        m_Local.erase(reference);
    }
    void World::DeleteGlobal(Handle reference)
    {
        deletedGlobal.insert(reference);
        m_Global.erase(reference);
    }
    // The lookup is exact, so the name must be in slash form. A hit gives a new local handle each
    // time; a miss leaves NoClassDefFoundError pending and returns 0.
    Handle World::FindClass(const std::string& name)
    {
        auto found = m_ClassObjects.find(name);
        if (found == m_ClassObjects.end())
        {
            Throw("java/lang/NoClassDefFoundError", name, "\tat FindClass\n");
            return 0;
        }
        return NewLocal(found->second);
    }
    // Starts at the class itself and climbs, so an override is found before the method it
    // overrides. The signature must match exactly; looser matching exists only in the reflection
    // bridge. Returns an index, or -1.
    int World::FindMethod(ObjectId klass, const std::string& name, const std::string& signature, bool isStatic) const
    {
        if (klass == 0)
            return -1;
        // For an object that is not a class object classNamed is empty, so the loop does not run
        // and the result is -1.
        for (std::string owner = m_Objects.at(size_t(klass)).classNamed; !owner.empty();)
        {
            for (size_t i = 0; i < m_Methods.size(); ++i)
                if (m_Methods[i].className == owner && m_Methods[i].name == name && m_Methods[i].signature == signature && m_Methods[i].isStatic == isStatic)
                    return int(i);
            // Constructors are not inherited: a missing one must fail rather than yield the
            // parent's.
            if (name == "<init>")
                break;
            auto super = m_Superclass.find(owner);
            owner = super != m_Superclass.end() ? super->second : std::string();
        }
        return -1;
    }
    int World::FindField(ObjectId klass, const std::string& name, const std::string& signature, bool isStatic) const
    {
        if (klass == 0)
            return -1;
        // Fields are matched in the class itself, without the climb through the superclasses that
        // FindMethod makes.
        const std::string owner = m_Objects.at(size_t(klass)).classNamed;
        for (size_t i = 0; i < m_Fields.size(); ++i)
            if (m_Fields[i].className == owner && m_Fields[i].name == name && m_Fields[i].signature == signature && m_Fields[i].isStatic == isStatic)
                return int(i);
        return -1;
    }
    int World::MethodIndex(Handle id) const
    {
        // Undoes the kMethodIDBase offset and checks the range. With three methods, base + 2 gives
        // 2, while base + 3 and anything below the base give -1, which callers treat as a bad ID.
        const Handle index = id - kMethodIDBase;
        return index >= 0 && size_t(index) < m_Methods.size() ? int(index) : -1;
    }
    int World::FieldIndex(Handle id) const
    {
        const Handle index = id - kFieldIDBase;
        return index >= 0 && size_t(index) < m_Fields.size() ? int(index) : -1;
    }

    // The path shared by the Call functions and by NewObject: log the call, check target and
    // method, copy the arguments, run the body. For a static call the target is a class handle, so
    // self is the class object. The returned jvalue holds object ids in its reference slot, not
    // handles.
    jvalue World::Invoke(const char* native, Handle target, Handle methodID, managed::Array* args, bool isStatic)
    {
        Record(native);
        const int index = MethodIndex(methodID);
        const ObjectId self = Resolve(target);
        // A method ID used with the wrong kind of call, static against instance, is refused like a
        // null target. The zeroed result reads as 0, false or null in whatever type the caller
        // wants.
        if (index < 0 || self == 0 || m_Methods[size_t(index)].isStatic != isStatic)
        {
            Throw("java/lang/NullPointerException", "bad call target or method", "\tat Invoke\n");
            return jvalue{};
        }
        const MethodDef& method = m_Methods[size_t(index)];
        // Written only for calls that passed the check, so a refused call shows up in calls but
        // not in invocations. An entry reads "CallIntMethod com/example/Foo.bar".
        invocations.push_back(std::string(native) + " " + method.className + "." + method.name);
        // A null argument array means no arguments. The count is not compared with the signature;
        // built-in bodies read with at(), which throws std::out_of_range if too few were passed.
        std::vector<jvalue> values(managed::ArrayGetLengthOrZero(args));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = *static_cast<const jvalue*>(managed::ArrayElementAddress(args, sizeof(jvalue), i));
        // A method declared without a body can still be looked up and called; it does nothing and
        // returns zero.
        if (!method.body)
            return jvalue{};
        // AddMethod may replace this very method or move the list while the body runs. The copy
        // keeps the running function alive, and neither it nor the call below uses the reference
        // to the definition any more.
        const Body body = method.body;  // the body may add methods
        return body(*this, self, values);
    }

    void World::InstallBuiltins()
    {
        // The root class comes first and must exist: ClassOf falls back to it with at(), which
        // would throw if it were missing.
        AddClass("java/lang/Object", "");
        for (const char* name : {"java/lang/Class", "java/lang/String", "java/lang/Throwable", "java/lang/Runnable", "android/util/Log", "java/lang/reflect/Method",
                                 "java/lang/reflect/Field", "java/lang/reflect/Constructor", "com/velto/player/ReflectionBridge", "com/velto/player/ProxyBridge"})
            AddClass(name);

        // Declared on the root class only; FindMethod reaches it from any class whose parent chain
        // ends there.
        AddMethod({"java/lang/Object", "getClass", "()Ljava/lang/Class;", false, true, [](World& world, ObjectId self, const std::vector<jvalue>&) {
                       return Ref(world.ClassOf(self));
                   }});
        AddMethod({"java/lang/Class", "forName", "(Ljava/lang/String;)Ljava/lang/Class;", true, true,
                   [](World& world, ObjectId, const std::vector<jvalue>& args) {
                       // The argument is a handle, so it takes two steps to get its text: Resolve
                       // to an id, then Text. "java.lang.String" is then looked up as
                       // "java/lang/String".
                       const std::string name = Slashed(world.Text(world.Resolve(args.at(0).l)));
                       if (!world.HasClass(name))
                       {
                           // Reports a different class from FindClass, which raises
                           // NoClassDefFoundError, so a test can tell which of the two lookups
                           // failed.
                           world.Throw("java/lang/ClassNotFoundException", Dotted(name), "\tat java.lang.Class.forName(Class.java)\n");
                           return jvalue{};
                       }
                       return Ref(world.ClassObject(name));
                   }});
        // Here self is a class object, so the answer is the class it stands for, not its own
        // className, which is java/lang/Class.
        AddMethod({"java/lang/Class", "getName", "()Ljava/lang/String;", false, true, [](World& world, ObjectId self, const std::vector<jvalue>&) {
                       return Ref(world.NewString(Dotted(world.Object(self).classNamed)));
                   }});
        AddMethod({"java/lang/Throwable", "toString", "()Ljava/lang/String;", false, true, [](World& world, ObjectId self, const std::vector<jvalue>&) {
                       const JavaObject& throwable = world.Object(self);
                       // A NoSuchMethodError thrown with the text "run" reads
                       // "java.lang.NoSuchMethodError: run".
                       return Ref(world.NewString(Dotted(throwable.className) + ": " + throwable.text));
                   }});
        // Returns the trace given to Throw word for word, so tests can compare it exactly.
        AddMethod({"android/util/Log", "getStackTraceString", "(Ljava/lang/Throwable;)Ljava/lang/String;", true, true,
                   [](World& world, ObjectId, const std::vector<jvalue>& args) { return Ref(world.NewString(world.Object(world.Resolve(args.at(0).l)).trace)); }});
        // No body: the method can be found, and calling it only leaves entries in the logs.
        AddMethod({"java/lang/Runnable", "run", "()V", false, true, {}});

        // The reflection bridge: the member by name and exact types, else compatible ones (a
        // reference type asked as the root object class, or declared as it, matches any
        // reference type), or a pending
        // NoSuchMethodException / NoSuchFieldException.
        auto reflected = [](World& world, int member, bool field) {
            // A reflected member is an object that carries an index into the method or field list.
            // Both lists count from 0, so reflectedField is needed to tell which one the index
            // belongs to; FromReflected checks it before making an ID.
            const ObjectId id = world.NewObject(field ? "java/lang/reflect/Field" : "java/lang/reflect/Method");
            world.Object(id).member = member;
            world.Object(id).reflectedField = field;
            return id;
        };
        // The helper is captured by value because this lambda is copied into bodies stored in
        // m_Methods, which run long after InstallBuiltins has returned.
        auto findMethod = [reflected](World& world, ObjectId klass, const std::string& name, const std::string& signature, bool isStatic) -> jvalue {
            std::vector<std::string> wanted = Parameters(signature);
            // The return type joins the list as a last entry, so it is compared by the same rule
            // as the parameters: "(I)V" becomes "I", "V".
            wanted.push_back(Result(signature));
            const std::string owner = world.Object(klass).classNamed;
            for (int pass = 0; pass < 2; ++pass)  // an exact match first, then a compatible one
            {
                // Within a pass the first declared match wins. With two compatible overloads, the
                // order of the AddMethod calls decides, not which class is nearer.
                for (size_t i = 0; i < world.m_Methods.size(); ++i)
                {
                    const MethodDef& method = world.m_Methods[i];
                    if (pass == 0 && method.signature != signature)
                        continue;
                    // A constructor must belong to the class itself, while other methods may come
                    // from any superclass.
                    const bool declaredHere = name == "<init>" ? method.className == owner : world.IsAssignable(owner, method.className);
                    // The reflectable flag hides a method from this bridge only; FindMethod
                    // ignores it, so GetMethodID still finds such a method.
                    if (!declaredHere || method.name != name || method.isStatic != isStatic || !method.reflectable)
                        continue;
                    std::vector<std::string> declared = Parameters(method.signature);
                    declared.push_back(Result(method.signature));
                    // The sizes are compared first, which keeps wanted[p] in range below. Asking
                    // for "(Ljava/lang/Object;)V" then accepts a declared "(Ljava/lang/String;)V".
                    // "(I)V" does not match it, as a primitive is no reference, and neither do two
                    // different classes when neither is the root.
                    bool match = declared.size() == wanted.size();
                    for (size_t p = 0; match && p < declared.size(); ++p)
                        match = declared[p] == wanted[p] ||
                                (IsReference(declared[p]) && IsReference(wanted[p]) && (wanted[p] == "Ljava/lang/Object;" || declared[p] == "Ljava/lang/Object;"));
                    if (match)
                    {
                        jvalue result = Ref(reflected(world, int(i), false));
                        return result;
                    }
                }
            }
            // Reached only after both passes failed. The text joins class, name and signature, as
            // in "com.example.Foo.bar(I)V".
            world.Throw("java/lang/NoSuchMethodException", Dotted(owner) + "." + name + signature, "\tat ReflectionBridge.findMethod\n");
            return jvalue{};
        };
        AddMethod({"com/velto/player/ReflectionBridge", "findConstructor", "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Constructor;", true, true,
                   [findMethod](World& world, ObjectId, const std::vector<jvalue>& args) {
                       // Constructors go through the same search under the name "<init>" and as
                       // instance methods, which is also how NewObject invokes them.
                       return findMethod(world, world.Resolve(args.at(0).l), "<init>", world.Text(world.Resolve(args.at(1).l)), false);
                   }});
        AddMethod({"com/velto/player/ReflectionBridge", "findMethod", "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Method;", true, true,
                   [findMethod](World& world, ObjectId, const std::vector<jvalue>& args) {
                       return findMethod(world, world.Resolve(args.at(0).l), world.Text(world.Resolve(args.at(1).l)), world.Text(world.Resolve(args.at(2).l)),
                                         args.at(3).z != 0);
                   }});
        AddMethod({"com/velto/player/ReflectionBridge", "findField", "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Field;", true, true,
                   [reflected](World& world, ObjectId, const std::vector<jvalue>& args) {
                       const ObjectId klass = world.Resolve(args.at(0).l);
                       // Fields have no compatible pass: name, type and static flag must match
                       // exactly.
                       const int field = world.FindField(klass, world.Text(world.Resolve(args.at(1).l)), world.Text(world.Resolve(args.at(2).l)), args.at(3).z != 0);
                       if (field < 0)
                       {
                           world.Throw("java/lang/NoSuchFieldException", world.Text(world.Resolve(args.at(1).l)), "\tat ReflectionBridge.findField\n");
                           return jvalue{};
                       }
                       return Ref(reflected(world, field, true));
                   }});
        // Declared so that its ID can be looked up; calling it returns null. Proxies come from the
        // CreateJavaProxy native further down.
        AddMethod({"com/velto/player/ReflectionBridge", "newProxyInstance", "(JLjava/lang/Class;)Ljava/lang/Object;", true, true, {}});
        AddMethod({"com/velto/player/ProxyBridge", "invoke", "(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;", true, true, {}});
    }

    // ---- the registered calls ----
    namespace
    {
        World& W() { return World::Get(); }

        void FindClassCall(managed::String* name, Handle* result)
        {
            W().Record("FindClass");
            *result = W().FindClass(Utf8(name));
        }
        void GetObjectClass(Handle object, Handle* result)
        {
            W().Record("GetObjectClass");
            // A null or stale handle gives 0 without raising an exception.
            const ObjectId id = W().Resolve(object);
            *result = id != 0 ? W().NewLocal(W().ClassOf(id)) : 0;
        }
        void NewObjectCall(Handle klass, Handle constructor, managed::Array* args, Handle* result)
        {
            World& world = W();
            const ObjectId classObject = world.Resolve(klass);
            const int index = world.MethodIndex(constructor);
            // The ID must name a constructor; an ordinary method is refused.
            if (classObject == 0 || index < 0 || world.Method(index).name != "<init>")
            {
                // Recorded here only on the refused path. On the other path Invoke records
                // "NewObject" itself, and a second Record would count the call twice.
                world.Record("NewObject");
                world.Throw("java/lang/InstantiationException", "bad constructor", "\tat NewObject\n");
                *result = 0;
                return;
            }
            // The object and its handle exist before the constructor runs because Invoke takes a
            // target handle and passes the resolved object to the body as self. If an exception is
            // pending afterwards, the caller gets 0 instead of the handle.
            const ObjectId object = world.NewObject(world.Object(classObject).classNamed);
            const Handle local = world.NewLocal(object);
            (void)world.Invoke("NewObject", local, constructor, args, false);
            *result = world.ExceptionPending() ? 0 : local;
        }
        void NewGlobalRef(Handle reference, Handle* result)
        {
            W().Record("NewGlobalRef");
            *result = W().NewGlobal(reference);
        }
        void DeleteGlobalRef(Handle reference)
        {
            // Finalizers run whenever the collector decides. Leaving before Record keeps their
            // releases out of the logs, which would otherwise differ from run to run, and keeps
            // that thread away from the world's tables, which are changed here without a lock.
            if (managed::IsFinalizerThread())
                return;
            W().Record("DeleteGlobalRef");
            W().DeleteGlobal(reference);
        }
        void DeleteLocalRef(Handle reference)
        {
            // Same rule as for global references: a release from the finalizer thread changes
            // neither log nor table.
            if (managed::IsFinalizerThread())
                return;
            W().Record("DeleteLocalRef");
            W().DeleteLocal(reference);
        }
        // Turns a reflected member object back into an ID. A null handle, an ordinary object or a
        // member of the other kind gives 0, with no exception raised.
        void FromReflected(const char* name, bool field, Handle reflected, Handle* result)
        {
            World& world = W();
            world.Record(name);
            const ObjectId id = world.Resolve(reflected);
            *result = 0;
            if (id != 0 && world.Object(id).member >= 0 && world.Object(id).reflectedField == field)
                *result = field ? world.FieldID(world.Object(id).member) : world.MethodID(world.Object(id).member);
        }
        void FromReflectedMethod(Handle reflected, Handle* result) { FromReflected("FromReflectedMethod", false, reflected, result); }
        void FromReflectedField(Handle reflected, Handle* result) { FromReflected("FromReflectedField", true, reflected, result); }
        // One body for the four ID lookups; the two flags pick the name to record, the list to
        // search and the error to raise.
        template <bool IsStatic, bool IsField>
        void MemberID(Handle klass, managed::String* name, managed::String* signature, Handle* result)
        {
            World& world = W();
            world.Record(IsField ? (IsStatic ? "GetStaticFieldID" : "GetFieldID") : (IsStatic ? "GetStaticMethodID" : "GetMethodID"));
            const ObjectId classObject = world.Resolve(klass);
            const int index = IsField ? world.FindField(classObject, Utf8(name), Utf8(signature), IsStatic) : world.FindMethod(classObject, Utf8(name), Utf8(signature), IsStatic);
            if (index < 0)
            {
                // The bridge raises exceptions ending in Exception, this path the ones ending in
                // Error, as JNI does for a failed ID lookup.
                world.Throw(IsField ? "java/lang/NoSuchFieldError" : "java/lang/NoSuchMethodError", Utf8(name), "\tat GetID\n");
                *result = 0;
                return;
            }
            *result = IsField ? world.FieldID(index) : world.MethodID(index);
        }
        void ExceptionOccurred(Handle* result)
        {
            W().Record("ExceptionOccurred");
            *result = W().NewLocal(W().TakePending());
        }
        void ExceptionClear()
        {
            W().Record("ExceptionClear");
            W().ClearPending();
        }
        void NewStringUTF(managed::String* text, Handle* result)
        {
            W().Record("NewStringUTF");
            *result = text != nullptr ? W().NewLocal(W().NewString(Utf8(text))) : 0;
        }
        // A null or stale handle gives a null managed string, which stays distinct from the empty
        // string of a Java string without text.
        managed::String* GetStringUTFChars(Handle string)
        {
            W().Record("GetStringUTFChars");
            const ObjectId id = W().Resolve(string);
            return id != 0 ? managed::StringNew(W().Text(id).c_str()) : nullptr;
        }

        // Calls: the body's result read as the call's type.
        template <class T>
        T As(const jvalue& value)
        {
            // Booleans are read as "not zero" instead of being copied, because a bool must not
            // hold a byte other than 0 or 1.
            if constexpr (std::is_same_v<T, bool>)
                return value.z != 0;
            else
            {
                T result;
                // Relies on every jvalue member starting at offset 0: the first sizeof(T) bytes
                // are the member of that type.
                std::memcpy(&result, &value, sizeof(T));
                return result;
            }
        }
        // Runs the method and reads the result as T. A string result is an object id, so its text
        // is fetched directly without Resolve; for void the result is dropped.
        template <class T, bool IsStatic>
        T Call(const char* name, Handle target, Handle method, managed::Array* args)
        {
            const jvalue result = W().Invoke(name, target, method, args, IsStatic);
            if constexpr (std::is_same_v<T, managed::String*>)
                return result.l != 0 ? managed::StringNew(W().Text(ObjectId(result.l)).c_str()) : nullptr;
            else if constexpr (!std::is_void_v<T>)
                return As<T>(result);
        }
// Defines the instance and the static function for one result type. WORLD_CALLS(Int, int32_t)
// makes CallIntMethod and CallStaticIntMethod, and each records its own name. The object versions
// are written by hand since they return a handle through a pointer.
#define WORLD_CALLS(Word, T)                                                                                                                                      \
    T Call##Word##Method(Handle target, Handle method, managed::Array* args) { return Call<T, false>("Call" #Word "Method", target, method, args); }              \
    T CallStatic##Word##Method(Handle target, Handle method, managed::Array* args) { return Call<T, true>("CallStatic" #Word "Method", target, method, args); }
        WORLD_CALLS(Int, int32_t)
        WORLD_CALLS(Boolean, bool)
        WORLD_CALLS(Byte, uint8_t)
        WORLD_CALLS(Short, int16_t)
        WORLD_CALLS(Long, int64_t)
        WORLD_CALLS(Float, float)
        WORLD_CALLS(Double, double)
        WORLD_CALLS(Char, char16_t)
        WORLD_CALLS(String, managed::String*)
        WORLD_CALLS(Void, void)
#undef WORLD_CALLS
        void CallObjectMethod(Handle target, Handle method, managed::Array* args, Handle* result)
        {
            *result = W().NewLocal(ObjectId(W().Invoke("CallObjectMethod", target, method, args, false).l));
        }
        void CallStaticObjectMethod(Handle target, Handle method, managed::Array* args, Handle* result)
        {
            const jvalue value = W().Invoke("CallStaticObjectMethod", target, method, args, true);
            // With an exception pending no handle is made, so the caller has nothing to release.
            if (W().ExceptionPending())
            {
                *result = 0;
                return;
            }
            const ObjectId id = ObjectId(value.l);
            *result = W().NewLocal(id);
            // Handles to reflected members are listed separately, so that they can be compared
            // with deletedLocal to see whether the managed side released them.
            if (id != 0 && W().Object(id).member >= 0)
                W().reflectedMembers.push_back(*result);
        }

        // Fields: instance writes into the object, static reads from the field's definition.
        template <class T>
        T ReadStatic(const char* name, Handle klass, Handle field)
        {
            World& world = W();
            world.Record(name);
            const int index = world.FieldIndex(field);
            // The class handle is only checked for null; the value comes from the definition that
            // the field ID points to.
            if (world.Resolve(klass) == 0 || index < 0 || !world.Field(index).isStatic)
            {
                world.Throw("java/lang/NullPointerException", "bad field", "\tat GetStaticField\n");
                return T{};
            }
            // For reference types staticValue.l holds an object id, so strings are read from it
            // directly, and GetStaticObjectField has to wrap it in a new local handle.
            const jvalue value = world.Field(index).staticValue;
            if constexpr (std::is_same_v<T, managed::String*>)
                return value.l != 0 ? managed::StringNew(world.Text(ObjectId(value.l)).c_str()) : nullptr;
            else
                return As<T>(value);
        }
        void GetStaticObjectField(Handle klass, Handle field, Handle* result)
        {
            World& world = W();
            world.Record("GetStaticObjectField");
            const int index = world.FieldIndex(field);
            *result = 0;
            if (world.Resolve(klass) == 0 || index < 0 || !world.Field(index).isStatic)
                world.Throw("java/lang/NullPointerException", "bad field", "\tat GetStaticField\n");
            else
                *result = world.NewLocal(ObjectId(world.Field(index).staticValue.l));
        }
        template <class T>
        void WriteField(const char* name, Handle object, Handle field, T value)
        {
            World& world = W();
            world.Record(name);
            const ObjectId id = world.Resolve(object);
            const int index = world.FieldIndex(field);
            // The mirror of the check in ReadStatic: here a static field is the one refused, and
            // the target must be a live object.
            if (id == 0 || index < 0 || world.Field(index).isStatic)
            {
                world.Throw("java/lang/NullPointerException", "bad field", "\tat SetField\n");
                return;
            }
            // Starts zeroed because smaller types fill only their first bytes; a stored byte
            // leaves the rest of the slot 0.
            jvalue stored{};
            if constexpr (std::is_same_v<T, managed::String*>)
                stored.l = value != nullptr ? world.NewString(Utf8(value)) : 0;
            else if constexpr (std::is_same_v<T, Handle>)
                stored.l = world.Resolve(value);
            else if constexpr (std::is_same_v<T, bool>)
                stored.z = value ? 1 : 0;
            else
                std::memcpy(&stored, &value, sizeof(T));
            // The slot is keyed by the field's name alone and is created by the first write.
            // Objects set through SetObjectField were resolved to ids above, so the value remains
            // after the caller deletes its handle.
            world.Object(id).fields[world.Field(index).name] = stored;
        }
// Getters exist only for static fields and setters only for instance fields, so each type yields
// GetStatic...Field and Set...Field.
#define WORLD_FIELDS(Word, T)                                                                                                 \
    T GetStatic##Word##Field(Handle klass, Handle field) { return ReadStatic<T>("GetStatic" #Word "Field", klass, field); } \
    void Set##Word##Field(Handle object, Handle field, T value) { WriteField<T>("Set" #Word "Field", object, field, value); }
        WORLD_FIELDS(Int, int32_t)
        WORLD_FIELDS(Boolean, bool)
        WORLD_FIELDS(Byte, uint8_t)
        WORLD_FIELDS(Short, int16_t)
        WORLD_FIELDS(Long, int64_t)
        WORLD_FIELDS(Float, float)
        WORLD_FIELDS(Double, double)
        WORLD_FIELDS(Char, char16_t)
        WORLD_FIELDS(String, managed::String*)
#undef WORLD_FIELDS
        void SetObjectField(Handle object, Handle field, Handle value) { WriteField<Handle>("SetObjectField", object, field, value); }

        // Arrays: primitive arrays keep their elements bit for bit.
        template <class T>
        void ToArray(const char* name, const char* descriptor, managed::Array* array, Handle* result)
        {
            World& world = W();
            world.Record(name);
            *result = 0;
            // A null managed array becomes a null reference, whereas an empty one becomes a Java
            // array of length 0.
            if (array == nullptr)
                return;
            // The class name is built the JNI way: descriptor "I" gives "[I".
            const ObjectId id = world.NewObject(std::string("[") + descriptor);
            world.Object(id).elementDescriptor = descriptor;
            for (size_t i = 0; i < managed::ArrayGetLength(array); ++i)
            {
                // Each element gets a 64-bit word of its own. A short fills the first two bytes in
                // memory and the other six stay 0; FromArray copies the same two back, so even NaN
                // patterns survive the round trip.
                uint64_t bits = 0;
                std::memcpy(&bits, managed::ArrayElementAddress(array, sizeof(T), i), sizeof(T));
                world.Object(id).values.push_back(bits);
            }
            *result = world.NewLocal(id);
        }
        template <class T>
        managed::Array* FromArray(const char* name, const char* element, Handle array)
        {
            World& world = W();
            world.Record(name);
            const ObjectId id = world.Resolve(array);
            if (id == 0)
                return nullptr;
            const std::vector<uint64_t>& values = world.Object(id).values;
            // The managed element type must have the size of T, since the copy below steps through
            // the array by sizeof(T).
            managed::Array* result = managed::ArrayNew(managed::GetCoreClass("System", element), values.size());
            for (size_t i = 0; i < values.size(); ++i)
                std::memcpy(managed::ArrayElementAddress(result, sizeof(T), i), &values[i], sizeof(T));
            return result;
        }
// Each type needs its Java descriptor and its System class name side by side: Float goes with "F"
// and "Single". The C++ type has to agree in size with both.
#define WORLD_ARRAYS(Word, T, Descriptor, Element)                                                                                              \
    void To##Word##Array(managed::Array* array, Handle* result) { ToArray<T>("To" #Word "Array", Descriptor, array, result); }                 \
    managed::Array* From##Word##Array(Handle array) { return FromArray<T>("From" #Word "Array", Element, array); }
        WORLD_ARRAYS(Int, int32_t, "I", "Int32")
        WORLD_ARRAYS(Boolean, bool, "Z", "Boolean")
        WORLD_ARRAYS(Byte, uint8_t, "B", "Byte")
        WORLD_ARRAYS(Short, int16_t, "S", "Int16")
        WORLD_ARRAYS(Long, int64_t, "J", "Int64")
        WORLD_ARRAYS(Float, float, "F", "Single")
        WORLD_ARRAYS(Double, double, "D", "Double")
        WORLD_ARRAYS(Char, char16_t, "C", "Char")
#undef WORLD_ARRAYS
        void ToObjectArray(managed::Array* references, Handle elementClass, Handle* result)
        {
            World& world = W();
            world.Record("ToObjectArray");
            const ObjectId klass = world.Resolve(elementClass);
            // All object arrays share this class name; the requested element class is kept in
            // elementDescriptor, in slash form, or empty if the class handle is null.
            const ObjectId id = world.NewObject("[Ljava/lang/Object;");
            world.Object(id).elementDescriptor = klass != 0 ? world.Object(klass).classNamed : std::string();
            // Elements are stored as ids, so the array stays intact when the caller deletes the
            // element handles. A null or stale handle becomes a null element. Unlike in ToArray, a
            // null managed array gives an empty Java array here.
            for (size_t i = 0; i < managed::ArrayGetLengthOrZero(references); ++i)
                world.Object(id).elements.push_back(world.Resolve(*static_cast<const Handle*>(managed::ArrayElementAddress(references, sizeof(Handle), i))));
            *result = world.NewLocal(id);
        }
        int32_t GetArrayLength(Handle array)
        {
            World& world = W();
            world.Record("GetArrayLength");
            const ObjectId id = world.Resolve(array);
            if (id == 0)
                return 0;
            const JavaObject& object = world.Object(id);
            // Primitive arrays fill values, object arrays fill elements, and the other list stays
            // empty. Taking elements when values is empty therefore works for both kinds and gives
            // 0 for an empty array.
            return int32_t(object.values.empty() ? object.elements.size() : object.values.size());
        }
        void NewObjectArray(int32_t size, Handle elementClass, Handle initial, Handle* result)
        {
            World& world = W();
            world.Record("NewObjectArray");
            const ObjectId klass = world.Resolve(elementClass);
            const ObjectId id = world.NewObject("[Ljava/lang/Object;");
            world.Object(id).elementDescriptor = klass != 0 ? world.Object(klass).classNamed : std::string();
            // A negative size is treated as 0. All slots refer to the one initial object: size 3
            // with a null initial gives three null elements.
            world.Object(id).elements.assign(size_t(size > 0 ? size : 0), world.Resolve(initial));
            *result = world.NewLocal(id);
        }
        void GetObjectArrayElement(Handle array, int32_t index, Handle* result)
        {
            World& world = W();
            world.Record("GetObjectArrayElement");
            const ObjectId id = world.Resolve(array);
            *result = 0;
            // The null test has to come first, before the object is looked at. With two elements,
            // index 2 raises the exception with the text "2"; a primitive array has no elements,
            // so any index on it does the same.
            if (id == 0 || index < 0 || size_t(index) >= world.Object(id).elements.size())
                world.Throw("java/lang/ArrayIndexOutOfBoundsException", std::to_string(index), "\tat GetObjectArrayElement\n");
            else
                *result = world.NewLocal(world.Object(id).elements[size_t(index)]);
        }
        void SetObjectArrayElement(Handle array, int32_t index, Handle value)
        {
            World& world = W();
            world.Record("SetObjectArrayElement");
            const ObjectId id = world.Resolve(array);
            if (id == 0 || index < 0 || size_t(index) >= world.Object(id).elements.size())
                world.Throw("java/lang/ArrayIndexOutOfBoundsException", std::to_string(index), "\tat SetObjectArrayElement\n");
            else
                world.Object(id).elements[size_t(index)] = world.Resolve(value);
        }

        // The flag itself is not kept; only the call is logged.
        void SetDebug(bool) { W().Record("set_debug"); }
        void CreateJavaProxy(managed::Object* proxy, Handle* result)
        {
            World& world = W();
            world.Record("CreateJavaProxy");
            ++world.proxiesCreated;
            // InstallBuiltins does not register this class, so GetObjectClass on a proxy reports
            // java/lang/Object unless a test has added it.
            const ObjectId id = world.NewObject("com/velto/player/Proxy");
            world.Object(id).proxyFor = proxy;
            *result = world.NewLocal(id);
        }

        template <class F>
        void Add(const char* name, F* function)
        {
            // The cast drops the function's type, so the compiler cannot check it against the
            // managed declaration. A changed parameter list must be matched by hand on both sides.
            managed::AddInternalCall((std::string("VeltoEngine.AndroidJNI::") + name).c_str(), reinterpret_cast<const void*>(function));
        }
    }

    // Registers the natives once; later calls do nothing. The world is created before the first
    // registration, so it is complete by the time managed code can reach a native.
    void InstallWorld()
    {
        static bool installed = false;
        if (installed)
            return;
        installed = true;
        (void)World::Get();
        // These two belong to AndroidJNIHelper and are registered directly, because Add puts the
        // AndroidJNI prefix in front of every name.
        managed::AddInternalCall("VeltoEngine.AndroidJNIHelper::set_debug", reinterpret_cast<const void*>(&SetDebug));
        managed::AddInternalCall("VeltoEngine.AndroidJNIHelper::INTERNAL_CALL_CreateJavaProxy", reinterpret_cast<const void*>(&CreateJavaProxy));
        // Names starting with INTERNAL_CALL_ go with functions that hand back a handle through a
        // trailing pointer; the rest return their value directly or have none. A new native has to
        // follow the same split.
        Add("INTERNAL_CALL_FindClass", &FindClassCall);
        Add("INTERNAL_CALL_GetObjectClass", &GetObjectClass);
        Add("INTERNAL_CALL_NewObject", &NewObjectCall);
        Add("INTERNAL_CALL_NewGlobalRef", &NewGlobalRef);
        Add("DeleteGlobalRef", &DeleteGlobalRef);
        Add("DeleteLocalRef", &DeleteLocalRef);
        Add("INTERNAL_CALL_FromReflectedMethod", &FromReflectedMethod);
        Add("INTERNAL_CALL_FromReflectedField", &FromReflectedField);
        // The flags are static first, field second. All four instances have the same function
        // type, so a swapped pair would compile and search the wrong list.
        Add("INTERNAL_CALL_GetMethodID", &MemberID<false, false>);
        Add("INTERNAL_CALL_GetStaticMethodID", &MemberID<true, false>);
        Add("INTERNAL_CALL_GetFieldID", &MemberID<false, true>);
        Add("INTERNAL_CALL_GetStaticFieldID", &MemberID<true, true>);
        Add("INTERNAL_CALL_ExceptionOccurred", &ExceptionOccurred);
        Add("ExceptionClear", &ExceptionClear);
        Add("INTERNAL_CALL_NewStringUTF", &NewStringUTF);
        Add("GetStringUTFChars", &GetStringUTFChars);
// WORLD_ADD is defined three times, once per family of natives, and must be undefined in between.
// The type words listed below it have to match those given to WORLD_CALLS.
#define WORLD_ADD(Word)                                                  \
    Add("Call" #Word "Method", &Call##Word##Method);                     \
    Add("CallStatic" #Word "Method", &CallStatic##Word##Method);
        WORLD_ADD(Int)
        WORLD_ADD(Boolean)
        WORLD_ADD(Byte)
        WORLD_ADD(Short)
        WORLD_ADD(Long)
        WORLD_ADD(Float)
        WORLD_ADD(Double)
        WORLD_ADD(Char)
        WORLD_ADD(String)
        WORLD_ADD(Void)
#undef WORLD_ADD
        Add("INTERNAL_CALL_CallObjectMethod", &CallObjectMethod);
        Add("INTERNAL_CALL_CallStaticObjectMethod", &CallStaticObjectMethod);
// The field family leaves out Object, whose getter returns through a pointer and is registered on
// its own below.
#define WORLD_ADD(Word)                                            \
    Add("GetStatic" #Word "Field", &GetStatic##Word##Field);       \
    Add("Set" #Word "Field", &Set##Word##Field);
        WORLD_ADD(Int)
        WORLD_ADD(Boolean)
        WORLD_ADD(Byte)
        WORLD_ADD(Short)
        WORLD_ADD(Long)
        WORLD_ADD(Float)
        WORLD_ADD(Double)
        WORLD_ADD(Char)
        WORLD_ADD(String)
#undef WORLD_ADD
        Add("INTERNAL_CALL_GetStaticObjectField", &GetStaticObjectField);
        Add("SetObjectField", &SetObjectField);
// The array family has no String entry because WORLD_ARRAYS defines none; object arrays have their
// own natives below.
#define WORLD_ADD(Word)                                                  \
    Add("INTERNAL_CALL_To" #Word "Array", &To##Word##Array);             \
    Add("From" #Word "Array", &From##Word##Array);
        WORLD_ADD(Int)
        WORLD_ADD(Boolean)
        WORLD_ADD(Byte)
        WORLD_ADD(Short)
        WORLD_ADD(Long)
        WORLD_ADD(Float)
        WORLD_ADD(Double)
        WORLD_ADD(Char)
#undef WORLD_ADD
        Add("INTERNAL_CALL_ToObjectArray", &ToObjectArray);
        Add("GetArrayLength", &GetArrayLength);
        Add("INTERNAL_CALL_NewObjectArray", &NewObjectArray);
        Add("INTERNAL_CALL_GetObjectArrayElement", &GetObjectArrayElement);
        Add("SetObjectArrayElement", &SetObjectArrayElement);
    }
}
