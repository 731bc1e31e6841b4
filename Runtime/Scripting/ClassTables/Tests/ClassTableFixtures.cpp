/*
 * Declares the managed images of the tests from the class tables' descriptions and the accessor
 * list, then points the scripting services at them. StartFixtureRuntime registers one callback,
 * DeclareFixtureImage, under each image name before the runtime initialises, and that callback
 * declares the classes and methods of the image it is handed. A test runs between
 * BeginFixtureScope and EndFixtureScope, which share one global scope holding the assembly table,
 * the common-classes record and copies of the service records to put back. The recording methods
 * write what they receive to State(), where the tests read it and also set the answers those
 * methods give.
 */
#include "Runtime/Scripting/ClassTables/Tests/ClassTableFixtures.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedObjects.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassAccessors.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/SceneLoading/LoadingServices.h"
#include "Runtime/Scripting/ClassTables/ScriptingClassTable.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingServices.h"
#include "Runtime/Transform/TransformServices.h"

namespace class_table_fixtures
{
    using managed::Object;

    FixtureState& State()
    {
        // One state serves the whole process. BeginFixtureScope resets it by assignment, so a
        // reference to it stays valid from test to test while its contents do not.
        static FixtureState state;
        return state;
    }

    std::string ObjectText(Object* object)
    {
        // The class name comes without its namespace, and a null object gives the text "null", so
        // a recorded event shows a null argument too, as in "endgui null".
        return object != nullptr ? managed::ClassGetName(managed::ObjectGetClass(object)) : "null";
    }

    // The recording methods.
    void FixtureNothing() {}
    bool FixtureWantsToQuit()
    {
        // Counted before the raise, so a call that ends in an exception is included in
        // wantsToQuitCalls.
        ++State().wantsToQuitCalls;
        if (State().quitRaises)
            managed::RaiseByName("System", "InvalidOperationException", "quit refused");
        return State().wantsToQuit;
    }
    void FixtureQuit() { ++State().quitCalls; }
    void FixtureSceneLoaded(int32_t handle, int32_t mode) { State().events.push_back("loaded " + std::to_string(handle) + " " + std::to_string(mode)); }
    void FixtureSceneUnloaded(int32_t handle) { State().events.push_back("unloaded " + std::to_string(handle)); }
    void FixtureActiveSceneChanged(int32_t previous, int32_t next)
    {
        State().events.push_back("active " + std::to_string(previous) + " " + std::to_string(next));
    }
    void FixtureReapply(Object* driven) { State().events.push_back("reapply " + ObjectText(driven)); }
    void FixtureCallWindowDelegate(Object* callback, int32_t id, int32_t instanceID, Object* skin, int32_t forceRect, float width, float height,
                                   Object* style)
    {
        // snprintf cuts the text at 255 characters and still terminates it. Widths and heights
        // keep one decimal, so 2.5 is recorded as "2.5" and values differing only further down
        // would look alike.
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "window %s %d %d %s %d %.1f %.1f %s", ObjectText(callback).c_str(), id, instanceID,
                      ObjectText(skin).c_str(), forceRect, double(width), double(height), ObjectText(style).c_str());
        State().events.push_back(buffer);
    }
    bool FixtureEndGUIFromException(Object* raised)
    {
        State().events.push_back("endgui " + ObjectText(raised));
        return State().endGUIAnswer;
    }
    // Writes exactly one byte through the pointer, 1 for bake type 2 and 0 for the rest, so the
    // caller must pass storage for at least a uint8_t.
    void FixtureBakeTypeSupported(int32_t bakeType, void* answer) { *static_cast<uint8_t*>(answer) = bakeType == 2 ? 1 : 0; }
    void FixtureSessionStateChanged(int32_t state, int64_t id, int64_t elapsed, bool changed)
    {
        State().events.push_back("session " + std::to_string(state) + " " + std::to_string(id) + " " + std::to_string(elapsed) + " " +
                                 (changed ? "true" : "false"));
    }
    // The exception text the log shows: the message, and the trace as it is.
    void FixtureExtractString(Object* exception, managed::String*& message, managed::String*& stackTrace)
    {
        message = managed::ExceptionGetMessage(exception);
        stackTrace = managed::StringNew("");
    }
    managed::String* FixturePostprocess(managed::String* text, bool) { return text; }
    void FixtureRaise() { managed::RaiseByName("System", "InvalidOperationException", "module method raised"); }

    // Builds one image: classes by nested path, created on first mention.
    class ImageBuilder
    {
    public:
        explicit ImageBuilder(managed::Image* image) : m_Image(image) {}

        // Returns the class already made for this namespace and path, or creates it. For
        // "Outer/Inner" it first calls itself with "Outer", then declares "Inner" inside the
        // result, so members may name a nested class before its outer one. The parent counts only
        // on the first mention: a later call with another parent gets the existing class
        // unchanged.
        managed::Class* Declare(const char* nameSpace, const std::string& path, managed::Class* parent = nullptr)
        {
            // The key holds the full path, so "Ns:A/Item" and "Ns:B/Item" remain two classes
            // although both are named "Item".
            const std::string key = std::string(nameSpace) + ":" + path;
            auto found = m_Classes.find(key);
            if (found != m_Classes.end())
                return found->second;
            const size_t slash = path.rfind('/');
            managed::Class* outer = slash == std::string::npos ? nullptr : Declare(nameSpace, path.substr(0, slash));
            const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
            managed::Class* klass = managed::DeclareDerivedClass(m_Image, nameSpace, name.c_str(), parent, managed::kClassPublic, outer).Get();
            m_Classes[key] = klass;
            return klass;
        }

        // Binds the managed method to a native function picked by "Class.Method". The function is
        // a template argument and must be known at compile time, hence the chain of comparisons.
        // Names outside the chain get FixtureNothing, which takes and records nothing, so a test
        // that needs to see a call must have a branch here. The namespace plays no part in the
        // match.
        void Method(managed::Class* klass, const std::string& qualified, const char* name)
        {
            managed::ClassBuilder<void> builder(klass);
            if (qualified == "Application.Internal_ApplicationWantsToQuit")
                builder.Method<&FixtureWantsToQuit>(name);
            else if (qualified == "Application.Internal_ApplicationQuit")
                builder.Method<&FixtureQuit>(name);
            else if (qualified == "SceneManager.Internal_SceneLoaded")
                builder.Method<&FixtureSceneLoaded>(name);
            else if (qualified == "SceneManager.Internal_SceneUnloaded")
                builder.Method<&FixtureSceneUnloaded>(name);
            else if (qualified == "SceneManager.Internal_ActiveSceneChanged")
                builder.Method<&FixtureActiveSceneChanged>(name);
            else if (qualified == "RectTransform.SendReapplyDrivenProperties")
                builder.Method<&FixtureReapply>(name);
            else if (qualified == "GUI.CallWindowDelegate")
                builder.Method<&FixtureCallWindowDelegate>(name);
            else if (qualified == "GUIUtility.EndGUIFromException")
                builder.Method<&FixtureEndGUIFromException>(name);
            else if (qualified == "SupportedRenderingFeatures.IsLightmapBakeTypeSupportedByRef")
                builder.Method<&FixtureBakeTypeSupported>(name);
            else if (qualified == "AnalyticsSessionInfo.CallSessionStateChanged")
                builder.Method<&FixtureSessionStateChanged>(name);
            else if (qualified == "StackTraceUtility.ExtractStringFromExceptionInternal")
                builder.Method<&FixtureExtractString>(name);
            else if (qualified == "StackTraceUtility.PostprocessStacktrace")
                builder.Method<&FixturePostprocess>(name);
            else if (qualified == "GUIUtility.TakeCapture")
                builder.Method<&FixtureRaise>(name);
            else
                builder.Method<&FixtureNothing>(name);
        }

    private:
        managed::Image* m_Image;
        // Lives as long as the builder, which is one DeclareAssembly call, so classes are shared
        // within an image and not between images.
        std::map<std::string, managed::Class*> m_Classes;
    };

    // Ties an image name to the assembly whose contents it takes, less at most one class and one
    // method. The omissions apply to table members and accessors, not to the classes
    // DeclareEngineBases makes, and a skipped outer class would come back if a nested class of it
    // were declared.
    struct ImageRole
    {
        const char* imageName;
        const char* assembly;      // whose members and accessors it declares
        const char* skipClass;     // "Ns:Class" left out, or null
        const char* skipMethod;    // "Class.Method" left out, or null
    };
    const ImageRole kVariantImages[] = {
        {kCoreWithoutCoroutine, "VeltoEngine.CoreModule.dll", "VeltoEngine:Coroutine", nullptr},
        {kCoreWithoutFireOnPreCull, "VeltoEngine.CoreModule.dll", nullptr, "Camera.FireOnPreCull"},
        {kCoreWithoutSetProjectFolder, "VeltoEngine.CoreModule.dll", nullptr, "StackTraceUtility.SetProjectFolder"},
    };

    // Has to run before the table members are declared. They go through Declare without a parent,
    // and whichever mention comes first fixes the parent; declared later, Transform would no
    // longer derive from Component.
    void DeclareEngineBases(ImageBuilder& builder)
    {
        managed::Class* object = builder.Declare("VeltoEngine", "Object");
        managed::Class* intPtr = managed::GetCoreClass("System", "IntPtr");
        managed::ClassBuilder<void>(object).FieldAt("m_CachedPtr", managed::TypeRef{intPtr}, -1, managed::kFieldPrivate);
        managed::Class* component = builder.Declare("VeltoEngine", "Component", object);
        managed::Class* behaviour = builder.Declare("VeltoEngine", "Behaviour", component);
        builder.Declare("VeltoEngine", "MonoBehaviour", behaviour);
        builder.Declare("VeltoEngine", "ScriptableObject", object);
        builder.Declare("VeltoEngine", "Transform", component);
        // The inner Declare finds the Transform made just above, so RectTransform derives from
        // Transform, Component and Object in turn.
        builder.Declare("VeltoEngine", "RectTransform", builder.Declare("VeltoEngine", "Transform"));
    }

    // Fills one image in three passes over a single builder: the engine bases for the core module,
    // the members of each table that names this assembly, then the accessor classes. A class
    // mentioned in several passes is declared once, since the builder returns the existing one.
    void DeclareAssembly(managed::Image* image, const char* assembly, const char* skipClass, const char* skipMethod)
    {
        ImageBuilder builder(image);
        if (std::strcmp(assembly, "VeltoEngine.CoreModule.dll") == 0)
            DeclareEngineBases(builder);
        for (int module = 0; module < kScriptingTableModuleCount; ++module)
        {
            const ScriptingClassTableDescription& description = GetScriptingClassTableDescription(ScriptingClassTableModule(module));
            // Compares the text, not the pointers, and carries on after a match, so more than one
            // table can contribute to the same image.
            if (std::strcmp(description.assembly, assembly) != 0)
                continue;
            for (size_t i = 0; i < description.count; ++i)
            {
                const ScriptingClassTableMember& member = description.members[i];
                // Leaving out a class drops the whole member, its method included. With skipClass
                // "VeltoEngine:Coroutine", no member of that class is declared.
                if (skipClass != nullptr && std::string(member.nameSpace) + ":" + member.className == skipClass)
                    continue;
                // Comes before both method checks, so a member without a method name still yields
                // its class, and skipping "Camera.FireOnPreCull" leaves Camera itself in place.
                managed::Class* klass = builder.Declare(member.nameSpace, member.className);
                if (member.methodName == nullptr)
                    continue;
                const std::string qualified = std::string(member.className) + "." + member.methodName;
                if (skipMethod == nullptr || qualified != skipMethod)
                    builder.Method(klass, qualified, member.methodName);
            }
        }
        for (size_t i = 0; i < GetScriptingClassAccessorCount(); ++i)
        {
            const ScriptingClassAccessor& accessor = GetScriptingClassAccessor(i);
            // The skipped class must be left out here as well, or an accessor naming it would
            // bring it back into the variant image.
            if (std::strcmp(accessor.assembly, assembly) == 0 &&
                (skipClass == nullptr || std::string(accessor.nameSpace) + ":" + accessor.className != skipClass))
                builder.Declare(accessor.nameSpace, accessor.className);
        }
    }

    // The runtime's image list is a map destroyed at process exit, after which an image is found
    // only through a class slot of a C++ type; these images have none (their classes are declared
    // without C++ types), so this plain array keeps them visible to the leak check at exit.
    managed::Image* g_ClassTableFixtureImages[32] = {};
    int g_ClassTableFixtureImageCount = 0;

    void DeclareFixtureImage(managed::Image* image)
    {
        // Past 32 images the contents are still declared; only the pointer is not kept.
        if (g_ClassTableFixtureImageCount < 32)
            g_ClassTableFixtureImages[g_ClassTableFixtureImageCount++] = image;
        const char* name = managed::ImageGetName(image);
        // A variant's image name differs from the assembly it imitates, so its row supplies the
        // assembly name to match the tables against. For other images the image name is the
        // assembly name.
        for (const ImageRole& role : kVariantImages)
            if (std::strcmp(role.imageName, name) == 0)
                return DeclareAssembly(image, role.assembly, role.skipClass, role.skipMethod);
        DeclareAssembly(image, name, nullptr, nullptr);
    }

    // Lists each assembly once, in order of first mention, tables before accessors. The pointers
    // are those of the descriptions and accessors, not of the local set, so they outlive this
    // call.
    std::vector<const char*> FixtureAssemblies()
    {
        std::set<std::string> seen;
        std::vector<const char*> names;
        for (int module = 0; module < kScriptingTableModuleCount; ++module)
        {
            const char* assembly = GetScriptingClassTableDescription(ScriptingClassTableModule(module)).assembly;
            if (seen.insert(assembly).second)
                names.push_back(assembly);
        }
        for (size_t i = 0; i < GetScriptingClassAccessorCount(); ++i)
            if (seen.insert(GetScriptingClassAccessor(i).assembly).second)
                names.push_back(GetScriptingClassAccessor(i).assembly);
        return names;
    }

    void RegisterFixtureImages()
    {
        for (const char* assembly : FixtureAssemblies())
            managed::RegisterImageContents(assembly, &DeclareFixtureImage);
        for (const ImageRole& role : kVariantImages)
            managed::RegisterImageContents(role.imageName, &DeclareFixtureImage);
    }

    void FillAssemblyTable(ScriptingAssemblyTable& table, const char* coreImageName)
    {
        // Starts from an empty table, so refilling replaces the earlier entries instead of
        // appending to them, while references to the table object stay valid.
        table = ScriptingAssemblyTable();
        for (const char* assembly : FixtureAssemblies())
        {
            const bool core = std::strcmp(assembly, "VeltoEngine.CoreModule.dll") == 0;
            // The index is taken before the image is pushed, which makes it the position the image
            // is about to get: with three images present the name maps to 3. The pushes must stay
            // in step for this to hold.
            table.nameMap[assembly] = int(table.images.size());
            table.assemblyNames.push_back(assembly);
            // Only the image changes for a variant. The table keeps the name
            // "VeltoEngine.CoreModule.dll", so lookups by that name reach, for instance, the
            // contents of "CoreModuleWithoutCoroutine.dll".
            table.images.push_back(managed::ImageFromName(core && coreImageName != nullptr ? coreImageName : assembly));
            table.assemblyTypes.push_back(2);
        }
    }

    bool StartFixtureRuntime()
    {
        RegisterFixtureImages();
        const char* arguments[] = {"VeltoScriptingClassesTests"};
        const bool started = InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments);
        ResetScriptingServices();
        return started;
    }

    void StopFixtureRuntime()
    {
        SetStackTraceProvider(&ExtractStackTraceForLog);
        ShutdownScriptingRuntime();
    }

    // Constructing a scope is what saves the service records: the members are copies taken by
    // their initialisers. It must therefore happen before anything is installed for the test.
    struct FixtureScope
    {
        ScriptingAssemblyTable table;
        CommonScriptingClasses common{};
        ScriptingServices scripting = GetScriptingServices();
        PlayerLoopServices playerLoop = GetPlayerLoopServices();
        LoadingServices loading = GetLoadingServices();
        TransformServices transform = GetTransformServices();
        ClassTableServices classTable = GetClassTableServices();
    };
    // Null outside a scope. The accessors, the domain functions and the installed lambdas
    // dereference it directly, so they may be called only between BeginFixtureScope and
    // EndFixtureScope.
    FixtureScope* g_ClassTableFixtureScope = nullptr;

    ScriptingAssemblyTable& FixtureTable() { return g_ClassTableFixtureScope->table; }
    CommonScriptingClasses& FixtureCommon() { return g_ClassTableFixtureScope->common; }

    void BeginFixtureScope()
    {
        g_ClassTableFixtureScope = new FixtureScope;
        State() = FixtureState();
        InstallScriptingClassesLayer();
        // Read after the layer is installed, so the record keeps what is in place by then and only
        // the two getters below are replaced. The lambdas look up the global scope at each call.
        ScriptingServices services = GetScriptingServices();
        services.getAssemblyTable = [] { return &g_ClassTableFixtureScope->table; };
        services.getCommonScriptingClasses = [] { return &g_ClassTableFixtureScope->common; };
        InstallScriptingServices(services);
        // The domain is not set up here, which lets a test choose a core image first or check what
        // happens without a set-up.
        FillAssemblyTable(g_ClassTableFixtureScope->table);
    }

    void EndFixtureScope()
    {
        // Comes first, while the services still point at this scope's table and record. The scope
        // is deleted last, once the saved records are back in place and the global no longer
        // refers to it.
        TearDownDomain();
        FixtureScope* scope = g_ClassTableFixtureScope;
        InstallScriptingServices(scope->scripting);
        InstallPlayerLoopServices(scope->playerLoop);
        InstallLoadingServices(scope->loading);
        InstallTransformServices(scope->transform);
        InstallClassTableServices(scope->classTable);
        g_ClassTableFixtureScope = nullptr;
        delete scope;
    }

    void SetUpDomain() { RebuildCommonScriptingClasses(g_ClassTableFixtureScope->common); }
    void TearDownDomain() { ClearCommonScriptingClasses(g_ClassTableFixtureScope->common); }
    // Refills the assembly table only. The common-classes record is not rebuilt, so call this
    // before SetUpDomain for the domain to see the chosen image.
    void UseCoreImage(const char* imageName) { FillAssemblyTable(g_ClassTableFixtureScope->table, imageName); }

    // The void pointer lets code that cannot include the scripting types, such as the rect
    // transform tests, make a wrapper.
    void* NewFixtureObject(const char* assembly, const char* nameSpace, const char* name)
    {
        return managed::ObjectNew(FindScriptingClass(assembly, nameSpace, name));
    }
}
