// Start-up, images, threads, the collected heap (objects, strings, arrays, boxes) and GC handles.

#define GC_THREADS
#include <gc/gc.h>

#include "Platform/ManagedRuntime/ManagedMetadata.h"
#include "Platform/ManagedRuntime/ManagedObjectCopy.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace managed
{
    namespace
    {
        // The collector's pace (see Startup).
        constexpr GC_word kCollectorFreeSpaceDivisor = 24;
        constexpr size_t kCollectorMinimumAllocation = size_t(1) << 20;

        // Process-wide state behind start-up and the image functions. The image table and the
        // pending contents are touched under MetadataLock(). Shutdown resets only `running`, so
        // the collector set-up, the core library, the images and the main thread's record carry
        // over to a later Startup.
        struct RuntimeState
        {
            bool collectorReady = false;
            bool running = false;
            bool coreDeclared = false;
            Domain rootDomain;
            Image* coreImage = nullptr;
            Thread* mainThread = nullptr;
            std::string configurationName;
            std::string dataFolder;
            std::string configurationFolder;
            std::vector<std::string> arguments;
            std::unordered_map<std::string, Image*> images;
            // Names are stored in ImageKey form, which lets RunPendingImageContents pick out the
            // core library by comparing with "mscorlib.dll".
            std::vector<std::pair<std::string, ImageContents>> pendingContents;
        };

        // Lives for the whole process: handles stay valid after Shutdown, and the images it lists stay
        // reachable (through their table) until the process ends.
        RuntimeState& State()
        {
            // Built on first use, so RegisterImageContents works even from a static initializer of
            // another file, whatever order those run in.
            static RuntimeState* const state = new RuntimeState;
            return *state;
        }

        // Null until Startup or ThreadAttach runs on this thread. Its address doubles as the
        // record's nativeId, because live threads each have their own copy at a distinct address.
        thread_local Thread* t_CurrentThread = nullptr;

        // Reduces a name to the key of the image table: the text after the last slash or
        // backslash, with ".dll" added if absent. "Data/Game" and "Game.dll" both give "Game.dll".
        // The suffix test is case-sensitive, so "Game.DLL" becomes "Game.DLL.dll".
        std::string ImageKey(const char* name)
        {
            const char* file = name;
            for (const char* c = name; *c; ++c)
                if (*c == '/' || *c == '\\')
                    file = c + 1;
            std::string key(file);
            // The size test comes first: for a key under four characters, size() - 4 would wrap
            // around.
            if (key.size() < 4 || key.compare(key.size() - 4, 4, ".dll") != 0)
                key += ".dll";
            return key;
        }

        // Creates the image on first mention and reuses it afterwards, which is how several
        // contents fill one image. The lookup and the creation release the metadata lock before
        // the callback starts.
        void RunContents(const std::string& imageName, ImageContents contents)
        {
            Image* image = ImageFromName(imageName.c_str());
            if (!image)
                image = CreateImage(imageName.c_str());
            contents(image);
        }
    }

    // ---- Start-up and shutdown ----

    bool Startup(const StartupOptions& options)
    {
        RuntimeState& state = State();
        if (state.running)
            return false;
        // Done once per process: a Startup after a Shutdown finds the collector already
        // configured.
        if (!state.collectorReady)
        {
            // GC_INIT must come before the other collector calls, and GC_allow_register_threads
            // before the first GC_register_my_thread, which ThreadAttach makes.
            GC_INIT();
            GC_allow_register_threads();
            // The collector collects once about (its roots + twice the live heap) / divisor bytes
            // were allocated since the last collection, and the heap holds that much beside what
            // lives. The roots are the program's static data, tens of megabytes in a player against
            // a few megabytes of live objects: at the collector's own divisor a player spread some
            // ten megabytes over fresh pages between collections (and a heap made large in advance
            // was filled before the first). This divisor collects after a megabyte or so; the
            // floor keeps small programs from collecting after every few hundred kilobytes.
            GC_set_free_space_divisor(kCollectorFreeSpaceDivisor);
            GC_set_min_bytes_allocd(kCollectorMinimumAllocation);
            state.collectorReady = true;
        }
        // A restart would otherwise append to the arguments of the previous run.
        state.arguments.clear();
        // A null array gives no arguments whatever the count says. A null entry becomes "", so the
        // later ones keep their indices.
        for (int i = 0; i < options.argumentCount && options.arguments; ++i)
            state.arguments.emplace_back(options.arguments[i] ? options.arguments[i] : "");
        state.dataFolder = options.dataFolder ? options.dataFolder : "";
        state.configurationFolder = options.configurationFolder ? options.configurationFolder : "";
        state.rootDomain.name = options.rootDomainName ? options.rootDomainName : "";
        // The record is made once and kept over Shutdown. Startup does not register the thread
        // with the collector as ThreadAttach does, since GC_INIT already covers the thread that
        // calls it.
        if (!state.mainThread)
        {
            state.mainThread = new Thread;
            state.mainThread->nativeId = reinterpret_cast<void*>(&t_CurrentThread);
        }
        t_CurrentThread = state.mainThread;
        // Set before any contents run: a RegisterImageContents call made from inside them then
        // runs at once. Were it queued instead, it would miss the list that
        // RunPendingImageContents has already taken.
        state.running = true;
        if (!state.coreDeclared)
        {
            // Stored before the declarations below, so GetCoreImage() already answers while they
            // fill the image.
            state.coreImage = CreateImage("mscorlib.dll");
            DeclareCoreLibrary(state.coreImage);
            DeclareStackTraceClasses(state.coreImage);
            DeclareIteratorClasses(state.coreImage);
            DeclareReflectionMembers(state.coreImage);
            state.coreDeclared = true;
        }
        StartFinalizerThread();
        RunPendingImageContents();
        return true;
    }

    // Takes the whole list under the lock and runs it outside. Swapping leaves the shared list
    // empty, so an entry runs once, and callbacks that register more contents cannot disturb the
    // loops.
    void RunPendingImageContents()
    {
        std::vector<std::pair<std::string, ImageContents>> pending;
        {
            std::lock_guard<std::recursive_mutex> lock(MetadataLock());
            pending.swap(State().pendingContents);
        }
        // The core library's additions first: every other image builds on it.
        for (auto& [name, contents] : pending)
            if (name == "mscorlib.dll")
                RunContents(name, contents);
        // Second pass for the other images; registration order holds within each pass.
        for (auto& [name, contents] : pending)
            if (name != "mscorlib.dll")
                RunContents(name, contents);
    }

    // The collection comes before the finalizer thread is stopped, while garbage it finds can
    // still be handed to that thread. Does nothing when the runtime is not running.
    void Shutdown()
    {
        RuntimeState& state = State();
        if (!state.running)
            return;
        GC_gcollect();
        StopFinalizerThread();
        state.running = false;
    }

    bool IsRunning() { return State().running; }
    void SetApplicationConfigurationName(const char* name) { State().configurationName = name ? name : ""; }
    // The pointer belongs to the stored string, so a later SetApplicationConfigurationName can
    // invalidate it; callers that keep the text need a copy.
    const char* GetApplicationConfigurationName() { return State().configurationName.c_str(); }
    int GetArgumentCount() { return int(State().arguments.size()); }
    const char* GetArgument(int index)
    {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // size_t. Out of range gives null.
        return index >= 0 && size_t(index) < State().arguments.size() ? State().arguments[size_t(index)].c_str() : nullptr;
    }
    const char* GetDataFolder() { return State().dataFolder.c_str(); }
    const char* GetConfigurationFolder() { return State().configurationFolder.c_str(); }
    // The domain object outlives Shutdown, but it is handed out only while the runtime runs.
    Domain* GetRootDomain() { return State().running ? &State().rootDomain : nullptr; }
    const char* DomainGetName(Domain* domain) { return domain->name.c_str(); }

    // ---- Images ----

    Image* CreateImage(const char* name)
    {
        // Held over both lookup and insertion, so two threads asking for the same name get the
        // same Image. The mutex is recursive, so a caller may already hold it.
        std::lock_guard<std::recursive_mutex> lock(MetadataLock());
        const std::string key = ImageKey(name);
        auto found = State().images.find(key);
        if (found != State().images.end())
            return found->second;
        Image* image = new Image;
        image->name = key;
        // ImageKey guarantees the ".dll" ending, so cutting four characters is valid: "Game.dll"
        // gives "Game".
        image->assemblyName = key.substr(0, key.size() - 4);
        State().images.emplace(key, image);
        return image;
    }

    void RegisterImageContents(const char* imageName, ImageContents contents)
    {
        // Before start-up the contents are queued, since the core library they build on does not
        // exist yet; Startup runs the queue later.
        if (!State().running)
        {
            std::lock_guard<std::recursive_mutex> lock(MetadataLock());
            State().pendingContents.emplace_back(ImageKey(imageName), contents);
            return;
        }
        RunContents(ImageKey(imageName), contents);
    }

    Image* GetCoreImage() { return State().coreImage; }

    // Returns a copy, so the caller can walk it without the lock. The order is that of a hash
    // table and should not be relied on.
    std::vector<Image*> AllImages()
    {
        std::lock_guard<std::recursive_mutex> lock(MetadataLock());
        std::vector<Image*> images;
        for (auto& entry : State().images)
            images.push_back(entry.second);
        return images;
    }

    Image* ImageFromName(const char* name)
    {
        // Tested before ImageKey, which reads through the pointer and would turn an empty name
        // into the key ".dll".
        if (!name || !*name)
            return nullptr;
        std::lock_guard<std::recursive_mutex> lock(MetadataLock());
        auto found = State().images.find(ImageKey(name));
        return found == State().images.end() ? nullptr : found->second;
    }

    const char* ImageGetName(Image* image) { return image->name.c_str(); }
    const char* ImageGetAssemblyName(Image* image) { return image->assemblyName.c_str(); }
    int ImageGetClassCount(Image* image)
    {
        std::lock_guard<std::recursive_mutex> lock(MetadataLock());
        return int(image->classList.size());
    }
    Class* ImageGetClass(Image* image, int index)
    {
        std::lock_guard<std::recursive_mutex> lock(MetadataLock());
        return index >= 0 && size_t(index) < image->classList.size() ? image->classList[size_t(index)] : nullptr;
    }

    // Splits the text at its commas, then the type name into namespace and class. "Ns.Outer/Inner,
    // Game, Version=1" gives assembly "Game", namespace "Ns" and class "Outer/Inner"; whatever
    // follows the second comma is ignored.
    Class* ClassFromAssemblyQualifiedName(const char* name)
    {
        if (!name)
            return nullptr;
        // Strips spaces only, not tabs. Text made of nothing but spaces becomes empty.
        const auto trim = [](std::string text) {
            const size_t first = text.find_first_not_of(' ');
            const size_t last = text.find_last_not_of(' ');
            return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        };
        const std::string text = name;
        const size_t comma = text.find(',');
        const std::string fullName = trim(text.substr(0, comma));
        // Without a second comma, find gives npos and the count is larger than the text; substr
        // cuts it to the end of the string.
        std::string assembly = comma == std::string::npos ? std::string() : trim(text.substr(comma + 1, text.find(',', comma + 1) - comma - 1));
        if (fullName.empty())
            return nullptr;
        const size_t slash = fullName.find('/');
        // Searching backwards from the slash keeps dots inside a nested name out of the split.
        // Without a slash the last dot of the whole name counts: "A.B.C" gives "A.B" and "C".
        const size_t dot = fullName.rfind('.', slash);
        const std::string nameSpace = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
        const std::string className = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        if (assembly.empty())
            return ClassFromName(GetCoreImage(), nameSpace.c_str(), className.c_str());
        if (Class* klass = ClassFromName(ImageFromName(assembly.c_str()), nameSpace.c_str(), className.c_str()))
            return klass;
        // Second try: the images whose assembly name extends the requested one by a dot. "Engine"
        // admits "Engine.Core" but not "EngineTools", because the dot is part of the comparison.
        // They are gathered under the lock and searched after its release.
        std::vector<Image*> modules;
        {
            std::lock_guard<std::recursive_mutex> lock(MetadataLock());
            for (const auto& [key, image] : State().images)
                if (image->assemblyName.size() > assembly.size() && image->assemblyName.compare(0, assembly.size() + 1, assembly + ".") == 0)
                    modules.push_back(image);
        }
        // The table's order is unspecified; sorting by name makes the same module win each time
        // when several hold the class.
        std::sort(modules.begin(), modules.end(), [](Image* a, Image* b) { return a->name < b->name; });
        for (Image* image : modules)
            if (Class* klass = ClassFromName(image, nameSpace.c_str(), className.c_str()))
                return klass;
        return nullptr;
    }

    // ---- Threads ----

    Thread* ThreadAttach(Domain*)
    {
        if (t_CurrentThread)
            return t_CurrentThread;
        Thread* thread = new Thread;
        thread->nativeId = reinterpret_cast<void*>(&t_CurrentThread);
        // The collector scans a thread's stack from this base for references, so the thread has to
        // be registered before it holds managed objects. GC_register_my_thread reports a different
        // code for a thread already known; the flag then stays unset by this success, and
        // ThreadDetach leaves alone a registration it does not own.
        GC_stack_base base;
        if (GC_get_stack_base(&base) == GC_SUCCESS)
            thread->registeredWithCollector = GC_register_my_thread(&base) == GC_SUCCESS;
        t_CurrentThread = thread;
        return thread;
    }

    void ThreadDetach(Thread* thread)
    {
        // Only the thread itself can leave the collector; the main thread stays known to it.
        if (!thread || thread != t_CurrentThread || thread == State().mainThread)
            return;
        if (thread->registeredWithCollector)
            GC_unregister_my_thread();
        // Cleared before the record is deleted, so ThreadCurrent cannot return a dangling pointer.
        // A later ThreadAttach on this thread makes a new record.
        t_CurrentThread = nullptr;
        delete thread;
    }

    Thread* ThreadCurrent() { return t_CurrentThread; }
    bool IsThreadAttached() { return t_CurrentThread != nullptr; }
    Thread* GetMainThread() { return State().mainThread; }
    // Without the first test, an unattached thread would pass for the main one before the first
    // Startup, when both pointers are null.
    bool IsMainThread() { return t_CurrentThread && t_CurrentThread == State().mainThread; }

    // ---- Objects ----

    namespace
    {
        std::atomic<uint64_t> s_Allocations{0};
    }

    // Relaxed order is enough: the number is a statistic, and no other data is published through
    // it.
    void CountAllocation() { s_Allocations.fetch_add(1, std::memory_order_relaxed); }

    // Common path for plain objects, boxes, clones, strings and arrays. `size` counts the header
    // and may exceed the class's instance size, as it does for strings and arrays. With
    // pointerFree the collector does not scan the memory, so a reference stored there would not
    // keep its target alive.
    Object* AllocateObject(Class* klass, size_t size, bool pointerFree)
    {
        CountAllocation();
        void* memory = pointerFree ? GC_MALLOC_ATOMIC(size) : GC_MALLOC(size);
        if (!memory)
            return nullptr;
        // GC_MALLOC returns cleared memory, GC_MALLOC_ATOMIC does not. Callers count on zeroes,
        // for instance for the terminator of a string.
        if (pointerFree)
            std::memset(memory, 0, size);
        if (klass->construct)
            klass->construct(memory);
        Object* object = static_cast<Object*>(memory);
        // Written after construct has run on the raw memory, so nothing it does to the header can
        // replace the class pointer.
        object->m_Class = klass;
        if (klass->finalizerKnown.load(std::memory_order_acquire) != 1)  // 1: known to have none
            RegisterFinalizer(object, klass);
        return object;
    }

    Object* ObjectNew(Class* klass)
    {
        // Interfaces and generic definitions have no instances of their own; the caller gets null
        // rather than an exception.
        if (klass->kind == ClassKind::Interface || ClassIsGeneric(klass))
            return nullptr;
        // The payload of a primitive or an enum holds no references. Other value types may contain
        // some, so their boxes are scanned.
        return AllocateObject(klass, size_t(klass->instanceSize), klass->primitive || klass->kind == ClassKind::Enum);
    }

    Object* ObjectNewIfClass(Class* klass) { return klass ? ObjectNew(klass) : nullptr; }

    // Shallow copy: references inside the object or array are copied as they are and lead to the
    // same targets. No managed constructor runs.
    Object* ObjectMemberwiseClone(Object* object)
    {
        if (!object)
            return nullptr;
        Class* klass = object->m_Class;
        // Strings and arrays are handled apart because their length varies per object, so
        // instanceSize does not tell how many bytes to copy.
        if (klass == GetCoreClasses().string)
        {
            String* text = static_cast<String*>(object);
            return StringNewUtf16(text->Chars(), text->Length());
        }
        if (ClassIsArray(klass))
        {
            Array* original = static_cast<Array*>(object);
            Class* element = ArrayGetElementClass(original);
            Array* copy = ArrayNew(element, original->Length());
            if (copy && original->Length() > 0)
                std::memcpy(copy->Data(), original->Data(), original->Length() * size_t(ClassArrayElementSize(element)));
            return copy;
        }
        const size_t size = size_t(klass->instanceSize);
        Object* copy = AllocateObject(klass, size, klass->primitive || klass->kind == ClassKind::Enum);
        // The copy keeps the header AllocateObject gave it and takes just the bytes behind it:
        // with a 16-byte header and an instance size of 24, that is 8 bytes.
        if (copy && size > sizeof(Object))
            std::memcpy(reinterpret_cast<char*>(copy) + sizeof(Object), reinterpret_cast<const char*>(object) + sizeof(Object), size - sizeof(Object));
        return copy;
    }

    Object* ObjectNewAndConstruct(Class* klass, Object** exception)
    {
        // Cleared first, so a null result with an empty slot means that no object could be made,
        // while a filled slot means that the constructor threw.
        if (exception)
            *exception = nullptr;
        Object* object = ObjectNew(klass);
        if (!object)
            return nullptr;
        // A class without its own parameterless constructor runs its nearest base's.
        for (Class* current = klass; current; current = current->parent)
        {
            Method* constructor = nullptr;
            for (Method* method : current->methods)
                if (method->name == ".ctor" && method->parameters.empty())
                    constructor = method;
            if (!constructor)
                continue;
            // The invoke gets a slot of its own even when the caller passed none. The exception
            // therefore does not propagate from here; without a caller's slot, the null result is
            // the only sign of it.
            Object* thrown = nullptr;
            RuntimeInvoke(constructor, object, nullptr, &thrown);
            if (thrown)
            {
                if (exception)
                    *exception = thrown;
                return nullptr;
            }
            // Just the nearest constructor is invoked. If no class up the chain has one, the loop
            // runs out and the zeroed object is returned.
            break;
        }
        return object;
    }

    Class* ObjectGetClass(Object* object) { return object->m_Class; }
    bool ObjectIsInstanceOf(Object* object, Class* klass) { return object && ClassIsSubclassOf(object->m_Class, klass); }

    Method* ObjectGetVirtualMethod(Object* object, Method* method)
    {
        if (!object || !method)
            return nullptr;
        // The search starts from the object's actual class, so an override wins over the method
        // passed in.
        return FindVirtualImplementation(object->m_Class, method);
    }

    // The result points into the box itself: writes through it change the boxed value, and it is
    // valid only as long as the box lives.
    void* ObjectUnbox(Object* boxed) { return reinterpret_cast<char*>(boxed) + sizeof(Object); }

    Object* ValueBox(Class* klass, const void* value)
    {
        // For a reference class there is nothing to box: the reference is read from its address
        // and returned without an allocation.
        if (!ClassIsValueType(klass) && !klass->primitive)
            return *static_cast<Object* const*>(value);
        Object* box = AllocateObject(klass, size_t(klass->instanceSize), klass->primitive || klass->kind == ClassKind::Enum);
        // Copies valueSize bytes, not instanceSize, which includes the header.
        if (box)
            std::memcpy(ObjectUnbox(box), value, size_t(klass->valueSize));
        return box;
    }

    // ---- Strings ----

    namespace
    {
        constexpr size_t kStringCharsOffset = 20;

        String* AllocateString(int32_t length)
        {
            // One extra unit leaves room for a terminating zero, which comes from the cleared
            // memory. Three characters take 20 + 4 * 2 = 28 bytes. Very short strings are raised
            // to sizeof(String), so the structure itself fits.
            const size_t size = kStringCharsOffset + (size_t(length) + 1) * sizeof(char16_t);
            String* string = static_cast<String*>(AllocateObject(GetCoreClasses().string, size < sizeof(String) ? sizeof(String) : size, true));
            if (string)
                string->m_Length = length;
            return string;
        }

        // Decodes one UTF-8 sequence at text[i]; an invalid one gives U+FFFD and consumes one byte.
        uint32_t DecodeUtf8(const unsigned char* text, size_t size, size_t& i)
        {
            const unsigned char lead = text[i];
            if (lead < 0x80)
            {
                ++i;
                return lead;
            }
            int length = 0;
            // `minimum` is the smallest code that needs this length; it exposes overlong forms. C0
            // 80 decodes to 0, which is below 0x80, and is refused.
            uint32_t code = 0, minimum = 0;
            if ((lead & 0xe0) == 0xc0) { length = 2; code = lead & 0x1fu; minimum = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { length = 3; code = lead & 0x0fu; minimum = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { length = 4; code = lead & 0x07u; minimum = 0x10000; }
            // Length 0 means a stray continuation byte or a lead of F8 and above. The other test
            // stops a sequence cut off by the end of the text before its missing bytes are read.
            if (length == 0 || i + size_t(length) > size)
            {
                ++i;
                return 0xfffd;
            }
            for (int k = 1; k < length; ++k)
            {
                const unsigned char next = text[i + size_t(k)];
                // Only the lead is consumed, so the byte that broke the sequence is decoded
                // afresh: C3 41 gives U+FFFD and then "A".
                if ((next & 0xc0) != 0x80)
                {
                    ++i;
                    return 0xfffd;
                }
                // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
                code = (code << 6) | (next & 0x3fu);
            }
            // Surrogate codes are refused as well. ED A0 80 gives three U+FFFD, since its last two
            // bytes then fail as leads of their own. An unpaired surrogate written by StringToUtf8
            // thus does not survive the way back.
            if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            {
                ++i;
                return 0xfffd;
            }
            i += size_t(length);
            return code;
        }
    }

    String* StringNew(const char* utf8) { return utf8 ? StringNewLength(utf8, std::strlen(utf8)) : nullptr; }

    String* StringNewLength(const char* utf8, size_t bytes)
    {
        if (!utf8)
            return nullptr;
        // UTF-16 never needs more units than the UTF-8 bytes: count exactly, then fill.
        const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);
        // Both passes use the same decoder over the same bytes; the fill stays inside the string
        // because the two agree, so a change to one has to be made in the other.
        size_t units = 0;
        for (size_t i = 0; i < bytes;)
            units += DecodeUtf8(text, bytes, i) >= 0x10000 ? 2 : 1;
        // Keeps the conversion to the signed 32-bit length within range.
        if (units > size_t(std::numeric_limits<int32_t>::max() / 2))
            return nullptr;
        String* string = AllocateString(int32_t(units));
        if (!string)
            return nullptr;
        char16_t* out = string->Chars();
        for (size_t i = 0; i < bytes;)
        {
            // Codes from 0x10000 up are split into a surrogate pair: U+1F600 leaves 0xF600, whose
            // upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            const uint32_t code = DecodeUtf8(text, bytes, i);
            if (code >= 0x10000)
            {
                *out++ = char16_t(0xd800 + ((code - 0x10000) >> 10));
                *out++ = char16_t(0xdc00 + ((code - 0x10000) & 0x3ff));
            }
            else
                *out++ = char16_t(code);
        }
        return string;
    }

    String* StringNewUtf16(const char16_t* characters, int32_t length)
    {
        // A null pointer is accepted with length 0 and gives an empty string. The units are copied
        // without checking surrogates.
        if (length < 0 || (length > 0 && !characters))
            return nullptr;
        String* string = AllocateString(length);
        if (string && length > 0)
            std::memcpy(string->Chars(), characters, size_t(length) * sizeof(char16_t));
        return string;
    }

    String* StringEmpty()
    {
        // Strings never change, so every empty one can be the same, made once (static data is a
        // root of the collector): clearing a text every frame makes no garbage.
        static String* s_Empty = nullptr;
        // If the allocation fails, the pointer stays null and the next call tries again.
        if (s_Empty == nullptr)
            s_Empty = AllocateString(0);
        return s_Empty;
    }
    int32_t StringGetLength(String* string) { return string->m_Length; }
    const char16_t* StringGetChars(String* string) { return string->Chars(); }

    char* StringToUtf8(String* string)
    {
        const int32_t length = string ? string->m_Length : 0;
        // Three bytes a unit is the worst case: a single unit needs at most three, and a surrogate
        // pair needs four for its two units. One more byte holds the terminator.
        char* out = static_cast<char*>(std::malloc(size_t(length) * 3 + 1));
        char* write = out;
        const char16_t* chars = string ? string->Chars() : nullptr;
        for (int32_t i = 0; i < length; ++i)
        {
            uint32_t code = chars[i];
            // The bound is tested before the next unit is read. D83D DE00 joins to 0x10000 +
            // 0xF400 + 0x200 = 0x1F600, and the extra increment skips the second half.
            if (code >= 0xd800 && code <= 0xdbff && i + 1 < length && chars[i + 1] >= 0xdc00 && chars[i + 1] <= 0xdfff)
            {
                code = 0x10000 + ((code - 0xd800) << 10) + (uint32_t(chars[i + 1]) - 0xdc00);
                ++i;
            }
            // Unpaired surrogates are written as they are (three bytes).
            if (code < 0x80)
                *write++ = char(code);
            else if (code < 0x800)
            {
                *write++ = char(0xc0 | (code >> 6));
                *write++ = char(0x80 | (code & 0x3f));
            }
            else if (code < 0x10000)
            {
                *write++ = char(0xe0 | (code >> 12));
                *write++ = char(0x80 | ((code >> 6) & 0x3f));
                *write++ = char(0x80 | (code & 0x3f));
            }
            else
            {
                *write++ = char(0xf0 | (code >> 18));
                *write++ = char(0x80 | ((code >> 12) & 0x3f));
                *write++ = char(0x80 | ((code >> 6) & 0x3f));
                *write++ = char(0x80 | (code & 0x3f));
            }
        }
        *write = 0;
        return out;
    }

    bool StringEquals(String* string, const char* utf8)
    {
        // Two nulls are equal; null and an empty string are not.
        if (!string || !utf8)
            return !string && !utf8;
        char* text = StringToUtf8(string);
        const bool equal = std::strcmp(text, utf8) == 0 && std::strlen(utf8) == std::strlen(text);
        FreeText(text);
        return equal;
    }

    // ---- Arrays ----

    Array* ArrayNew(Class* elementClass, size_t length)
    {
        Class* arrayClass = ArrayClassOf(elementClass, 1);
        if (!arrayClass)
            return nullptr;
        const size_t elementSize = size_t(ClassArrayElementSize(elementClass));
        // Dividing instead of multiplying finds a length whose byte count would wrap, which would
        // yield a block far too small. The first test avoids dividing by zero.
        if (elementSize && length > (std::numeric_limits<size_t>::max() - 32) / elementSize)
            return nullptr;
        const bool pointerFree = elementClass->primitive || elementClass->kind == ClassKind::Enum;
        // Ten elements of 8 bytes take 32 + 80 = 112 bytes, all zeroed, so references start as
        // null and numbers as 0.
        Array* array = static_cast<Array*>(AllocateObject(arrayClass, 32 + length * elementSize, pointerFree));
        if (array)
            array->m_Length = length;
        return array;
    }

    size_t ArrayGetLength(Array* array) { return array->m_Length; }
    size_t ArrayGetLengthOrZero(Array* array) { return array ? array->m_Length : 0; }
    Class* ArrayGetElementClass(Array* array) { return array->m_Class->elementClass; }
    void* ArrayElementAddress(Array* array, size_t elementSize, size_t index)
    {
        // No range check here: the caller supplies an index within the length and the element size
        // that matches the array's class.
        return static_cast<char*>(array->Data()) + elementSize * index;
    }
    Object* ArrayGetRef(Array* array, size_t index)
    {
        if (index >= array->m_Length)
            RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        return array->Elements<Object*>()[index];
    }
    void ArraySetRef(Array* array, size_t index, Object* value)
    {
        if (index >= array->m_Length)
            RaiseByName("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        // An array of a derived class can be handled as an array of its base, so the value is
        // checked against the array's real element class. Null fits any of them. The index is
        // checked first, so a bad index decides the exception when both are wrong.
        if (value && !ClassIsSubclassOf(value->m_Class, array->m_Class->elementClass))
            RaiseByName("System", "ArrayTypeMismatchException", "Attempted to access an element as a type incompatible with the array.");
        array->Elements<Object*>()[index] = value;
    }

    // ---- Collection and GC handles ----

    void GCCollect() { GC_gcollect(); }
    uint64_t GCGetHeapSize() { return GC_get_heap_size(); }
    uint64_t GCGetAllocatedBytes() { return GC_get_total_bytes(); }
    uint64_t GCGetAllocationCount() { return s_Allocations.load(std::memory_order_relaxed); }
    uint64_t GCGetUsedBytes()
    {
        GC_word heapSize = 0, freeBytes = 0;
        // Reads both numbers together under the collector's lock, so they belong to the same
        // moment.
        GC_get_heap_usage_safe(&heapSize, &freeBytes, nullptr, nullptr, nullptr);
        return heapSize > freeBytes ? uint64_t(heapSize - freeBytes) : 0;
    }

    namespace
    {
        // Handles live in fixed chunks that never move (weak links are registered by address).
        // Strong chunks are scanned by the collector; weak chunks hold hidden pointers.
        constexpr uint32_t kHandleChunk = 1024;
        // Allows 65536 * 1024 = 67,108,864 slots a table. The largest handle is then 134,217,728,
        // which fits 32 bits and stays clear of kInvalidGCHandle.
        constexpr uint32_t kMaxHandleChunks = 1u << 16;

        // `used` counts the slots ever handed out and does not go down; freeSlots lists the ones
        // below it that were released. The lock guards all three members.
        struct HandleTable
        {
            std::mutex lock;
            std::vector<void**> chunks;
            std::vector<uint32_t> freeSlots;
            uint32_t used = 0;
        };

        HandleTable& Handles(bool weak)
        {
            static HandleTable strong, weakTable;
            return weak ? weakTable : strong;
        }

        // Index 2500 is slot 452 of chunk 2. Callers hold the table's lock, because a growing
        // `chunks` vector moves its own storage, though not the chunks.
        void** HandleSlot(HandleTable& table, uint32_t index)
        {
            return &table.chunks[index / kHandleChunk][index % kHandleChunk];
        }

        GCHandle NewHandle(Object* object, bool weak)
        {
            HandleTable& table = Handles(weak);
            std::lock_guard<std::mutex> lock(table.lock);
            uint32_t index;
            if (!table.freeSlots.empty())
            {
                // The most recently freed slot is reused first, so a handle value can come back
                // for another object; a handle must not be used after it was freed.
                index = table.freeSlots.back();
                table.freeSlots.pop_back();
            }
            else
            {
                // Also true for an empty table (0 == 0), which makes the first chunk on the first
                // handle.
                if (table.used == table.chunks.size() * kHandleChunk)
                {
                    if (table.chunks.size() == kMaxHandleChunks)
                        return 0;
                    const size_t bytes = kHandleChunk * sizeof(void*);
                    // Neither kind is reclaimed by the collector. The strong kind is scanned, so
                    // its slots keep their objects alive; the atomic kind is not, so weak slots
                    // hold nothing.
                    void* chunk = weak ? GC_MALLOC_ATOMIC_UNCOLLECTABLE(bytes) : GC_MALLOC_UNCOLLECTABLE(bytes);
                    std::memset(chunk, 0, bytes);
                    table.chunks.push_back(static_cast<void**>(chunk));
                }
                index = table.used++;
            }
            void** slot = HandleSlot(table, index);
            if (weak)
            {
                *slot = object ? reinterpret_cast<void*>(GC_HIDE_POINTER(object)) : nullptr;
                // From here the collector zeroes the slot once the object is unreachable. An empty
                // weak handle has nothing to watch.
                if (object)
                    GC_general_register_disappearing_link(slot, object);
            }
            else
                *slot = object;
            // The lowest bit selects the table, and adding one keeps 0 free as "no handle". Index
            // 5 gives 11 when strong and 12 when weak; 12 decodes as 11, with bit 1 and index 5.
            return ((index << 1) | (weak ? 1u : 0u)) + 1;
        }

        // Called with the collector's allocation lock held. A zero slot is tested before
        // revealing, since the hiding would turn it into a bogus address.
        void* RevealWeak(void* slot)
        {
            void* hidden = *static_cast<void**>(slot);
            return hidden ? GC_REVEAL_POINTER(reinterpret_cast<GC_hidden_pointer>(hidden)) : nullptr;
        }
    }

    GCHandle GCHandleNew(Object* object, bool) { return NewHandle(object, false); }
    GCHandle GCHandleNewWeak(Object* object) { return NewHandle(object, true); }

    Object* GCHandleGetTarget(GCHandle handle)
    {
        if (handle == 0 || handle == kInvalidGCHandle)
            return nullptr;
        const bool weak = ((handle - 1) & 1) != 0;
        const uint32_t index = (handle - 1) >> 1;
        HandleTable& table = Handles(weak);
        void** slot;
        {
            std::lock_guard<std::mutex> lock(table.lock);
            // A value beyond the slots handed out gives null instead of reading past the chunks.
            if (index >= table.used)
                return nullptr;
            slot = HandleSlot(table, index);
        }
        // Reading after the table's lock is released works because the slot's address is fixed for
        // good.
        if (!weak)
            return static_cast<Object*>(*slot);
        // The allocation lock keeps a collection from clearing the slot and reclaiming the object
        // between reading and revealing it. Afterwards the plain pointer on the caller's stack
        // keeps the object alive.
        return static_cast<Object*>(GC_call_with_alloc_lock(&RevealWeak, slot));
    }

    void GCHandleFree(GCHandle handle)
    {
        if (handle == 0 || handle == kInvalidGCHandle)
            return;
        const bool weak = ((handle - 1) & 1) != 0;
        const uint32_t index = (handle - 1) >> 1;
        HandleTable& table = Handles(weak);
        std::lock_guard<std::mutex> lock(table.lock);
        if (index >= table.used)
            return;
        void** slot = HandleSlot(table, index);
        // The link goes before the slot can be reused; otherwise the death of the old object would
        // zero the slot under a new handle.
        if (weak)
            GC_unregister_disappearing_link(slot);
        *slot = nullptr;
        // The slot is already null, so a strong handle has let go of its object. A handle is freed
        // once: a repeat would list the index twice and give two later handles the same slot.
        table.freeSlots.push_back(index);
    }
}
