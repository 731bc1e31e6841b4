// The sprite atlas manager's requests through the real managed runtime: the frame step raises
// SpriteAtlasManager.atlasRequested once per new tag, in order, and a handler's answer comes back
// through the registration call and binds the waiting sprites; unanswered and failing requests are
// logged and kept.
#include <map>
#include <string>
#include <vector>

#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/MainThreadServices.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Export/Tests/ExportCallTest.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace U2D = VeltoEngine::U2D;

// Runs the atlas request loop from the native manager to a managed handler and back. Looking up a
// sprite without a bound atlas queues its tags, Update calls the subscribed handler with a tag and
// a registration delegate, and invoking that delegate registers the atlas and binds the sprites
// waiting for it. The handlers are static methods of a class declared at run time, so they share
// state with the tests through two globals. SetUp clears those globals and makes a new manager,
// and a test has to fill g_Answers before the Update that should find an answer.
class SpriteAtlasCallEnvironment : public ExportTestEnvironment
{
protected:
    void BeforeEngineClasses() override
    {
        ExportTestEnvironment::BeforeEngineClasses();
        ProvideTextureClassImplementations();
        ProvideSpriteClassImplementation();
        ProvideSpriteAtlasClassImplementation();
    }
};
VELTO_TEST_ENVIRONMENT(SpriteAtlasCallEnvironment);

namespace sprite_atlas_calls
{
    // Tags in the order the handlers received them, including the one on which Fail raises.
    std::vector<std::string> g_Requested;
    // Maps a tag to the atlas that Answer hands back. The atlases are owned by the fixture.
    std::map<std::string, SpriteAtlas*> g_Answers;

    // Records the tag and answers with the atlas made for it, through the registration callback.
    void Answer(managed::String* tag, managed::Delegate* registration)
    {
        const std::string text = NativeText(tag);
        g_Requested.push_back(text);
        const auto found = g_Answers.find(text);
        // A tag without an entry is recorded but gets no answer, which is how a test leaves a
        // request open while a listener is present.
        if (found == g_Answers.end())
            return;
        // The registration delegate takes one reference argument, so the array holds the atlas
        // wrapper itself.
        void* args[] = {GetOrCreateScriptingWrapper(found->second)};
        managed::Object* exception = nullptr;
        (void)managed::DelegateInvoke(registration, args, &exception);
        // An exception from the registration is caught in the out parameter and fails the test
        // here, instead of travelling up through the manager's own call.
        EXPECT_EQ(nullptr, exception);
    }
    // Records the tag before raising, so the test can see how far the frame got.
    void Fail(managed::String* tag, managed::Delegate*)
    {
        g_Requested.push_back(NativeText(tag));
        managed::RaiseByName("System", "InvalidOperationException", "no atlas here");
    }

    // Declares the handler class on the first call and returns the same one afterwards, since the
    // static is initialised once. The names given to the methods are the strings that Subscribe
    // looks up.
    managed::Class* Handlers()
    {
        static managed::Class* handlers = [] {
            auto builder = managed::DeclareDerivedClass(managed::ImageFromName("VeltoEngine.CoreModule.dll"), "Tests", "SpriteAtlasHandlers",
                                                        managed::GetCoreClass("System", "Object"));
            builder.Method<&Answer>("Answer");
            builder.Method<&Fail>("Fail");
            return builder.Get();
        }();
        return handlers;
    }
}

class SpriteAtlasCallTest : public ExportCallTest
{
protected:
    void SetUp() override
    {
        ExportCallTest::SetUp();
        sprite_atlas_calls::g_Requested.clear();
        sprite_atlas_calls::g_Answers.clear();
        // Replaces the manager so that pending tags, waiting sprites and registered atlases of an
        // earlier test cannot leak in. The pointer is fetched after the creation because the old
        // one is gone by then.
        DestroySpriteAtlasManager();
        CreateSpriteAtlasManager();
        manager = GetSpriteAtlasManagerPtr();
    }
    void TearDown() override
    {
        // The event outlives the test, so the handler has to be taken off or it would also answer
        // the requests of the next one.
        if (m_Handler != nullptr)
            U2D::SpriteAtlasManager_remove_atlasRequested(m_Handler);
        // Deletes in reverse order of creation, so atlases made after a sprite go before it. Each
        // id is looked up first, and an object that is already gone is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = FindRegisteredObject(*it))
                DeleteEngineObject(object);
        ExportCallTest::TearDown();
    }

    // Subscribes one of the handlers by name. Call it at most once per test, because m_Handler
    // remembers only the last delegate and TearDown removes just that one.
    void Subscribe(const char* method)
    {
        // The target is null because the handlers are static. The 2 is the parameter count used in
        // the lookup: the tag and the registration delegate.
        m_Handler = managed::DelegateNew(U2D::SpriteAtlasManager_AtlasRequestCallbackClass(), nullptr,
                                         managed::ClassGetMethodFromName(sprite_atlas_calls::Handlers(), method, 2));
        (void)managed::GCHandleNew(m_Handler, false);
        U2D::SpriteAtlasManager_add_atlasRequested(m_Handler);
    }
    // Creates a sprite with the given tags and makes it wait for an atlas.
    Sprite& NewWaitingSprite(std::initializer_list<const char*> tags)
    {
        Sprite* sprite = Sprite::Create(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
        m_Objects.push_back(sprite->GetInstanceID());
        for (const char* tag : tags)
            sprite->GetAtlasTags().push_back(core::string(tag));
        // This lookup does more than check for null: it puts the sprite on the waiting list of its
        // tags and queues those tags as requests. Without it Update would have nothing to ask.
        EXPECT_EQ(nullptr, manager->FindAtlasForSprite(sprite->GetInstanceID()));
        return *sprite;
    }
    SpriteAtlas& NewAtlas(const char* tag)
    {
        SpriteAtlas* atlas = SpriteAtlas::Create(core::string(tag));
        m_Objects.push_back(atlas->GetInstanceID());
        return *atlas;
    }
    // Copies the manager's queued tags into standard strings, in the manager's order, so they can
    // be compared with a plain list.
    std::vector<std::string> Pending() const
    {
        std::vector<std::string> tags;
        for (const core::string& tag : manager->GetPendingRequests())
            tags.emplace_back(tag.c_str());
        return tags;
    }

    SpriteAtlasManager* manager = nullptr;

private:
    managed::Delegate* m_Handler = nullptr;
    // Holds ids and not pointers, so an object that a test deletes itself does no harm in
    // TearDown.
    std::vector<int32_t> m_Objects;
};

TEST_F(SpriteAtlasCallTest, TheFrameStepAsksForEachTagInOrderAndTheAnswerBindsTheWaitingSprite)
{
    // The tags are given as b, a but are asked for as a, b, so the order comes from the manager's
    // sorting and not from the sprite.
    Sprite& sprite = NewWaitingSprite({"b", "a"});
    SpriteAtlas& atlas = NewAtlas("a");
    SpriteAtlasEntry entry;
    entry.textureRect = Rectf(4, 4, 16, 16);
    // The entry is filed under the sprite's render data key. Binding finds it by that key, and the
    // sprite then reports the atlas rectangle (4, 4, 16, 16).
    atlas.SetRenderData(sprite.GetRenderDataKey(), entry);
    sprite_atlas_calls::g_Answers["a"] = &atlas;
    Subscribe("Answer");

    ScriptLogCapture log;
    manager->Update();
    // b is asked for even though the answer to a has already bound the sprite in the same frame.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), sprite_atlas_calls::g_Requested);
    EXPECT_TRUE(log.messages.empty());
    // With a listener present a request counts as delivered once the handler returns, so b leaves
    // the queue although nobody answered it.
    EXPECT_TRUE(Pending().empty());
    EXPECT_FALSE(manager->AreRequestsPending());
    // The answer came back through SpriteAtlasManager.Register.
    EXPECT_EQ(atlas.GetInstanceID(), sprite.GetSpriteAtlas().GetInstanceID());
    EXPECT_EQ(Rectf(4, 4, 16, 16), sprite.GetRenderData().textureRect);
    EXPECT_EQ(nullptr, manager->GetWaitingSprites(core::string("a")));
    // b has no atlas yet, so its waiting list stays and a later registration could still use it.
    EXPECT_NE(nullptr, manager->GetWaitingSprites(core::string("b")));

    // Nothing new: the next frame asks nothing.
    manager->Update();
    EXPECT_EQ(2u, sprite_atlas_calls::g_Requested.size());
}

TEST_F(SpriteAtlasCallTest, UnansweredAndFailingRequestsAreLoggedAndKept)
{
    (void)NewWaitingSprite({"b", "a"});
    {
        ScriptLogCapture log;
        manager->Update();
        // Two tags are queued but one message is expected, and it names a: without a listener the
        // step ends at the first tag.
        EXPECT_EQ(1, log.Count("SpriteAtlasManager.atlasRequested wasn't listened to while a requested."));
        EXPECT_EQ(1u, log.messages.size());
    }
    // The flag is cleared while the queue still holds both tags, so it does not simply say whether
    // the queue is empty.
    EXPECT_FALSE(manager->AreRequestsPending());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Pending());

    // A failing handler stops the frame's requests at the first tag.
    Subscribe("Fail");
    (void)NewWaitingSprite({"c"});
    ScriptLogCapture log;
    manager->Update();
    // The list holds only a because the earlier Update had no handler to record anything, and this
    // one stopped when the handler raised on its first tag.
    EXPECT_EQ((std::vector<std::string>{"a"}), sprite_atlas_calls::g_Requested);
    EXPECT_TRUE(log.Contains("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.")) << log.messages.size();
    EXPECT_TRUE(log.Contains("no atlas here"));
    // The tag whose handler failed stays queued along with those not reached, so none of the three
    // requests is lost.
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Pending());
}

TEST_F(SpriteAtlasCallTest, RegisteringFromScriptsTakesLoadedAtlasesOnly)
{
    SpriteAtlas& atlas = NewAtlas("a");
    // Fetches the call by the name scripts bind to, which tests the registration of the call as
    // well as its body. The cast has to match the signature of the native function.
    auto registerCall = reinterpret_cast<void (*)(ScriptingObjectPtr)>(
        const_cast<void*>(managed::LookupInternalCall("VeltoEngine.U2D.SpriteAtlasManager::Register")));
    ASSERT_NE(nullptr, registerCall);
    registerCall(nullptr);
    // Creating the atlas does not register it, and a null argument is ignored without an entry
    // being made, so the tag is still unknown.
    EXPECT_EQ(nullptr, manager->GetAtlasesForTag(core::string("a")));
    registerCall(GetOrCreateScriptingWrapper(&atlas));
    ASSERT_NE(nullptr, manager->GetAtlasesForTag(core::string("a")));
    // The manager keeps atlases by instance id in a list for each tag, and one registration adds
    // exactly one id.
    EXPECT_EQ(std::vector<int32_t>{atlas.GetInstanceID()}, *manager->GetAtlasesForTag(core::string("a")));
    // The managed class of the atlas is the core module's.
    EXPECT_STREQ("SpriteAtlas", managed::ClassGetName(managed::ObjectGetClass(static_cast<managed::Object*>(GetOrCreateScriptingWrapper(&atlas)))));
}
