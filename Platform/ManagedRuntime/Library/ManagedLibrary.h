#pragma once
// The class library beyond the runtime's base classes, as C++ code of managed classes sees it:
// object layouts of delegates, collections and the other library classes, and the operations
// C++-written managed code calls directly (delegates, collections, the unhandled-exception route).
// Declared into "mscorlib.dll" by DeclareClassLibrary when the core library is declared.

#include <atomic>
#include <initializer_list>

#include "Platform/ManagedRuntime/ManagedObjects.h"

namespace managed
{
    struct Image;

    // Declares the class library's classes into the core image (run once, by the core library).
    void DeclareClassLibrary(Image* image);

    // ---- Delegates ----
    // System.Delegate and System.MulticastDelegate: a target (null for a static method) and a
    // method; a combined delegate keeps its single delegates in m_InvocationList (Delegate[]) and
    // runs them in order, the result being the last one's.
    class Delegate : public Object
    {
    public:
        Object* m_Target;
        Method* m_Method;
        Array* m_InvocationList;
    };

    // A new delegate of the delegate class (Action, Func`2 instance, ...) calling method on target.
    Delegate* DelegateNew(Class* delegateClass, Object* target, Method* method);
    // Runs the delegate's Invoke with RuntimeInvoke's argument convention; null delegate: nothing.
    Object* DelegateInvoke(Delegate* delegate, void** args, Object** exception);
    // Combine and Remove as System.Delegate defines them (null is the empty delegate; the delegates
    // of a combination must be of one class, else ArgumentException is raised).
    Delegate* DelegateCombine(Delegate* a, Delegate* b);
    Delegate* DelegateRemove(Delegate* source, Delegate* value);
    int32_t DelegateInvocationCount(Delegate* delegate);  // 0 for null
    bool DelegateEquals(Delegate* a, Delegate* b);
    struct TypeRef;
    // Declares a sealed delegate class deriving from System.MulticastDelegate whose Invoke takes
    // the parameters and gives the result (generic parameters of the class allowed); a declaring
    // class makes it a nested class ("Outer/Name").
    Class* DeclareDelegateClass(Image* image, const char* nameSpace, const char* name, int genericCount,
                                std::initializer_list<TypeRef> parameters, const TypeRef& returnType, Class* declaringClass = nullptr);

    // ---- Text ----
    String* StringConcat(String* a, String* b);  // null reads as ""
    // Composite formatting: "{0}", "{1,-8}", "{0:F2}"; "{{" and "}}" stand for braces. Raises
    // System.FormatException for a malformed format or an index past the arguments.
    String* StringFormat(String* format, Object* const* args, int32_t count);
    // Invariant text of any object: strings as they are, primitives as their ToString, enums by
    // member name, classes with a ToString of their own through it, others by full type name.
    String* ObjectToString(Object* object);

    // ---- Value equality used by the collections ----
    // Strings by content, boxed values by class and bytes, other objects by identity.
    bool LibraryObjectEquals(Object* a, Object* b);
    int32_t LibraryObjectHashCode(Object* object);

    // ---- Collections ----
    // System.Collections.Generic.List`1: items at 16, size at 24, version at 28.
    class ListObject : public Object
    {
    public:
        Array* m_Items;
        int32_t m_Size;
        int32_t m_Version;
    };
    static_assert(sizeof(ListObject) == 32);

    // System.Collections.ArrayList: the same layout with Object[] items.
    class ArrayListObject : public ListObject
    {
    };

    // Hashtable, Dictionary`2 and HashSet`1: chained buckets over parallel arrays.
    class KeyedStoreObject : public Object
    {
    public:
        Array* m_Buckets;  // Int32[]: 1-based index of a bucket's first entry, 0 when empty
        Array* m_Next;     // Int32[] per entry: 1-based index of the next in the bucket; -1: a free entry
        Array* m_Keys;     // TKey[]
        Array* m_Values;   // TValue[] (null for a set)
        int32_t m_Used;    // entries used so far, free ones included
        int32_t m_Count;
        int32_t m_FreeList;  // 1-based index of the first free entry, 0 when none
        int32_t m_Version;
        Object* m_Comparer;  // IEqualityComparer`1 of the keys; null: the keys' own equality
    };

    // System.Text.Encoding: UTF-8 (invalid bytes decode to U+FFFD), US-ASCII (characters above 127
    // encode and bytes above 127 decode to "?") and ISO-8859-1 (bytes map one to one, characters above
    // U+00FF encode to "?").
    enum class TextEncodingKind : int32_t
    {
        Utf8 = 0,
        Ascii = 1,
        Latin1 = 2,
    };
    class EncodingObject : public Object
    {
    public:
        int32_t m_Kind;
    };
    EncodingObject* EncodingNew(TextEncodingKind kind);
    // The encoding registered under the name ("utf-8", "us-ascii", "iso-8859-1", any ASCII case);
    // another name raises ArgumentException, null ArgumentNullException.
    EncodingObject* EncodingGetByName(String* name);
    std::string EncodingGetBytes(EncodingObject* encoding, String* text);  // null text raises ArgumentNullException
    String* EncodingGetString(EncodingObject* encoding, const unsigned char* bytes, size_t length);
    const char* EncodingWebName(EncodingObject* encoding);  // "utf-8", "us-ascii", "iso-8859-1"

    // System.StringComparer: Ordinal and OrdinalIgnoreCase (ASCII and Latin letters folded by the
    // UTF-16 simple upper-case mapping of the runtime's text code).
    class StringComparerObject : public Object
    {
    public:
        bool m_IgnoreCase;
    };
    bool StringComparerEquals(StringComparerObject* comparer, String* a, String* b);
    int32_t StringComparerHash(StringComparerObject* comparer, String* text);  // null raises ArgumentNullException
    StringComparerObject* StringComparerOrdinalIgnoreCase();
    // A new Dictionary`2 instance of the class with room for capacity entries whose keys compare
    // through the comparer (null: the keys' own equality).
    KeyedStoreObject* DictionaryNew(Class* dictionaryClass, int32_t capacity, Object* comparer);
    // Adds (raising ArgumentException for a key already there) and looks up (null when absent) on a
    // Dictionary`2 of reference keys and values.
    void DictionaryAddRef(KeyedStoreObject* dictionary, Object* key, Object* value);
    Object* DictionaryGetRefOrNull(KeyedStoreObject* dictionary, Object* key);

    // Queue`1 (a ring) and Stack`1.
    class QueueObject : public Object
    {
    public:
        Array* m_Array;
        int32_t m_Head;
        int32_t m_Size;
        int32_t m_Version;
    };
    class StackObject : public Object
    {
    public:
        Array* m_Array;
        int32_t m_Size;
        int32_t m_Version;
    };

    // C++ view of a List`1 whose element type is T (int32_t, float, a value type, or a pointer to a
    // managed class): reads and writes the managed layout directly.
    template <class T>
    class ListOf
    {
    public:
        explicit ListOf(Object* list) : m_List(static_cast<ListObject*>(list)) {}
        int32_t Count() const { return m_List->m_Size; }
        T& operator[](int32_t index) { return m_List->m_Items->Elements<T>()[index]; }
        void Add(const T& value);

    private:
        ListObject* m_List;
    };
    // Appends element bytes (a value's bytes, or the reference's address) to a List`1 instance.
    void ListAddRaw(ListObject* list, const void* element);

    template <class T>
    void ListOf<T>::Add(const T& value)
    {
        ListAddRaw(m_List, &value);
    }

    // Element-level access for C++ code of managed classes, with the exceptions of the managed
    // members. Elements and keys are given by address: a value's bytes, or the address of a reference.
    void ListRemoveAtRaw(ListObject* list, int32_t index);  // ArgumentOutOfRangeException outside
    void ListClearRaw(ListObject* list);
    // The key's entry index in a Dictionary`2 (its _keys and _values slot), -1 when absent; a null
    // key raises ArgumentNullException.
    int32_t DictionaryFindRaw(KeyedStoreObject* dictionary, const void* key);
    // Add raises ArgumentException for a present key and ArgumentNullException for a null one; Set
    // replaces the value of a present key.
    void DictionaryAddRaw(KeyedStoreObject* dictionary, const void* key, const void* value);
    void DictionarySetRaw(KeyedStoreObject* dictionary, const void* key, const void* value);
    bool DictionaryRemoveRaw(KeyedStoreObject* dictionary, const void* key);
    void DictionaryClearRaw(KeyedStoreObject* dictionary);
    // Stack`1: Push grows the stack; Pop copies the top element out and raises
    // InvalidOperationException on an empty stack.
    void StackPushRaw(StackObject* stack, const void* element);
    void StackPopRaw(StackObject* stack, void* element);

    // ---- Text writers and the console ----
    // System.IO.TextWriter: subclasses override Write(char), Write(string) and Write(char[], int,
    // int); the other forms (an object's text, WriteLine) funnel into them.
    class TextWriterObject : public Object
    {
    };
    // The writer's own forms, dispatched to its class's overrides.
    void TextWriterWriteChar(TextWriterObject* writer, char16_t character);
    void TextWriterWriteString(TextWriterObject* writer, String* text);
    void TextWriterWriteBuffer(TextWriterObject* writer, Array* buffer, int32_t index, int32_t count);
    // System.Console.Out: the standard output's writer until System.Console.SetOut replaces it.
    TextWriterObject* ConsoleOut();

    // ---- Guids ----
    // System.Guid: a 32-bit, two 16-bit and eight 8-bit parts, in that order (16 bytes).
    struct GuidValue
    {
        uint32_t a;
        uint16_t b, c;
        uint8_t d[8];
    };
    static_assert(sizeof(GuidValue) == 16);
    // Reads "N" (32 hexadecimal digits), "D" (8-4-4-4-12 with hyphens), "B" ({D}) or "P" ((D)) text,
    // any case, white space around it ignored; null raises ArgumentNullException, other text
    // FormatException.
    GuidValue GuidParse(String* text);
    // The text under one format letter: 'N', 'D', 'B' or 'P', lower-case digits.
    String* GuidToString(const GuidValue& guid, char format);
    bool GuidEquals(const GuidValue& a, const GuidValue& b);

    // ---- Streams ----
    enum class SeekOrigin : int32_t
    {
        Begin = 0,
        Current = 1,
        End = 2,
    };
    // System.IO.Stream: subclasses override its abstract members (CanRead, CanSeek, CanWrite,
    // Length, Position, Read, Write, Seek, SetLength) and Dispose(bool).
    class StreamObject : public Object
    {
    };
    // System.IO.MemoryStream: an expandable buffer (new MemoryStream()) or a caller's array of fixed
    // size (new MemoryStream(buffer[, writable])); after Close nothing reads, seeks or writes.
    class MemoryStreamObject : public StreamObject
    {
    public:
        Array* m_Buffer;
        int32_t m_Position;
        int32_t m_Length;
        int32_t m_Capacity;
        bool m_Expandable;
        bool m_Writable;
        bool m_IsOpen;
    };
    // The stream's own members, dispatched to its class's overrides (a null stream raises
    // NullReferenceException; the override's exceptions pass through).
    bool StreamCanRead(StreamObject* stream);
    bool StreamCanSeek(StreamObject* stream);
    int64_t StreamGetLength(StreamObject* stream);
    int32_t StreamRead(StreamObject* stream, Array* buffer, int32_t offset, int32_t count);
    int64_t StreamSeek(StreamObject* stream, int64_t offset, int32_t origin);

    // ---- Files ----
    // System.IO.File and System.IO.Path as C++ code calls them. A null path raises
    // ArgumentNullException, an empty one ArgumentException; a missing file FileNotFoundException,
    // other failures IOException, each naming the file and the problem. Texts are UTF-8 (a leading
    // byte-order mark is dropped on reading, none is written).
    bool FileExists(String* path);  // a regular file; false for null or empty
    String* FileReadAllText(String* path);
    void FileWriteAllText(String* path, String* contents);
    // overwrite: an existing destination is replaced in one step (rename); otherwise IOException.
    void FileMove(String* from, String* to, bool overwrite);
    void FileDelete(String* path);  // a missing file is no error
    // first + "/" + second; a rooted or empty first part, or an empty second part, as Path.Combine.
    String* PathCombine(String* first, String* second);

    // ---- Threads and locks ----
    // System.Threading.Thread: runs its ThreadStart delegate on a new attached thread once started;
    // Join waits until the delegate has returned (or thrown: the thread's unhandled exception).
    // Starting twice or joining an unstarted thread raises ThreadStateException.
    class ThreadObject : public Object
    {
    public:
        Delegate* m_Start;
        std::atomic<int32_t> m_State;  // 0 unstarted, 1 running, 2 stopped
    };
    // System.Threading.Monitor: a recursive lock of any object; the holder may enter again and
    // leaves after as many exits. A null object raises ArgumentNullException; an exit by a thread
    // that does not hold the lock raises SynchronizationLockException.
    void MonitorEnter(Object* object);
    void MonitorExit(Object* object);
    // Holds an object's monitor for a C++ scope, leaving it also when an exception passes.
    class MonitorScope
    {
    public:
        explicit MonitorScope(Object* object) : m_Object(object) { MonitorEnter(object); }
        ~MonitorScope() { MonitorExit(m_Object); }
        MonitorScope(const MonitorScope&) = delete;
        MonitorScope& operator=(const MonitorScope&) = delete;

    private:
        Object* m_Object;
    };

    // ---- Threads' synchronization context and the unhandled-exception route ----
    // System.Threading.SynchronizationContext: the base posts to a new attached thread and sends
    // in place; C++ subclasses override the virtual functions (the engine's main-thread context).
    class SynchronizationContextObject : public Object
    {
    public:
        virtual void Post(Delegate* callback, Object* state);
        virtual void Send(Delegate* callback, Object* state);
    };
    Object* SynchronizationContextGetCurrent();
    void SynchronizationContextSetCurrent(Object* context);

    // Hands an exception that left the outermost managed frame of a thread to the handlers of
    // System.AppDomain.CurrentDomain.UnhandledException (called by the runtime invoke).
    void ReportUnhandledException(Object* exception);
}
