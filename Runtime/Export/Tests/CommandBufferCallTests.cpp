// The managed CommandBuffer and RenderTargetIdentifier over the engine's command-buffer calls: what
// each recording member puts in the native buffer, DrawMesh's argument checks, the colour-count
// refusal, disposal, and attaching buffers to a camera's events.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ManagedApi/CoreModule/CameraCommandBufferApi.h"
#include "ManagedApi/CoreModule/CommandBufferApi.h"
#include "ManagedApi/CoreModule/MeshApi.h"
#include "ManagedApi/CoreModule/TextureApi.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material/Material.h"

namespace ve = VeltoEngine;
namespace vr = VeltoEngine::Rendering;

// Records commands through the managed CommandBuffer functions, then decodes the native byte
// stream and compares each payload with what the call should have stored. The fixture holds
// managed buffers through GC handles and native objects in a list, and lets go of both after each
// test, buffers first. Commands splits a stream into entries that point into the buffer's own
// memory, and Payload copies one entry out as a typed struct, so decoding has to follow the
// recording and precede any change to the stream. Managed warnings collect in a global list, which
// has to be emptied before the call being watched.
void InstallCommandBufferLayer();

class CommandBufferCallEnvironment : public ExportTestEnvironment
{
protected:
    // The base step runs first, then the mesh, material and texture classes are supplied, because
    // the tests create native objects of these types. A test that creates another kind of object
    // may need its class supplied here too.
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideMeshClassImplementation();
        ProvideMaterialClassImplementation();
        ProvideTextureClassImplementations();
        ProvideRenderTextureClassImplementation();
    }
    void AfterEngineClasses() override
    {
        ExportTestEnvironment::AfterEngineClasses();
        InstallCommandBufferLayer();  // cameras keep references on the buffers they list, as in the player
    }
};
VELTO_TEST_ENVIRONMENT(CommandBufferCallEnvironment);

namespace command_buffer_calls
{
    // The managed warnings: their engine side lives in the system calls' library, which this
    // executable does not link.
    std::vector<std::string> g_Logged;
    // Stands in for the managed log call, so its parameter list has to match what managed code
    // passes. The text arrives as a pointer to the string reference, hence the dereference before
    // conversion. The number and the object are ignored, so tests can check a warning's text but
    // not its severity or context.
    void InternalLog(int32_t, managed::String* const* text, managed::Object*) { g_Logged.push_back(NativeText(*text)); }

    // One decoded entry of the stream. The payload pointer borrows the buffer's memory, so an
    // entry is usable only until the buffer records again, is cleared or is destroyed.
    struct Command
    {
        int kind;
        const uint8_t* payload;
    };
    // The recorded commands in order.
    std::vector<Command> Commands(const RenderingCommandBuffer& buffer)
    {
        // Walks the stream from offset 0 until the position reaches its size. There are no
        // separators or lengths in the stream, so one wrong alignment or size for a kind would
        // make each later entry decode as garbage.
        std::vector<Command> commands;
        const uint8_t* data = buffer.GetStream().GetData();
        size_t position = 0;
        while (position < buffer.GetStream().GetSize())
        {
            int32_t kind;
            // The kind is copied out with memcpy instead of being read through a cast pointer,
            // which avoids any alignment or aliasing assumption about the byte stream.
            std::memcpy(&kind, data + position, 4);
            const size_t alignment = GetRenderCommandPayloadAlignment(kind);
            // Rounds the offset after the four-byte kind up to the payload's alignment. For a kind
            // at offset 12 with alignment 8 this gives (12 + 4 + 7) / 8 * 8 = 16, and at offset 8
            // it gives (8 + 4 + 7) / 8 * 8 = 16 as well, with four bytes of padding.
            const size_t payload = (position + 4 + alignment - 1) / alignment * alignment;
            commands.push_back({kind, data + payload});
            // The next kind starts on a multiple of four. A payload of 6 bytes at offset 4 ends at
            // 10, and (4 + 6 + 3) / 4 * 4 = 12. The payload itself is passed to the size function,
            // so a command's size may depend on its contents.
            position = (payload + GetRenderCommandPayloadSize(kind, data + payload) + 3) / 4 * 4;
        }
        return commands;
    }
    template<class T>
    T Payload(const Command& command)
    {
        // The caller picks T and nothing here compares it with the command's kind, so check the
        // kind first where the order of commands is not certain. T has to be trivially copyable
        // for the memcpy to be valid.
        T value;
        std::memcpy(&value, command.payload, sizeof(T));
        return value;
    }

    class CommandBufferCallTest : public ExportCallTest
    {
    protected:
        void SetUp() override
        {
            ExportCallTest::SetUp();
            // Registered after the base SetUp and before the test body, so that a warning raised
            // by DrawMesh lands in g_Logged. The list is global and outlives a test, which is why
            // it is emptied here as well.
            managed::AddInternalCall("VeltoEngine.DebugLogHandler::Internal_Log", reinterpret_cast<const void*>(&InternalLog));
            g_Logged.clear();
        }
        void TearDown() override
        {
            for (managed::GCHandle handle : handles)
            {
                // Dispose needs the managed object, so it comes before the handle that keeps that
                // object reachable is freed. Buffers a test has disposed itself pass through here
                // again, which relies on a second Dispose doing nothing.
                vr::CommandBuffer_Dispose(static_cast<vr::CommandBuffer*>(managed::GCHandleGetTarget(handle)));
                managed::GCHandleFree(handle);
            }
            handles.clear();
            // Native objects go after the buffers. A camera still listing a buffer holds its own
            // reference to the native side, so disposing the managed buffer first does not leave
            // the camera with a dangling entry.
            for (::Object* object : objects)
                DeleteEngineObject(object);
            objects.clear();
            ExportCallTest::TearDown();
        }

        vr::CommandBuffer* NewBuffer()
        {
            auto* buffer = static_cast<vr::CommandBuffer*>(managed::ObjectNew(managed::ClassOf<vr::CommandBuffer>()));
            vr::CommandBuffer_ctor(buffer);
            // The handle keeps the managed object alive while only native test code points at it,
            // and it is also how TearDown finds the buffer again.
            handles.push_back(managed::GCHandleNew(buffer, false));
            return buffer;
        }
        // Valid only while the buffer is undisposed: Dispose sets m_Ptr to null, and this
        // dereferences it unchecked. A test that needs the native buffer after disposal has to
        // take its address beforehand.
        static RenderingCommandBuffer& Native(vr::CommandBuffer* buffer) { return *static_cast<RenderingCommandBuffer*>(buffer->m_Ptr); }

        template<class T>
        T* Keep(T* object)
        {
            // Hands the object to the fixture, which deletes it in TearDown. An object the test
            // destroys itself must not go through here, or it would be deleted twice; that is why
            // the doomed objects below are created without Keep.
            objects.push_back(object);
            return object;
        }
        Mesh* NewMesh(int subMeshCount)
        {
            // An object made from code has not gone through loading, so Reset and AwakeAfterLoad
            // are called by hand before the submesh count is set.
            Mesh* mesh = Keep(CreateObjectOfType<Mesh>());
            mesh->Reset();
            mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            mesh->SetSubMeshCount(subMeshCount, true);
            return mesh;
        }
        Material* NewMaterial() { return Keep(CreateObjectOfType<Material>()); }

        std::vector<managed::GCHandle> handles;
        std::vector<::Object*> objects;
        // The identity reads the same by rows and by columns, so these tests say nothing about the
        // matrix's storage order.
        const ve::Matrix4x4 identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    };
}
using namespace command_buffer_calls;

TEST_F(CommandBufferCallTest, IdentifiersNameTheirKindOfTarget)
{
    // Both factories get the number 5, so the identifiers can be told apart only by how they store
    // it: as a name id under type -4, or as the type itself with name id -1.
    const vr::RenderTargetIdentifier fromInt = vr::RenderTargetIdentifier_FromNameID(5);
    vr::RenderTargetIdentifier fromBuiltin = vr::RenderTargetIdentifier_FromBuiltin(ve::BuiltinRenderTextureType(5));
    vr::RenderTargetIdentifier fromIntAgain = vr::RenderTargetIdentifier_FromNameID(5);
    EXPECT_EQ(fromInt.m_Type, -4);
    EXPECT_EQ(fromInt.m_NameID, 5);
    EXPECT_EQ(fromBuiltin.m_Type, 5);
    EXPECT_EQ(fromBuiltin.m_NameID, -1);
    EXPECT_EQ(fromInt.m_CubeFace, -1);
    EXPECT_FALSE(vr::RenderTargetIdentifier_Equals(&fromBuiltin, fromInt));
    EXPECT_TRUE(vr::RenderTargetIdentifier_Equals(&fromIntAgain, fromInt));
    // The hash folds in type, name id and instance id, multiplying by 23 between them: (-4 * 23 +
    // 5) * 23 = -2001, plus an instance id of 0. Changing the order of the fields would change
    // this value.
    EXPECT_EQ(vr::RenderTargetIdentifier_GetHashCode(&fromIntAgain), (-4 * 23 + 5) * 23);
    // The member functions take a non-const pointer to the identifier, as managed instance methods
    // on a value type do, hence the const_cast.
    EXPECT_EQ(vr::RenderTargetIdentifier_GetHashCode(&fromIntAgain), vr::RenderTargetIdentifier_GetHashCode(const_cast<vr::RenderTargetIdentifier*>(&fromInt)));
    // Equals(object): only a boxed identifier can be equal.
    managed::Object* boxed = managed::ValueBox(managed::ClassOf<vr::RenderTargetIdentifier>(), &fromInt);
    EXPECT_TRUE(vr::RenderTargetIdentifier_EqualsObject(&fromIntAgain, boxed));
    const int32_t five = 5;
    // The boxed integer has the same value as the name id, so the comparison can fail only because
    // the box is of another type.
    EXPECT_FALSE(vr::RenderTargetIdentifier_EqualsObject(&fromIntAgain, managed::ValueBox(managed::GetCoreClass("System", "Int32"), &five)));
    EXPECT_EQ(NativeText(vr::RenderTargetIdentifier_ToString(&fromIntAgain)), "Type -4 NameID 5 InstanceID 0");

    Texture2D* plain = Keep(CreateObjectOfType<Texture2D>());
    RenderTexture* target = Keep(CreateObjectOfType<RenderTexture>());
    // Left out of Keep because DestroyImmediate deletes it. The managed wrapper outlives the
    // native texture, which gives the third case below a reference that is not null in C++ but
    // counts as null to scripts.
    Texture2D* doomed = CreateObjectOfType<Texture2D>();
    auto* doomedWrapper = Wrap<ve::Texture>(doomed);
    ve::Object_DestroyImmediate(doomedWrapper);
    // A render texture gives type -2 and another texture -1, each with the instance id of the
    // native object. A destroyed texture and a null one both give type 0 and instance id 0.
    const struct
    {
        ve::Texture* texture;
        int32_t type;
        int32_t instanceID;
    } cases[] = {
        {Wrap<ve::Texture>(target), -2, target->GetInstanceID()},
        {Wrap<ve::Texture>(plain), -1, plain->GetInstanceID()},
        {doomedWrapper, 0, 0},
        {nullptr, 0, 0},
    };
    for (const auto& c : cases)
    {
        const vr::RenderTargetIdentifier identifier = vr::RenderTargetIdentifier_FromTexture(c.texture);
        EXPECT_EQ(identifier.m_Type, c.type) << c.type;
        EXPECT_EQ(identifier.m_NameID, -1) << c.type;
        EXPECT_EQ(identifier.m_InstanceID, c.instanceID) << c.type;
    }
    vr::RenderTargetIdentifier sameTexture = vr::RenderTargetIdentifier_FromTexture(Wrap<ve::Texture>(plain));
    EXPECT_TRUE(vr::RenderTargetIdentifier_Equals(&sameTexture, vr::RenderTargetIdentifier_FromTexture(Wrap<ve::Texture>(plain))));
}

TEST_F(CommandBufferCallTest, DrawMeshClampsTheSubmeshAndChecksTheMeshFirst)
{
    ve::Mesh* mesh = Wrap<ve::Mesh>(NewMesh(2));
    ve::Material* material = Wrap<ve::Material>(NewMaterial());
    // The mesh has two submeshes, so 0 and 1 are in range. Asking for 5 records 1, asking for -3
    // records 0, and both warn; in-range requests are recorded unchanged and quietly.
    const struct
    {
        int32_t asked;
        int16_t recorded;
        bool warns;
    } cases[] = {{5, 1, true}, {-3, 0, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases)
    {
        // A new buffer for each case keeps the stream at exactly one command, and clearing the log
        // ties any warning to this call.
        vr::CommandBuffer* buffer = NewBuffer();
        g_Logged.clear();
        vr::CommandBuffer_DrawMesh(buffer, mesh, identity, material, c.asked, 3);
        const std::vector<Command> commands = Commands(Native(buffer));
        ASSERT_EQ(commands.size(), 1u) << c.asked;
        EXPECT_EQ(commands[0].kind, kRenderCommandDrawMesh);
        const CommandDrawMesh draw = Payload<CommandDrawMesh>(commands[0]);
        EXPECT_EQ(draw.subMeshIndex, c.recorded) << c.asked;
        EXPECT_EQ(draw.pass, 3);
        EXPECT_EQ(draw.propertySheetIndex, -1) << "no property block";
        // The command stores an index into the buffer's material table, and the table holds
        // instance ids, so it takes two steps to get back to the material.
        EXPECT_EQ(Native(buffer).GetMaterialIDs()[draw.materialIndex], static_cast<::Object*>(material->m_CachedPtr)->GetInstanceID());
        if (c.warns)
        {
            ASSERT_EQ(g_Logged.size(), 1u) << c.asked;
            // The warning ends with the index that was used, not the one asked for: asking for 5
            // gives a text ending in 1.
            EXPECT_EQ(g_Logged[0], std::string(vr::kDrawMeshSubmeshOutOfRange) + std::to_string(c.recorded));
        }
        else
            EXPECT_TRUE(g_Logged.empty()) << c.asked;
    }

    // A null mesh is reported even when the material is null too; a destroyed mesh is null.
    vr::CommandBuffer* buffer = NewBuffer();
    // With both arguments null the report names the mesh, which fixes the order of the two checks.
    EXPECT_EQ(MissingArgument([&] { vr::CommandBuffer_DrawMesh(buffer, nullptr, identity, nullptr, 0, 0); }), "mesh");
    EXPECT_EQ(MissingArgument([&] { vr::CommandBuffer_DrawMesh(buffer, mesh, identity, nullptr, 0, 0); }), "material");
    Mesh* doomed = CreateObjectOfType<Mesh>();
    ve::Mesh* doomedWrapper = Wrap<ve::Mesh>(doomed);
    ve::Object_DestroyImmediate(doomedWrapper);
    EXPECT_EQ(MissingArgument([&] { vr::CommandBuffer_DrawMesh(buffer, doomedWrapper, identity, material, 0, 0); }), "mesh");
    // The three refused calls shared this buffer, so an empty stream shows that the checks run
    // before anything is recorded.
    EXPECT_TRUE(Commands(Native(buffer)).empty());

    // The engine's own check, for callers that skip the managed one: the mesh before the buffer.
    auto drawMesh = reinterpret_cast<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, const void*, ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr)>(
        const_cast<void*>(managed::LookupInternalCall("VeltoEngine.Rendering.CommandBuffer::INTERNAL_CALL_Internal_DrawMesh")));
    ASSERT_NE(drawMesh, nullptr);
    // The buffer, the mesh and the material are all null here, and the message names the mesh. The
    // exception also differs from the managed check, which reports a missing argument.
    const RaisedException raised = CatchManaged([&] { drawMesh(nullptr, nullptr, &identity, nullptr, 0, 0, nullptr); });
    EXPECT_EQ(raised.className, "System.NullReferenceException");
    EXPECT_EQ(raised.message, "mesh is null");
}

TEST_F(CommandBufferCallTest, BlitsAndTemporaryTargetsRecordTheirDefaults)
{
    vr::CommandBuffer* buffer = NewBuffer();
    vr::CommandBuffer_Blit(buffer, vr::RenderTargetIdentifier_FromNameID(11), vr::RenderTargetIdentifier_FromBuiltin(ve::BuiltinRenderTextureType::CameraTarget));
    Texture2D* source = Keep(CreateObjectOfType<Texture2D>());
    Material* material = NewMaterial();
    vr::CommandBuffer_Blit(buffer, Wrap<ve::Texture>(source), vr::RenderTargetIdentifier_FromNameID(12), Wrap<ve::Material>(material), 2);
    vr::CommandBuffer_GetTemporaryRT(buffer, 40, 256, 256, 0, 0);
    vr::CommandBuffer_GetTemporaryRT(buffer, 41, 128, 64, 24, 1, 2, 1);
    vr::CommandBuffer_GetTemporaryRT(buffer, 42, 8, 8, 16, 2, 0, 0, 4, true, 2, false);
    vr::CommandBuffer_GetTemporaryRT(buffer, 43, 8, 8, 0, 0, 0, 2, 1, false, 0, true);
    vr::CommandBuffer_ReleaseTemporaryRT(buffer, 40);
    vr::CommandBuffer_SetGlobalFloat(buffer, 7, 0.25f);
    vr::CommandBuffer_SetGlobalVector(buffer, 8, ve::Vector4{1, 2, 3, 4});
    vr::CommandBuffer_SetGlobalTexture(buffer, 9, vr::RenderTargetIdentifier_FromNameID(40));

    const RenderingCommandBuffer& native = Native(buffer);
    const std::vector<Command> commands = Commands(native);
    // Two blits, four temporary targets, one release and three global setters make ten. The
    // indices below depend on this order, so a call inserted above shifts them.
    ASSERT_EQ(commands.size(), 10u);
    const CommandBlit byIdentifier = Payload<CommandBlit>(commands[0]);
    EXPECT_EQ(commands[0].kind, kRenderCommandBlit);
    EXPECT_EQ(byIdentifier.sourceType, -4);
    EXPECT_EQ(byIdentifier.sourceNameID, 11);
    EXPECT_EQ(byIdentifier.destType, 2);
    // A blit without a material still gets an entry in the material table, with the value 0, so
    // materialIndex can be used as an index in both cases. The pass defaults to -1.
    EXPECT_EQ(native.GetMaterialIDs()[byIdentifier.materialIndex], 0) << "no material";
    EXPECT_EQ(byIdentifier.pass, -1);
    EXPECT_EQ(byIdentifier.scale[0], 1.0f);
    EXPECT_EQ(byIdentifier.scale[1], 1.0f);
    EXPECT_EQ(byIdentifier.offset[0], 0.0f);
    const CommandBlit byTexture = Payload<CommandBlit>(commands[1]);
    EXPECT_EQ(byTexture.sourceType, kRenderTargetTypeObject);
    EXPECT_EQ(byTexture.sourceNameID, -1);
    EXPECT_EQ(native.GetTextureIDs()[byTexture.sourceIndex], source->GetInstanceID());
    EXPECT_EQ(native.GetMaterialIDs()[byTexture.materialIndex], material->GetInstanceID());
    EXPECT_EQ(byTexture.pass, 2);

    // name id, format, samples, depth format, filter, flag word.
    const struct
    {
        // Depth bits 0, 16 and 24 are recorded as formats 0, 1 and 2. Leaving the colour format
        // out gives 7, and leaving the sample count out gives 1. The flag word starts from 130 in
        // each row: the true after the sample count adds 16, the final true adds 1024, and 4 is
        // missing only where the argument after the colour format is 1.
        int32_t nameID, format, samples, depthFormat, filter;
        uint32_t flags;
    } temporaries[] = {
        {40, 7, 1, 0, 0, 130 + 4},
        {41, 2, 1, 2, 1, 130},
        {42, 0, 4, 1, 2, 130 + 4 + 16},
        {43, 0, 1, 0, 0, 130 + 4 + 1024},
    };
    for (size_t i = 0; i < 4; ++i)
    {
        // The kind is asserted before the payload is decoded, since Payload would reinterpret any
        // bytes it is given.
        ASSERT_EQ(commands[2 + i].kind, kRenderCommandGetTemporaryRT);
        const CommandGetTemporaryRT temporary = Payload<CommandGetTemporaryRT>(commands[2 + i]);
        EXPECT_EQ(temporary.nameID, temporaries[i].nameID);
        EXPECT_EQ(temporary.colorFormat, temporaries[i].format) << i;
        EXPECT_EQ(temporary.samples, temporaries[i].samples) << i;
        EXPECT_EQ(temporary.depthFormat, temporaries[i].depthFormat) << i;
        EXPECT_EQ(temporary.filterMode, temporaries[i].filter) << i;
        EXPECT_EQ(temporary.flags, temporaries[i].flags) << i;
    }
    EXPECT_EQ(Payload<CommandGetTemporaryRT>(commands[2]).width, 256);
    EXPECT_EQ(Payload<CommandGetTemporaryRT>(commands[4]).memorylessMode, 2);

    EXPECT_EQ(commands[6].kind, kRenderCommandReleaseTemporaryRT);
    EXPECT_EQ(Payload<int32_t>(commands[6]), 40);
    EXPECT_EQ(commands[7].kind, kRenderCommandSetGlobalFloat);
    // 0.25 and the small whole numbers used here are exact in binary floating point, so plain
    // equality is enough.
    EXPECT_EQ(Payload<CommandSetGlobalFloat>(commands[7]).value, 0.25f);
    EXPECT_EQ(commands[8].kind, kRenderCommandSetGlobalVector);
    EXPECT_EQ(Payload<CommandSetGlobalVector>(commands[8]).value[3], 4.0f);
    EXPECT_EQ(commands[9].kind, kRenderCommandSetGlobalTexture);
    EXPECT_EQ(Payload<CommandSetGlobalTexture>(commands[9]).type, -4);
    EXPECT_EQ(Payload<CommandSetGlobalTexture>(commands[9]).identifierNameID, 40);

    vr::CommandBuffer_set_name(buffer, ManagedText("Bloom"));
    EXPECT_EQ(native.GetName(), "Bloom");
    // The payload checks are finished by this point, because the entries in commands point into
    // the stream that Clear empties.
    vr::CommandBuffer_Clear(buffer);
    EXPECT_TRUE(Commands(native).empty());
}

TEST_F(CommandBufferCallTest, SetRenderTargetTakesOneToEightColours)
{
    managed::Class* identifierClass = managed::ClassOf<vr::RenderTargetIdentifier>();
    // Builds a managed array whose element i has name id 100 + i, so a recorded id shows which
    // slot it came from: 101 can only be the second colour.
    auto colours = [&](size_t count) {
        managed::Array* array = managed::ArrayNew(identifierClass, count);
        for (size_t i = 0; i < count; ++i)
            array->Elements<vr::RenderTargetIdentifier>()[i] = vr::RenderTargetIdentifier_FromNameID(int32_t(100 + i));
        return array;
    };
    const vr::RenderTargetIdentifier depth = vr::RenderTargetIdentifier_FromNameID(99);

    vr::CommandBuffer* buffer = NewBuffer();
    vr::CommandBuffer_SetRenderTarget(buffer, colours(2), depth);
    const std::vector<Command> commands = Commands(Native(buffer));
    ASSERT_EQ(commands.size(), 1u);
    const CommandSetRenderTargetMultiple setup = Payload<CommandSetRenderTargetMultiple>(commands[0]);
    EXPECT_EQ(setup.colorCount, 2);
    EXPECT_EQ(setup.colorNameIDs[1], 101);
    EXPECT_EQ(setup.colorTypes[1], -4);
    // The command has a fixed number of colour slots. Those past colorCount are filled with -1, so
    // a stale or zero id is not mistaken for a target.
    EXPECT_EQ(setup.colorNameIDs[2], -1) << "an empty slot";
    EXPECT_EQ(setup.depthNameID, 99);
    EXPECT_EQ(setup.cubeFace, -1);

    // Refused counts are logged and record nothing, even on a released buffer.
    vr::CommandBuffer* released = NewBuffer();
    vr::CommandBuffer_Dispose(released);
    // 0 and 9 lie just outside the accepted range on either side. Trying them on the released
    // buffer shows that the count is checked before the native pointer: otherwise the call would
    // raise GetRef as the other members do.
    for (size_t count : {size_t(0), size_t(9)})
        for (vr::CommandBuffer* target : {buffer, released})
        {
            // Each pass makes its own capture, so the expected count of 1 belongs to a single
            // call.
            ScriptLogCapture log;
            vr::CommandBuffer_SetRenderTarget(target, colours(count), depth);
            EXPECT_EQ(log.Count("Invalid color buffer count for SetRenderTarget"), 1) << count;
        }
    ScriptLogCapture log;
    vr::CommandBuffer_SetRenderTarget(buffer, nullptr, depth);
    EXPECT_EQ(log.Count("Invalid color buffer count for SetRenderTarget"), 1) << "a null array";
    // The one command left is the valid two-colour call from the start of the test.
    EXPECT_EQ(Commands(Native(buffer)).size(), 1u);
}

TEST_F(CommandBufferCallTest, DisposingTwiceIsHarmlessAndRecordingAfterwardsRaises)
{
    vr::CommandBuffer* buffer = NewBuffer();
    ASSERT_NE(buffer->m_Ptr, nullptr);
    EXPECT_EQ(Native(buffer).GetName(), "Unnamed command buffer");
    vr::CommandBuffer_Dispose(buffer);
    EXPECT_EQ(buffer->m_Ptr, nullptr);
    vr::CommandBuffer_Dispose(buffer);
    // The finalizer can run after an explicit Dispose, so it too has to accept a null m_Ptr.
    vr::CommandBuffer_Finalize(buffer);
    EXPECT_EQ(buffer->m_Ptr, nullptr);

    // DrawMesh checks its arguments first, so it needs a live mesh and material here; with null
    // ones it would report those and not reach the released buffer.
    ve::Mesh* mesh = Wrap<ve::Mesh>(NewMesh(1));
    ve::Material* material = Wrap<ve::Material>(NewMaterial());
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"DrawMesh", [&] { vr::CommandBuffer_DrawMesh(buffer, mesh, identity, material, 0, 0); }},
        {"Blit", [&] { vr::CommandBuffer_Blit(buffer, vr::RenderTargetIdentifier_FromNameID(1), vr::RenderTargetIdentifier_FromNameID(2)); }},
        {"GetTemporaryRT", [&] { vr::CommandBuffer_GetTemporaryRT(buffer, 1, 4, 4, 0, 0); }},
        {"SetGlobalFloat", [&] { vr::CommandBuffer_SetGlobalFloat(buffer, 1, 1.0f); }},
        {"set_name", [&] { vr::CommandBuffer_set_name(buffer, ManagedText("Gone")); }},
        {"Clear", [&] { vr::CommandBuffer_Clear(buffer); }},
    };
    for (const auto& [name, call] : calls)
    {
        const RaisedException raised = CatchManaged(call);
        EXPECT_EQ(raised.className, "System.NullReferenceException") << name;
        EXPECT_EQ(raised.message, "GetRef") << name;
    }
}

TEST_F(CommandBufferCallTest, CamerasListABufferOncePerAddAndRemoveEveryEntry)
{
    Camera* camera = Keep(CreateObjectOfType<Camera>());
    camera->Reset();
    auto* script = Wrap<ve::Camera>(camera);
    vr::CommandBuffer* buffer = NewBuffer();
    vr::CommandBuffer* other = NewBuffer();
    // Taken now because m_Ptr becomes null on Dispose, while the native object is examined
    // afterwards.
    RenderingCommandBuffer* native = &Native(buffer);

    ve::Camera_AddCommandBuffer(script, 20, buffer);
    ve::Camera_AddCommandBuffer(script, 20, other);
    ve::Camera_AddCommandBuffer(script, 20, buffer);
    ASSERT_EQ(camera->GetCommandBuffers(20).size(), 3u);
    EXPECT_EQ(camera->GetCommandBuffers(20)[0].buffer, native);
    EXPECT_EQ(camera->GetCommandBuffers(20)[2].buffer, native);
    EXPECT_EQ(camera->GetCommandBuffers(20)[2].mask, -1);
    // One reference belongs to the managed buffer and one to each of the two entries: 1 + 2 = 3.
    EXPECT_EQ(native->GetRefCount(), 3);

    // A single call drops both entries for this buffer, taking the count from 3 to 1, and leaves
    // the other buffer's entry in place.
    ve::Camera_RemoveCommandBuffer(script, 20, buffer);
    ASSERT_EQ(camera->GetCommandBuffers(20).size(), 1u);
    EXPECT_EQ(camera->GetCommandBuffers(20)[0].buffer, &Native(other));
    EXPECT_EQ(native->GetRefCount(), 1);
    ve::Camera_RemoveCommandBuffer(script, 3, buffer);  // absent: ignored
    EXPECT_EQ(native->GetRefCount(), 1);

    // A camera's reference keeps the native buffer after the managed one is disposed.
    ve::Camera_AddCommandBuffer(script, 4, buffer);
    // Adding it to event 4 raised the count to 2, and Dispose gives up the managed reference,
    // leaving the camera's alone. The native pointer stays valid only because of that entry.
    vr::CommandBuffer_Dispose(buffer);
    EXPECT_EQ(native->GetRefCount(), 1);
    EXPECT_EQ(camera->GetCommandBuffers(4)[0].buffer, native);

    // A null buffer is refused before the engine is reached; the engine refuses a released one
    // (after the camera) and a null camera first of all.
    const RaisedException nullBuffer = CatchManaged([&] { ve::Camera_AddCommandBuffer(nullptr, 20, nullptr); });
    EXPECT_EQ(nullBuffer.className, "System.NullReferenceException");
    EXPECT_EQ(nullBuffer.message, ve::kAddCommandBufferNullMessage);
    const RaisedException nullRemove = CatchManaged([&] { ve::Camera_RemoveCommandBuffer(script, 20, nullptr); });
    EXPECT_EQ(nullRemove.message, ve::kRemoveCommandBufferNullMessage);
    // The managed object exists but its m_Ptr is null since the Dispose above, so the refusal is
    // about the released native buffer and differs from the message for a null reference.
    EXPECT_EQ(MissingArgument([&] { ve::Camera_AddCommandBuffer(script, 20, buffer); }), "buffer");
    EXPECT_EQ(MissingArgument([&] { ve::Camera_RemoveCommandBuffer(script, 20, buffer); }), "buffer");
    const RaisedException nullCamera = CatchManaged([&] { ve::Camera_AddCommandBuffer(nullptr, 20, buffer); });
    EXPECT_EQ(nullCamera.className, "System.NullReferenceException");
    EXPECT_EQ(nullCamera.message, "");
    // The refused calls left event 20 as it was, with only the other buffer listed.
    EXPECT_EQ(camera->GetCommandBuffers(20).size(), 1u);
}
