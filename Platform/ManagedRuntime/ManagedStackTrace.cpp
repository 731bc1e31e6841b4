// Managed stack traces: System.Diagnostics.StackTrace and StackFrame captured from the calling
// thread's frame records, and the trace an exception takes where it is raised.

#include "Platform/ManagedRuntime/ManagedMetadata.h"

#include <cstdlib>
#include <cstring>

namespace managed
{
    namespace stack_trace
    {
        // Turns the calling thread's linked frame records into managed objects and text.
        // StackTraceCapture copies the records, NewFrame converts them into StackFrameObjects, and
        // the frames end up in the m_Frames array of a StackTraceObject. FrameText and TraceText
        // render those stored strings later without going back to the records. An exception gets
        // both its trace object and its finished text in ExceptionCaptureStackTrace, and the
        // getters only hand these back. DeclareStackTraceClasses has to run before a capture,
        // because it sets the two class globals that the allocations use.
        std::string ParameterTypes(Method* method)
        {
            std::string text;
            for (size_t i = 0; i < method->parameters.size(); ++i)
            {
                if (i)
                    text += ",";
                char* name = TypeGetName(method->parameters[i].type);
                text += name;
                FreeText(name);
            }
            return text;
        }

        // Passes the length explicitly, so the managed string takes its size from the std::string
        // and not from a terminator.
        String* NewText(const std::string& text) { return StringNewLength(text.data(), text.size()); }

        // Gives an empty std::string for a null managed string, so FrameText can join fields
        // without testing them. The converted buffer belongs to this function and is freed once
        // its content has been copied.
        std::string Utf8(String* string)
        {
            if (!string)
                return std::string();
            char* text = StringToUtf8(string);
            std::string copy(text);
            FreeText(text);
            return copy;
        }

        // Builds one managed frame from one native record. Names are resolved to managed strings
        // here, so rendering the frame later needs neither the record nor a metadata lookup.
        StackFrameObject* NewFrame(Class* frameClass, const FrameRecord& record)
        {
            StackFrameObject* frame = static_cast<StackFrameObject*>(ObjectNew(frameClass));
            frame->m_Method = record.method;
            if (record.method)
            {
                String* name = NewText(record.method->name);
                frame->m_MethodName = name;
                String* type = NewText(ClassFullName(record.method->klass));
                frame->m_TypeName = type;
                String* parameters = NewText(ParameterTypes(record.method));
                frame->m_ParameterTypes = parameters;
            }
            else
            {
                // A record without a method stands for a native call and has just a name. Type and
                // parameter types get the empty string object, so the three text fields are set on
                // both branches.
                String* name = StringNew(record.internalCall ? record.internalCall : "");
                frame->m_MethodName = name;
                String* empty = StringEmpty();
                frame->m_TypeName = empty;
                frame->m_ParameterTypes = empty;
            }
            // Without a file m_FileName is left unset, and FrameText then omits the location, line
            // number included.
            if (record.file)
            {
                String* file = StringNew(record.file);
                frame->m_FileName = file;
            }
            frame->m_Line = record.line;
            return frame;
        }

        // A managed frame reads like "Game.Player:Jump (A,B) (at Player.cs:12)". A frame with no
        // method is just its stored name, without the colon and parentheses. The location is added
        // on its own condition, so either kind can carry one.
        std::string FrameText(StackFrameObject* frame)
        {
            std::string line;
            if (frame->m_Method)
                line = Utf8(frame->m_TypeName) + ":" + Utf8(frame->m_MethodName) + " (" + Utf8(frame->m_ParameterTypes) + ")";
            else
                line = Utf8(frame->m_MethodName);
            if (frame->m_FileName)
                line += " (at " + Utf8(frame->m_FileName) + ":" + std::to_string(frame->m_Line) + ")";
            return line;
        }

        // Ends every frame with a newline, the last one included, so two frames give two newlines.
        // A trace with no frames gives empty text.
        std::string TraceText(Object* stackTrace)
        {
            std::string text;
            const int count = StackTraceGetFrameCount(stackTrace);
            for (int i = 0; i < count; ++i)
                text += FrameText(static_cast<StackFrameObject*>(StackTraceGetFrame(stackTrace, i))) + "\n";
            return text;
        }

        // Both are set by DeclareStackTraceClasses and read by the capture code, which passes them
        // straight to the allocators.
        Class* g_StackTraceClass = nullptr;
        Class* g_StackFrameClass = nullptr;

        // Managed members.
        void StackTraceConstruct(StackTraceObject* self)
        {
            // The constructor's own frame (pushed by the invoke) is not part of the caller's trace.
            StackTraceObject* captured = static_cast<StackTraceObject*>(StackTraceCapture(1));
            // The constructor has to fill an object that already exists, so it takes over the
            // array of a temporary trace. The frames themselves are not copied.
            self->m_Frames = captured->m_Frames;
        }
        void StackTraceConstructFromException(StackTraceObject* self, Exception* exception)
        {
            // The new trace shares the frames array of the exception's trace, so a change to that
            // array would show in both. A null exception, or one with no captured trace, gets an
            // empty array instead of a null one.
            if (exception && exception->m_StackTrace)
                self->m_Frames = static_cast<StackTraceObject*>(exception->m_StackTrace)->m_Frames;
            else
                self->m_Frames = ArrayNew(g_StackFrameClass, 0);
        }
        int32_t StackTraceFrameCount(StackTraceObject* self) { return StackTraceGetFrameCount(self); }
        StackFrameObject* StackTraceFrame(StackTraceObject* self, int32_t index)
        {
            return static_cast<StackFrameObject*>(StackTraceGetFrame(self, index));
        }
        String* StackTraceToString(StackTraceObject* self) { return NewText(TraceText(self)); }
        String* StackFrameFileName(StackFrameObject* self) { return self->m_FileName; }
        int32_t StackFrameLine(StackFrameObject* self) { return self->m_Line; }
        String* StackFrameMethodName(StackFrameObject* self) { return self->m_MethodName; }
        String* StackFrameToString(StackFrameObject* self) { return NewText(FrameText(self)); }
        // Returns the text stored at capture time; nothing is rendered on this call.
        String* ExceptionStackTrace(Exception* self) { return self->m_StackTraceText; }
    }

    void DeclareStackTraceClasses(Image* image)
    {
        using namespace stack_trace;
        auto frame = DeclareClass<StackFrameObject>(image, "System.Diagnostics", "StackFrame");
        // Must be set before the "_frames" field is declared below, since the array type of that
        // field is made from this class.
        g_StackFrameClass = frame.Get();
        auto trace = DeclareClass<StackTraceObject>(image, "System.Diagnostics", "StackTrace");
        g_StackTraceClass = trace.Get();
        Class* intPtr = GetCoreClasses().intPtr;
        // The method is a native pointer, so the field is given the IntPtr type explicitly instead
        // of having one deduced from the member.
        frame.FieldOf("_method", &StackFrameObject::m_Method, TypeRef{intPtr}, kFieldPrivate);
        frame.Field("_methodName", &StackFrameObject::m_MethodName, kFieldPrivate);
        frame.Field("_typeName", &StackFrameObject::m_TypeName, kFieldPrivate);
        frame.Field("_parameterTypes", &StackFrameObject::m_ParameterTypes, kFieldPrivate);
        frame.Field("_fileName", &StackFrameObject::m_FileName, kFieldPrivate);
        frame.Field("_line", &StackFrameObject::m_Line, kFieldPrivate);
        frame.InstanceMethod<&StackFrameFileName>("GetFileName", kMethodPublic | kMethodVirtual);
        frame.InstanceMethod<&StackFrameLine>("GetFileLineNumber", kMethodPublic | kMethodVirtual);
        frame.InstanceMethod<&StackFrameMethodName>("GetMethodName");
        frame.InstanceMethod<&StackFrameToString>("ToString", kMethodPublic | kMethodVirtual);

        trace.FieldOf("_frames", &StackTraceObject::m_Frames, TypeRef{ArrayClassOf(g_StackFrameClass, 1)}, kFieldPrivate);
        // Two constructors share the name ".ctor" and differ in their parameters: none here, an
        // exception in the next.
        trace.InstanceMethod<&StackTraceConstruct>(".ctor");
        trace.InstanceMethod<&StackTraceConstructFromException>(".ctor");
        trace.InstanceMethod<&StackTraceFrameCount>("get_FrameCount", kMethodPublic | kMethodVirtual);
        trace.InstanceMethod<&StackTraceFrame>("GetFrame", kMethodPublic | kMethodVirtual);
        trace.InstanceMethod<&StackTraceToString>("ToString", kMethodPublic | kMethodVirtual);

        // The exception class already exists among the core classes, so the getter is added to it
        // instead of declaring a new class.
        ClassBuilder<Exception>(GetCoreClasses().exception)
            .InstanceMethod<&ExceptionStackTrace>("get_StackTrace", kMethodPublic | kMethodVirtual);
    }

    Object* StackTraceCapture(int skipFrames)
    {
        using namespace stack_trace;
        // Copy the records first: allocating may not disturb them, but it keeps the walk simple.
        std::vector<FrameRecord> records;
        // Counts the records passed so far, starting at the innermost. With skipFrames 1 the first
        // record compares 0 >= 1 and is dropped, the second compares 1 >= 1 and is kept. Skipping
        // more records than exist yields an empty trace.
        int skipped = 0;
        for (FrameRecord* record = t_TopFrame; record; record = record->previous)
            if (skipped++ >= skipFrames)
                records.push_back(*record);
        StackTraceObject* trace = static_cast<StackTraceObject*>(ObjectNew(g_StackTraceClass));
        Array* frames = ArrayNew(g_StackFrameClass, records.size());
        trace->m_Frames = frames;
        // The order of the walk is kept, so element 0 is the innermost frame that was not skipped.
        for (size_t i = 0; i < records.size(); ++i)
            frames->Elements<Object*>()[i] = NewFrame(g_StackFrameClass, records[i]);
        return trace;
    }

    // A null trace is handled like a trace whose frames array is null.
    int StackTraceGetFrameCount(Object* stackTrace)
    {
        Array* frames = stackTrace ? static_cast<StackTraceObject*>(stackTrace)->m_Frames : nullptr;
        return int(ArrayGetLengthOrZero(frames));
    }

    Object* StackTraceGetFrame(Object* stackTrace, int index)
    {
        // The bounds test also covers a null trace: its count leaves no valid index, so the
        // dereference below is not reached.
        if (index < 0 || index >= StackTraceGetFrameCount(stackTrace))
            return nullptr;
        return static_cast<StackTraceObject*>(stackTrace)->m_Frames->Elements<Object*>()[index];
    }

    Method* StackFrameGetMethod(Object* stackFrame)
    {
        return stackFrame ? static_cast<Method*>(static_cast<StackFrameObject*>(stackFrame)->m_Method) : nullptr;
    }

    // Returns a malloc'ed, zero-terminated copy that the caller owns. The extra byte is the
    // terminator: text of 10 characters copies 11 bytes.
    char* StackTraceGetText(Object* stackTrace)
    {
        const std::string text = stack_trace::TraceText(stackTrace);
        char* copy = static_cast<char*>(std::malloc(text.size() + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }

    String* ExceptionGetStackTrace(Object* exception)
    {
        return exception ? static_cast<Exception*>(exception)->m_StackTraceText : nullptr;
    }

    // The exception must not be null, as it is dereferenced at once.
    void ExceptionCaptureStackTrace(Object* exception)
    {
        Exception* self = static_cast<Exception*>(exception);
        if (self->m_StackTrace)
            return;  // raised again: it keeps the trace of where it was first raised
        // Skips nothing, so the trace starts at the frame record on top when the exception is
        // raised.
        Object* trace = StackTraceCapture(0);
        self->m_StackTrace = trace;
        // The text is rendered now and kept beside the trace, so both describe the same moment and
        // reading it later costs no formatting.
        String* text = stack_trace::NewText(stack_trace::TraceText(trace));
        self->m_StackTraceText = text;
    }
}
