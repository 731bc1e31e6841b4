/*
 * Runs command buffers against a recording test device and checks what reaches the device, the
 * pass context, the temporary texture pool and the log. A typical test takes a buffer from the
 * fixture, fills it through the Add methods or by writing raw payloads under a command kind, and
 * then calls Execute. With true as its second argument, the state set by the commands stays for
 * inspection; without it, the earlier state is put back at the end of the run. Clean-up is a
 * separate later step that returns temporaries still held to the pool. Tests that need a current
 * camera use a derived fixture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Objects/Core/BaseObject.h"
#include "Runtime/Graphics/Texture/RenderBufferManager.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Utilities/Tests/LogMessageCapture.h"

namespace
{
    using CommandBufferExecution = CommandBufferFixture;

    // Records a command without going through an Add method: AppendCommand reserves the payload
    // and the bytes of T are copied into it. T must be trivially copyable and match, field for
    // field, the layout the executor reads for that kind, since nothing here checks it.
    template<class T> void Write(RenderingCommandBuffer& buffer, int kind, const T& payload)
    {
        std::memcpy(buffer.AppendCommand(kind, sizeof(T)), &payload, sizeof(T));
    }

    // Adds the result of an exact comparison, 0 or 1, for each captured message. A text that
    // differs in a single number is not counted, so warnings that vary only in the previous
    // command can be told apart.
    int CountMessages(const LogMessageCapture& log, const std::string& text)
    {
        int count = 0;
        for (const std::string& message : log.messages)
            count += message == text;
        return count;
    }

    Matrix4x4f Scaled(float factor)
    {
        float values[16] = {};
        // 5 * i gives 0, 5, 10 and 15, the diagonal of a 4 x 4 array in row or column order alike,
        // so the result does not depend on how the matrix is stored.
        for (int i = 0; i < 4; ++i)
            values[5 * i] = factor;
        return Matrix4x4f(values);
    }

    TEST_F(CommandBufferExecution, EmptyBufferTouchesNothing)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        Execute(*buffer);
        // A run over an empty stream leaves no queue marker, unlike the runs with commands further
        // down, which leave at least one.
        EXPECT_TRUE(device.markers.empty());
        EXPECT_EQ(device.projectionSets, 0);
        EXPECT_FALSE(buffer->IsSetUpForExecution());
        EXPECT_FALSE(passContext.insideCommandBuffer);
    }

    TEST_F(CommandBufferExecution, UnknownKindStopsTheLoopAndStateIsRestored)
    {
        // The bias before the run differs from the 4 and 8 recorded below, so the final check can
        // tell a restored value from one the command left behind.
        device.SetGlobalDepthBias(0.5f, 1.5f);
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->SetName("Broken");
        buffer->AddSetGlobalFloat(101, 1.0f);
        buffer->AddSetGlobalFloat(102, 2.0f);
        Write(*buffer, kRenderCommandSetGlobalDepthBias, CommandSetGlobalDepthBias{4.0f, 8.0f});
        // The loop ends at kind 50, so the floats 101 and 102 recorded ahead of it are applied and
        // 103 behind it is not reached. The message gives 35 as the previous command, which is the
        // depth bias written just above.
        Write(*buffer, 50, int32_t(0));
        buffer->AddSetGlobalFloat(103, 3.0f);

        LogMessageCapture log;
        Execute(*buffer);
        Execute(*buffer);
        EXPECT_GE(passContext.properties.FindFloatProperty(101), 0);
        EXPECT_GE(passContext.properties.FindFloatProperty(102), 0);
        EXPECT_LT(passContext.properties.FindFloatProperty(103), 0);
        // Posted once for both runs.
        EXPECT_EQ(CountMessages(log, "Unknown RenderingCommandBuffer command: 50 (previous command: 35) in Broken"), 1);
        float bias = 0, slope = 0;
        device.GetGlobalDepthBias(bias, slope);
        EXPECT_EQ(bias, 0.5f);
        EXPECT_EQ(slope, 1.5f);
        // One marker for each of the two runs. The value 3 equals the queue type a new buffer
        // starts with, and stopping early at the unknown kind does not lose it.
        EXPECT_EQ(device.markers, (std::vector<int>{3, 3}));
        EXPECT_FALSE(passContext.insideCommandBuffer);
    }

    TEST_F(CommandBufferExecution, BuiltinTargetsOfABackBufferCamera)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->SetName("Targets");
        // The payload starts with an index into the buffer's own render target list, followed by
        // type 2 and name -1. The index has meaning in that buffer alone, so AddRenderTargetID
        // must be called on the same buffer that receives the command.
        Write(*buffer, kRenderCommandSetRenderTarget, CommandSetRenderTarget{buffer->AddRenderTargetID(0), 2, -1, 0, -1, 0});
        LogMessageCapture log;
        Execute(*buffer, true);
        ASSERT_EQ(device.boundColors.size(), 1u);
        EXPECT_EQ(device.boundColors[0], backColor);
        // The capture spans both runs, so it has to be checked here, before the second buffer adds
        // its warning.
        EXPECT_TRUE(log.messages.empty());

        RenderingCommandBuffer* missing = NewBuffer();
        missing->SetName("Targets");
        Write(*missing, kRenderCommandSetRenderTarget, CommandSetRenderTarget{missing->AddRenderTargetID(0), 3, -1, 0, -1, 0});
        Execute(*missing, true);
        EXPECT_EQ(device.boundColors.size(), 1u);  // the target stays
        EXPECT_EQ(CountMessages(log, "CommandBuffer: built-in render texture type 3 not found while executing Targets (SetRenderTarget)"), 1);
    }

    TEST_F(CommandBufferExecution, TemporariesReturnToThePool)
    {
        RenderBufferManager& pool = *GetRenderBufferManager();
        RenderingCommandBuffer* buffer = NewBuffer();
        // The two requests differ in size, 64 and 32, so the texture released by 501 does not
        // serve 502. That is what makes the counts below one in use and one free.
        buffer->AddGetTempRT(501, 64, 64, 0, 0, 1, 1, 1, false, 0, false);
        buffer->AddReleaseTempRT(501);
        buffer->AddGetTempRT(502, 32, 32, 0, 0, 0, 1, 1, false, 0, false);
        Execute(*buffer);
        // The released one is back within the run; the other waits for the clean-up.
        EXPECT_EQ(pool.CountInUse(), 1u);
        EXPECT_EQ(pool.CountFree(), 1u);
        // The lookup still works after the run because the buffer stays set up until
        // CleanupAfterExecution, which then gives 502 back and ends that state.
        TempRTPair* kept = buffer->FindTempRTPair(502);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->texture->GetWidth(), 32);
        EXPECT_GE(passContext.properties.FindTextureProperty(502), 0);
        buffer->CleanupAfterExecution();
        EXPECT_EQ(pool.CountInUse(), 0u);
        EXPECT_FALSE(buffer->IsSetUpForExecution());
    }

    TEST_F(CommandBufferExecution, TwoTemporariesOfOneNameReleaseTheOlderFirst)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        // Both requests use the name 600, so the widths are what tells them apart. After one
        // release the lookup finds the 48 wide texture, which shows that the 16 wide one,
        // requested first, was given back.
        buffer->AddGetTempRT(600, 16, 16, 0, 0, 0, 1, 1, false, 0, false);
        buffer->AddGetTempRT(600, 48, 48, 0, 0, 0, 1, 1, false, 0, false);
        buffer->AddReleaseTempRT(600);
        Execute(*buffer);
        TempRTPair* left = buffer->FindTempRTPair(600);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->texture->GetWidth(), 48);
        EXPECT_EQ(GetRenderBufferManager()->CountInUse(), 1u);
    }

    TEST_F(CommandBufferExecution, ViewProjectionMatricesStayOnlyWithKeepState)
    {
        device.SetProjectionMatrix(Scaled(1.0f));
        CommandSetViewProjectionMatrices command = {};
        const Matrix4x4f projection = Scaled(3.0f);
        // The command stores its matrices as raw memory, so the copy is bounded by the size of the
        // destination field. View and projection get the same values here, as each is read back
        // separately.
        std::memcpy(command.projection, &projection, sizeof(command.projection));
        std::memcpy(command.view, &projection, sizeof(command.view));
        // Marks the matrix as present; the zero-initialised command starts with both of these
        // fields at 0.
        command.hasProjection = 1;
        command.hasView = 1;
        RenderingCommandBuffer* buffer = NewBuffer();
        Write(*buffer, kRenderCommandSetViewProjectionMatrices, command);

        Execute(*buffer, true);
        EXPECT_EQ(device.GetProjectionMatrix().Get(0, 0), 3.0f);
        EXPECT_EQ(device.GetViewMatrix().Get(1, 1), 3.0f);
        EXPECT_TRUE(passContext.insideCommandBuffer);  // nothing restored

        // The first run kept its state, which includes this flag, so it is cleared by hand before
        // the same buffer runs again.
        passContext.insideCommandBuffer = false;
        // The projection is still 3 from the kept run. Setting it to 1 gives the second run a
        // different value to put back; otherwise the final check could not tell restored from
        // changed.
        device.SetProjectionMatrix(Scaled(1.0f));
        Execute(*buffer);
        EXPECT_EQ(device.GetProjectionMatrix().Get(0, 0), 1.0f);
    }

    TEST_F(CommandBufferExecution, TemporaryLookupOutsideExecutionLogsEveryTime)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->SetName("Idle");
        LogMessageCapture log;
        // No Execute has come before this, so the buffer has no table of active temporaries. The
        // call returns null and logs, and the repeat logs again, unlike the unknown command
        // message, which is posted once.
        EXPECT_EQ(buffer->FindTempRTPair(-1), nullptr);
        EXPECT_EQ(buffer->FindTempRTPair(-1), nullptr);
        EXPECT_EQ(CountMessages(log, "CommandBuffer Idle FindTempRTPair <noninit> called while command buffer is not setup for execution (m_ActiveTempRTs is NULL)"), 2);
    }

    TEST_F(CommandBufferExecution, AsyncQueueWarnsOnceAboutGraphicsCommands)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->SetName("Compute");
        buffer->SetQueueType(1);
        // The same command is recorded twice on purpose. The warning text includes the previous
        // command, so the two produce different texts: 46 is reported ahead of the first command,
        // and 25 ahead of the second.
        buffer->AddSetGlobalFloat(7, 1.0f);
        buffer->AddSetGlobalFloat(7, 2.0f);
        LogMessageCapture log;
        Execute(*buffer);
        // The run begins with a marker for queue type 1, set above, and ends with one for 3.
        EXPECT_EQ(device.markers, (std::vector<int>{1, 3}));
        EXPECT_EQ(CountMessages(log, "Command buffer Compute contains at least one command (command type: 25) that is not suitable to be executed in async compute: (previous command: 46)"), 1);
        EXPECT_EQ(CountMessages(log, "Command buffer Compute contains at least one command (command type: 25) that is not suitable to be executed in async compute: (previous command: 25)"), 1);
    }
}

namespace
{
    TEST_F(CommandBufferExecution, GlobalTextureOfAMissingTemporaryIsSkippedWithAWarning)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->SetName("Globals");
        buffer->AddGetTempRT(801, 16, 16, 0, 0, 0, 1, 1, false, 0, false);
        // An identifier of type 20 with a name refers to a temporary by that name. 801 was
        // requested one command earlier, so 802 gets a texture.
        buffer->AddSetGlobalTexture(802, RenderTargetIdentifier{20, 801, 0});
        // No command requests 804, so the lookup fails at execution. Recording still succeeds, and
        // 803 is left unset instead of being given an empty texture.
        buffer->AddSetGlobalTexture(803, RenderTargetIdentifier{20, 804, 0});
        LogMessageCapture log;
        Execute(*buffer);
        EXPECT_GE(passContext.properties.FindTextureProperty(802), 0);
        EXPECT_LT(passContext.properties.FindTextureProperty(803), 0);
        // The messages are matched by their start and end because the text between them, which
        // describes the temporary, is not fixed here. Each message that has both parts adds one.
        int warnings = 0;
        for (const std::string& message : log.messages)
            warnings += message.find("CommandBuffer: temporary render texture ") == 0 && message.find(" not found while executing Globals (SetGlobalTexture)") != std::string::npos;
        EXPECT_EQ(warnings, 1);
    }
}

namespace
{
    // The plugin callback is a plain function pointer taking just the event ID, so the result has
    // to travel through a variable at namespace scope.
    int s_PluginEvent = 0;
    void RecordPluginEvent(int eventID) { s_PluginEvent = eventID; }

    TEST_F(CommandBufferExecution, PluginEventAfterARectangleIsIssuedWithItsEventID)
    {
        struct PluginPayload
        {
            GfxPluginRenderEvent* callback;
            int32_t eventID;
            // Fills the last 4 bytes next to the 8-byte pointer and the 4-byte ID, so all 16 bytes
            // of the payload are named and initialised.
            int32_t unused;
        };
        RenderingCommandBuffer* buffer = NewBuffer();
        // The rectangle takes 4 bytes of kind and 16 of payload, ending at 20. The plugin kind
        // then fills 20 to 24, its payload runs from 24 to 40, and the reader must arrive at the
        // same aligned position to find the pointer.
        Write(*buffer, kRenderCommandEnableScissorRect, CommandRect{1, 2, 3, 4});
        Write(*buffer, kRenderCommandIssuePluginEvent, PluginPayload{&RecordPluginEvent, 17, 0});
        // The variable outlives a test, so it is reset to make sure that 17 comes from this run.
        s_PluginEvent = 0;
        Execute(*buffer);
        EXPECT_EQ(s_PluginEvent, 17);
        // The pointer payload lands on the next multiple of 8 (24), no padding needed here.
        EXPECT_EQ(buffer->GetStream().GetSize(), 40u);
    }
}

namespace
{
    TEST_F(CommandBufferExecution, ArrayCommandsAreSteppedOverByTheirCount)
    {
        // Two header words followed by count floats, 8 + 3 * 4 = 20 bytes. The size of the array
        // in this struct must agree with the count written, because the executor uses the count to
        // find the next command.
        struct FloatArray
        {
            int32_t name, count;
            float values[3];
        };
        RenderingCommandBuffer* buffer = NewBuffer();
        Write(*buffer, kRenderCommandSetGlobalFloatArray, FloatArray{901, 3, {1, 2, 3}});
        // This command acts as a probe: if the array were stepped over by a wrong number of bytes,
        // the next kind would be read from the middle of the data and 902 would not be set.
        buffer->AddSetGlobalFloat(902, 5.0f);
        Execute(*buffer);
        const int array = passContext.properties.FindFloatProperty(901);
        ASSERT_GE(array, 0);
        // Index 2 is the last of the three floats, so the check covers the whole array and not
        // just its first value.
        EXPECT_EQ(passContext.properties.GetFloatValue(passContext.properties.FindPropertyIndex(901, kShaderPropertyFloat))[2], 3.0f);
        EXPECT_GE(passContext.properties.FindFloatProperty(902), 0);
    }
}

namespace
{
    TEST_F(CommandBufferExecution, ClearRenderTargetClearsThroughTheDevice)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        // The values of colour, flags, depth and stencil differ from one another, so a field read
        // from the wrong offset would show up in the recorded call.
        Write(*buffer, kRenderCommandClearRenderTarget, CommandClearRenderTarget{{0.25f, 0.5f, 0.75f, 1.0f}, 7u, 0.5f, 3u});
        Execute(*buffer);
        ASSERT_EQ(device.clearCalls.size(), 1u);
        EXPECT_EQ(device.clearCalls[0].flags, 7);
        EXPECT_EQ(device.clearCalls[0].color[2], 0.75f);
        EXPECT_EQ(device.clearCalls[0].depth, 0.5f);
        EXPECT_EQ(device.clearCalls[0].stencil, 3u);
    }
}

namespace
{
    // Adds a current camera to the basic fixture, along with textures borrowed from the pool. A
    // test that calls PooledTexture must call TearDownPooled before it ends, since TearDown does
    // not do it and the base fixture destroys the pool.
    class CommandBufferCameraExecution : public CommandBufferFixture
    {
    protected:
        void SetUp() override
        {
            // The base comes first, as it installs the device and creates the render buffer
            // manager that PooledTexture uses.
            CommandBufferFixture::SetUp();
            camera = CreateObjectOfType<Camera>();
            camera->Reset();
            // The camera being rendered, as the render manager answers it.
            CreateRenderManager();
            GetRenderManager()->SetCurrentCamera(camera, nullptr);
        }
        void TearDown() override
        {
            // The render manager was given a raw pointer to the camera, so it goes before the
            // camera is deleted. The base fixture, set up first, is torn down last.
            DestroyRenderManager();
            ResetCameraServices();
            DeleteEngineObject(camera);
            CommandBufferFixture::TearDown();
        }
        // A created 64 x 64 texture of the colour format from the pool.
        RenderTexture* PooledTexture(int colorFormat)
        {
            RenderTextureDescriptor desc;
            desc.width = desc.height = 64;
            desc.colorFormat = colorFormat;
            // EnsureCreated is applied because the tests bind and inspect the texture directly,
            // without a command that would create it first.
            RenderTexture* texture = RenderTexture::EnsureCreated(GetRenderBufferManager()->GetTempBufferWithDesc(desc));
            pooled.push_back(texture);
            return texture;
        }
        void TearDownPooled()
        {
            for (RenderTexture* texture : pooled)
                GetRenderBufferManager()->ReleaseTempBuffer(texture);
            pooled.clear();
        }

        Camera* camera = nullptr;
        std::vector<RenderTexture*> pooled;
    };

    TEST_F(CommandBufferCameraExecution, BuiltinTypesOfABackBufferCameraAndTheirFlags)
    {
        RenderingCommandBuffer* buffer = NewBuffer();
        buffer->SetName("Camera");
        Write(*buffer, kRenderCommandSetRenderTarget, CommandSetRenderTarget{buffer->AddRenderTargetID(0), 2, -1, 0, -1, 0});
        Write(*buffer, kRenderCommandSetRenderTarget, CommandSetRenderTarget{buffer->AddRenderTargetID(0), 3, -1, 0, -1, 0});
        LogMessageCapture log;
        Execute(*buffer, true);
        // Type 2 of a camera drawing to the screen is the back buffer; type 3 without a depth texture
        // warns and leaves the target bound.
        ASSERT_EQ(device.boundColors.size(), 1u);
        EXPECT_EQ(device.boundColors[0], backColor);
        EXPECT_EQ(CountMessages(log, "CommandBuffer: built-in render texture type 3 not found while executing Camera (SetRenderTarget)"), 1);
        EXPECT_TRUE(camera->GetBuiltinMSAAAllowedFlags()[3]);

        // Once the camera has a created depth texture, binding it clears that type's flag only.
        RenderTexture* depth = PooledTexture(0);
        camera->SetDepthTexture(depth->GetInstanceID());
        Execute(*buffer, true);
        // The first run bound one target, as type 3 was not found. The second binds both, the back
        // buffer at index 1 and the depth texture at index 2.
        ASSERT_EQ(device.boundColors.size(), 3u);
        EXPECT_EQ(device.boundColors[2], depth->GetColorSurface());
        EXPECT_FALSE(camera->GetBuiltinMSAAAllowedFlags()[3]);
        EXPECT_TRUE(camera->GetBuiltinMSAAAllowedFlags()[2]);
        buffer->CleanupAfterExecution();
        TearDownPooled();
    }

    TEST_F(CommandBufferCameraExecution, ShadowSamplingModeHoldsForTheRunOnly)
    {
        // Mirrors the payload: a place in the buffer's render target list, then type, name and
        // mode. With name -1 the texture is identified by the instance id stored in that list.
        struct ShadowSampling
        {
            uint32_t index;
            int32_t type, nameID, mode;
        };
        RenderTexture* shadowMap = PooledTexture(3);
        RenderTexture* colour = PooledTexture(0);
        // Starts at 1 so that the change to 0 made by the command is visible.
        shadowMap->SetFilterMode(1);
        RenderingCommandBuffer* buffer = NewBuffer();
        Write(*buffer, kRenderCommandSetShadowSamplingMode, ShadowSampling{buffer->AddRenderTargetID(colour->GetInstanceID()), 20, -1, 1});
        Write(*buffer, kRenderCommandSetShadowSamplingMode, ShadowSampling{buffer->AddRenderTargetID(shadowMap->GetInstanceID()), 20, -1, 1});
        // State is kept, so the compare mode and filter can be read while the command's effect is
        // still in place.
        Execute(*buffer, true);
        EXPECT_EQ(shadowMap->GetRenderTextureDesc().depthCompareMode, 1);
        EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 0);
        EXPECT_EQ(colour->GetSettings().m_FilterMode, 1);  // not a shadow map: untouched

        // Puts the filter back to 1 by hand, because the kept run left it at 0. The compare mode
        // is still 1 at this point, so finding 0 after the next run shows that the end of the run
        // changed it back.
        shadowMap->SetFilterMode(1);
        Execute(*buffer);
        EXPECT_EQ(shadowMap->GetRenderTextureDesc().depthCompareMode, 0);
        EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 1);
        buffer->CleanupAfterExecution();
        TearDownPooled();
    }
}

namespace
{
    PluginCustomBlitParams s_Blit{};
    int s_BlitEvent = 0;
    // Copies the parameters by value, so the checks can read them after the callback has returned
    // without relying on how long the caller's block lives.
    void RecordBlit(int eventID, void* data)
    {
        s_BlitEvent = eventID;
        s_Blit = *static_cast<PluginCustomBlitParams*>(data);
    }

    TEST_F(CommandBufferExecution, PluginBlitsAndTextureUpdatesCarryTheirWords)
    {
        // The payload as the executor reads it: pointer, command word, two identifiers of three
        // words each and three trailing words, 8 + 4 + 12 + 12 + 12 = 48 bytes.
        struct CustomBlit
        {
            GfxPluginRenderEventAndData* callback;
            uint32_t command;
            int32_t source[3];
            int32_t dest[3];
            uint32_t first, second, unused;
        };
        // Guards against padding or a changed field, either of which would shift the words that
        // the executor reads by offset.
        static_assert(sizeof(CustomBlit) == 48);
        RenderTextureDescriptor desc;
        desc.width = desc.height = 8;
        RenderTexture* source = RenderTexture::EnsureCreated(GetRenderBufferManager()->GetTempBufferWithDesc(desc));
        RenderingCommandBuffer* buffer = NewBuffer();
        // The source named by instance id, the destination by a temporary that does not exist.
        Write(*buffer, kRenderCommandIssuePluginCustomBlit, CustomBlit{&RecordBlit, 5, {20, -1, source->GetInstanceID()}, {20, 1234, 0}, 7, 9, 0});
        s_BlitEvent = 0;
        Execute(*buffer);
        // The event number passed to the callback is 6, separate from the command word 5 in the
        // payload, which arrives inside the parameters.
        EXPECT_EQ(s_BlitEvent, 6);
        EXPECT_EQ(s_Blit.sourceTexture, source->GetTextureID().id);
        // The temporary 1234 was never requested, so the destination is null, yet the callback is
        // still invoked. A plugin callback has to expect that.
        EXPECT_EQ(s_Blit.destination, nullptr);
        EXPECT_EQ(s_Blit.command, 5u);
        EXPECT_EQ(s_Blit.argument0, 7u);
        EXPECT_EQ(s_Blit.argument1, 9u);
        GetRenderBufferManager()->ReleaseTempBuffer(source);

        struct TextureUpdate
        {
            GfxPluginTextureUpdateCallback* callback;
            uint32_t first, second;
        };
        RenderingCommandBuffer* update = NewBuffer();
        // The callback is null because the test is about the two words: 41 must reach the device
        // as the texture ID and 42 as the user data.
        Write(*update, kRenderCommandIssuePluginCustomTextureUpdate, TextureUpdate{nullptr, 41, 42});
        Execute(*update);
        EXPECT_EQ(device.textureUpdate.textureID, 41u);
        EXPECT_EQ(device.textureUpdate.userData, 42u);
        EXPECT_EQ(device.textureUpdate.data, nullptr);
    }
}
