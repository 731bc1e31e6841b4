// System.IO.TextWriter and System.Console: a writer's other Write forms and WriteLine funnel into
// its three overridable forms (a character, a string, part of a character array); the console's
// output is a writer of the process's standard output until SetOut replaces it.
#include <cstdio>

#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/Library/ManagedLibraryDeclare.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"

namespace managed
{
    namespace
    {
        // The base class's own Write methods, kept as keys from which Dispatch finds the override
        // of a writer's class. They stay null until DeclareLibraryConsole fills them, so nothing
        // may be written before that.
        Method* g_WriteChar = nullptr;
        Method* g_WriteString = nullptr;
        Method* g_WriteBuffer = nullptr;
        // DeclareLibraryConsole hands out this variable's address as the storage of Console's
        // static field, so native and managed code share one reference.
        TextWriterObject* s_ConsoleOut = nullptr;

        // The method given is the base form; the one run is looked up from the writer's actual
        // class, which is how managed overrides get called. The args follow the invoke convention:
        // the address of a value, but the reference itself for an object.
        void Dispatch(TextWriterObject* writer, Method* method, void** args)
        {
            // Must come before the virtual lookup, which needs an object to look at.
            if (writer == nullptr)
                RaiseNullReference("The writer is null.");
            (void)RuntimeInvoke(ObjectGetVirtualMethod(writer, method), writer, args, nullptr);
        }

        // The base forms: a string goes character by character, a buffer's part likewise; a single
        // character goes nowhere.
        void BaseWriteChar(TextWriterObject*, char16_t) {}
        // Each character goes back through Dispatch, so a writer that overrides just the character
        // form still receives strings: "ab" arrives as two calls. Null writes nothing.
        void BaseWriteString(TextWriterObject* self, String* text)
        {
            if (text == nullptr)
                return;
            for (int32_t i = 0; i < text->Length(); ++i)
                TextWriterWriteChar(self, text->Chars()[i]);
        }
        void BaseWriteBuffer(TextWriterObject* self, Array* buffer, int32_t index, int32_t count)
        {
            if (buffer == nullptr)
                RaiseException(ExceptionNewArgumentNull("buffer"));
            // The signs are tested first because a negative number would turn huge as size_t; the
            // sum is taken in size_t because two large int32_t values would overflow. With 5
            // elements, index 3 and count 2 pass (5), count 3 raises (6), and index 5 with count 0
            // passes and writes nothing.
            if (index < 0 || count < 0 || size_t(index) + size_t(count) > buffer->Length())
                RaiseException(ExceptionNewArgument("The index and count do not lie within the buffer.", "count"));
            for (int32_t i = 0; i < count; ++i)
                TextWriterWriteChar(self, buffer->Elements<char16_t>()[index + i]);
        }
        void WriteObject(TextWriterObject* self, Object* value)
        {
            if (value != nullptr)
                TextWriterWriteString(self, ObjectToString(value));
        }
        void WriteLine(TextWriterObject* self) { TextWriterWriteString(self, StringNew("\n")); }
        void WriteLineString(TextWriterObject* self, String* text)
        {
            // Text and line end are two separate calls of the string form, so an override sees
            // both, and a null text still ends the line.
            TextWriterWriteString(self, text);
            WriteLine(self);
        }
        EncodingObject* WriterEncoding(TextWriterObject*) { return EncodingNew(TextEncodingKind::Utf8); }
        void Construct(TextWriterObject*) {}

        // The standard output's writer.
        class StandardOutputWriter : public TextWriterObject
        {
        };
        void StandardOutputWriteString(StandardOutputWriter*, String* text)
        {
            if (text == nullptr)
                return;
            // The converted copy belongs to this function and goes back through FreeText once
            // fputs has read it.
            char* utf8 = StringToUtf8(text);
            std::fputs(utf8, stdout);
            // Flushed on each write, so the text is out even if the process dies before stdio
            // would empty its buffer.
            std::fflush(stdout);
            FreeText(utf8);
        }

        void StandardOutputWriteChar(StandardOutputWriter* self, char16_t character)
        {
            String* text = StringNewUtf16(&character, 1);
            StandardOutputWriteString(self, text);
        }
        TextWriterObject* ConsoleGetOut() { return s_ConsoleOut; }
        void ConsoleSetOut(TextWriterObject* writer)
        {
            // Refusing null here keeps the Console functions from dispatching on a null writer
            // after a SetOut.
            if (writer == nullptr)
                RaiseException(ExceptionNewArgumentNull("newOut"));
            s_ConsoleOut = writer;
        }
        void ConsoleWrite(String* text) { TextWriterWriteString(s_ConsoleOut, text); }
        void ConsoleWriteObject(Object* value) { WriteObject(s_ConsoleOut, value); }
        void ConsoleWriteLine(String* text) { WriteLineString(s_ConsoleOut, text); }
        void ConsoleWriteLineEmpty() { WriteLine(s_ConsoleOut); }
    }

    void TextWriterWriteChar(TextWriterObject* writer, char16_t character)
    {
        void* args[] = {&character};
        Dispatch(writer, g_WriteChar, args);
    }
    void TextWriterWriteString(TextWriterObject* writer, String* text)
    {
        void* args[] = {text};
        Dispatch(writer, g_WriteString, args);
    }
    void TextWriterWriteBuffer(TextWriterObject* writer, Array* buffer, int32_t index, int32_t count)
    {
        // The array is passed as itself, the two numbers by address; those addresses hold just for
        // this call.
        void* args[] = {buffer, &index, &count};
        Dispatch(writer, g_WriteBuffer, args);
    }
    TextWriterObject* ConsoleOut() { return s_ConsoleOut; }

    void DeclareLibraryConsole(Image* image)
    {
        Class* object = GetCoreClass("System", "Object");
        // BaseWriteBuffer takes a plain Array, which doesn't tell the element type, so the
        // signature gets it from here.
        Class* charArray = ArrayClassOf(GetCoreClass("System", "Char"), 1);
        auto writer = DeclareClass<TextWriterObject>(image, "System.IO", "TextWriter", object, kClassPublic | kClassAbstract | kClassSerializable);
        writer.InstanceMethod<&Construct>(".ctor");
        // The methods are kept as they are declared: all the forms are called "Write", so a name
        // alone couldn't tell them apart later.
        g_WriteChar = writer.InstanceMethod<&BaseWriteChar>("Write", kMethodPublic | kMethodVirtual).Get();
        g_WriteString = writer.InstanceMethod<&BaseWriteString>("Write", kMethodPublic | kMethodVirtual).Get();
        g_WriteBuffer = writer.InstanceMethod<&BaseWriteBuffer>("Write", kMethodPublic | kMethodVirtual).Param(0, charArray).Get();
        writer.InstanceMethod<&WriteObject>("Write", kMethodPublic | kMethodVirtual);
        writer.InstanceMethod<&WriteLine>("WriteLine", kMethodPublic | kMethodVirtual);
        writer.InstanceMethod<&WriteLineString>("WriteLine", kMethodPublic | kMethodVirtual);
        writer.InstanceMethod<&WriterEncoding>("get_Encoding", kMethodPublic | kMethodVirtual).Returns(ClassFromName(image, "System.Text", "Encoding"));

        auto standard = DeclareClass<StandardOutputWriter>(image, "System.IO", "StandardOutputWriter", writer.Get(), kClassSealed);
        // The buffer form stays inherited, so a character array reaches StandardOutputWriteChar
        // one element at a time.
        standard.InstanceMethod<&StandardOutputWriteChar>("Write", kMethodPublic | kMethodVirtual);
        standard.InstanceMethod<&StandardOutputWriteString>("Write", kMethodPublic | kMethodVirtual);

        auto console = DeclareDerivedClass(image, "System", "Console", object, kClassPublic | kClassSealed | kClassAbstract);
        console.StaticFieldOf("stdout", &s_ConsoleOut, TypeRef{writer.Get()}, kFieldPrivate);
        console.Method<&ConsoleGetOut>("get_Out").Returns(writer.Get());
        console.Method<&ConsoleSetOut>("SetOut").Param(0, writer.Get());
        console.Method<&ConsoleWrite>("Write");
        console.Method<&ConsoleWriteObject>("Write");
        console.Method<&ConsoleWriteLine>("WriteLine");
        console.Method<&ConsoleWriteLineEmpty>("WriteLine");
        // Created last, once the class has its overrides.
        s_ConsoleOut = static_cast<TextWriterObject*>(ObjectNew(standard.Get()));
    }
}
