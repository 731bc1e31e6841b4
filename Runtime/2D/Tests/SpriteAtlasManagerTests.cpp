// The sprite atlas manager without a scripting runtime (so no handler ever answers a request):
// waiting sprites and pending requests, registration and binding, several matching atlases,
// duplicates, atlases that went away, and the frame step's wiring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlasManager.h"
#include "Runtime/Graphics/Tests/GraphicsTestSupport.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Testing/Harness/Objects/ObjectModelTestEnvironment.h"

namespace
{
    // Checks how sprites and atlases find each other by tag. FindAtlasForSprite returns a
    // registered atlas or puts the sprite on the waiting list of its tags and queues requests for
    // new ones. Update sends the queued requests, and Register binds the sprites that wait for the
    // atlas's tag. Each test gets a new manager, and the objects it makes through the fixture's
    // helpers are remembered by instance ID and deleted afterwards.
    class SpriteAtlasTestEnvironment : public ObjectModelTestEnvironment
    {
    protected:
        void BeforeEngineClasses() override
        {
            ProvideTextureClassImplementations();
            ProvideSpriteClassImplementation();
            ProvideSpriteAtlasClassImplementation();
        }
    };

    // Counts how often a sprite reports a change. It must be removed from the sprite before it
    // goes out of scope.
    class AtlasCountingUser : public SpriteUser
    {
    public:
        void ForgetSprite() override {}
        void SpriteChanged() override { ++changes; }
        void ResolveSprite(bool) override {}
        int changes = 0;
    };

    // The message's fixed beginning; the tag named and " requested." follow it.
    const char kNotListened[] = "SpriteAtlasManager.atlasRequested wasn't listened to while ";

    class SpriteAtlasManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A fresh manager for each test (the runtime's start made the first).
            DestroySpriteAtlasManager();
            CreateSpriteAtlasManager();
            manager = GetSpriteAtlasManagerPtr();
            ASSERT_NE(nullptr, manager);
        }
        void TearDown() override
        {
            // Deletes the newest objects first. Looking each ID up again skips those that the test
            // has already deleted, for which a stored pointer would dangle.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* object = FindRegisteredObject(*it))
                    DeleteEngineObject(object);
        }

        // Keeps the tags in the order given, so a test can pass them unsorted. The sprite waits
        // for nothing until the test calls FindAtlasForSprite.
        Sprite& NewSprite(const char* name, std::initializer_list<const char*> tags)
        {
            Sprite* sprite = Sprite::Create(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
            sprite->SetName(name);
            for (const char* tag : tags)
                sprite->GetAtlasTags().push_back(core::string(tag));
            m_Objects.push_back(sprite->GetInstanceID());
            return *sprite;
        }
        SpriteAtlas& NewAtlas(const char* tag)
        {
            SpriteAtlas* atlas = SpriteAtlas::Create(core::string(tag));
            m_Objects.push_back(atlas->GetInstanceID());
            return *atlas;
        }
        // Turns the values into standard strings so that whole lists can be compared with
        // literals.
        static std::vector<std::string> Strings(const std::vector<core::string>& values)
        {
            std::vector<std::string> out;
            for (const core::string& value : values)
                out.emplace_back(value.c_str());
            return out;
        }
        // A tag without a list and a tag with an empty list both come back as an empty vector. A
        // test that has to tell them apart must ask the manager itself.
        std::vector<int32_t> Waiting(const char* tag) const
        {
            const dynamic_array<int32_t>* sprites = manager->GetWaitingSprites(core::string(tag));
            return sprites != nullptr ? std::vector<int32_t>(sprites->begin(), sprites->end()) : std::vector<int32_t>();
        }
        std::vector<int32_t> Atlases(const char* tag) const
        {
            const std::vector<int32_t>* atlases = manager->GetAtlasesForTag(core::string(tag));
            return atlases != nullptr ? *atlases : std::vector<int32_t>();
        }

        SpriteAtlasManager* manager = nullptr;
        std::vector<int32_t> m_Objects;
    };
}

VELTO_TEST_ENVIRONMENT(SpriteAtlasTestEnvironment);

TEST_F(SpriteAtlasManagerTest, ASpriteWithoutAnAtlasWaitsForEachTagAndUnansweredRequestsAreKept)
{
    Sprite& sprite = NewSprite("Hero", {"b", "a"});
    EXPECT_EQ(nullptr, manager->FindAtlasForSprite(sprite.GetInstanceID()));
    EXPECT_EQ(std::vector<int32_t>{sprite.GetInstanceID()}, Waiting("a"));
    EXPECT_EQ(std::vector<int32_t>{sprite.GetInstanceID()}, Waiting("b"));
    // Before the step the requests stand in the order of the sprite's tags, b before a; the step
    // sorts them.
    EXPECT_EQ((std::vector<std::string>{"b", "a"}), Strings(manager->GetPendingRequests()));
    EXPECT_TRUE(manager->AreRequestsPending());

    // Nobody answers: the first tag (sorted) is named, the requests stay for the next new tag.
    {
        GraphicsLogCapture log;
        manager->Update();
        EXPECT_EQ(1, log.Count(kNotListened));
        EXPECT_TRUE(log.Contains(std::string(kNotListened) + "a requested."));
    }
    // The flag only says whether a new tag came in since the last step, so it goes down although
    // both requests are still listed.
    EXPECT_FALSE(manager->AreRequestsPending());
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), Strings(manager->GetPendingRequests()));
    {
        GraphicsLogCapture log;
        manager->Update();
        EXPECT_EQ(0, log.Count(kNotListened));  // nothing new: no request
    }

    // Another sprite for a waited tag only joins the wait; a new tag asks again for all of them.
    Sprite& second = NewSprite("Second", {"a"});
    EXPECT_EQ(nullptr, manager->FindAtlasForSprite(second.GetInstanceID()));
    // Tag a already has a request, so the second sprite raises no new one.
    EXPECT_FALSE(manager->AreRequestsPending());
    EXPECT_EQ((std::vector<int32_t>{sprite.GetInstanceID(), second.GetInstanceID()}), Waiting("a"));
    Sprite& third = NewSprite("Third", {"c"});
    EXPECT_EQ(nullptr, manager->FindAtlasForSprite(third.GetInstanceID()));
    EXPECT_TRUE(manager->AreRequestsPending());
    GraphicsLogCapture log;
    manager->Update();
    // The new tag c caused this round, but the message names a because all kept requests go out
    // again and a sorts first.
    EXPECT_TRUE(log.Contains(std::string(kNotListened) + "a requested."));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Strings(manager->GetPendingRequests()));

    // A sprite without tags never waits.
    Sprite& untagged = NewSprite("Plain", {});
    EXPECT_EQ(nullptr, manager->FindAtlasForSprite(untagged.GetInstanceID()));
    // The step above lowered the flag, and a sprite without tags doesn't raise it again.
    EXPECT_FALSE(manager->AreRequestsPending());
}

TEST_F(SpriteAtlasManagerTest, RegisteringAnAtlasBindsTheSpritesWaitingForItsTag)
{
    Sprite& sprite = NewSprite("Hero", {"a", "b"});
    AtlasCountingUser user;
    sprite.AddUser(user);
    ASSERT_EQ(nullptr, manager->FindAtlasForSprite(sprite.GetInstanceID()));

    Texture2D* page = CreateObjectOfType<Texture2D>();
    page->Reset();
    // Put at the front because deletion runs from the back: the page then goes last, after the
    // sprite and the atlas that refer to it.
    m_Objects.insert(m_Objects.begin(), page->GetInstanceID());
    SpriteAtlas& atlas = NewAtlas("a");
    SpriteAtlasEntry entry;
    entry.texture = page;
    entry.textureRect = Rectf(8, 16, 32, 32);
    entry.settingsRaw = kSpritePackedBit | kSpritePackingRectangleBit;
    // The entry is stored under the sprite's own render data key, and before Register, because
    // binding takes the texture, rectangle and settings from it.
    atlas.SetRenderData(sprite.GetRenderDataKey(), entry);

    manager->Register(atlas.GetInstanceID());
    // Registering the same atlas again must neither list it twice nor bind the sprite again.
    manager->Register(atlas.GetInstanceID());
    EXPECT_EQ(std::vector<int32_t>{atlas.GetInstanceID()}, Atlases("a"));
    EXPECT_TRUE(Waiting("a").empty());
    // Being bound through tag a doesn't end the sprite's wait for tag b.
    EXPECT_EQ(std::vector<int32_t>{sprite.GetInstanceID()}, Waiting("b"));
    EXPECT_EQ(atlas.GetInstanceID(), sprite.GetSpriteAtlas().GetInstanceID());
    EXPECT_EQ(page->GetInstanceID(), sprite.GetRenderData().texture.GetInstanceID());
    EXPECT_EQ(Rectf(8, 16, 32, 32), sprite.GetRenderData().textureRect);
    EXPECT_EQ(kSpritePackedBit | kSpritePackingRectangleBit, sprite.GetRenderData().settingsRaw);
    // One change for the two Register calls.
    EXPECT_EQ(1, user.changes);
    // The user is a local of this test while the sprite lives until TearDown, so it has to be
    // taken off the sprite here.
    Sprite::RemoveUser(user);

    // Later sprites with the tag find the atlas at once; ids of other objects are not atlases.
    Sprite& later = NewSprite("Later", {"a"});
    EXPECT_EQ(&atlas, manager->FindAtlasForSprite(later.GetInstanceID()));
    // Neither a sprite's ID nor 0 names an atlas, so both calls leave the list as it was.
    manager->Register(later.GetInstanceID());
    manager->Register(0);
    EXPECT_EQ(std::vector<int32_t>{atlas.GetInstanceID()}, Atlases("a"));
}

TEST_F(SpriteAtlasManagerTest, SeveralMatchingAtlasesGiveTheSmallestIdWithAMessageNamingTheirTags)
{
    SpriteAtlas& first = NewAtlas("a");
    SpriteAtlas& second = NewAtlas("b");
    // Registered in the reverse of their creation order, so the choice can't simply follow the
    // order of registration.
    manager->Register(second.GetInstanceID());
    manager->Register(first.GetInstanceID());
    Sprite& sprite = NewSprite("Hero", {"b", "a"});

    GraphicsLogCapture log;
    SpriteAtlas* chosen = manager->FindAtlasForSprite(sprite.GetInstanceID());
    // Worked out from the IDs, since the test doesn't assume that a later object has the larger
    // one.
    SpriteAtlas* smaller = first.GetInstanceID() < second.GetInstanceID() ? &first : &second;
    EXPECT_EQ(smaller, chosen);
    // The message lists the atlases' tags by rising ID, each followed by a comma, with the chosen
    // atlas first. The sprite's own tag order, b then a, plays no part.
    const std::string tags = smaller == &first ? "a,b," : "b,a,";
    EXPECT_TRUE(log.Contains("Sprite Hero matches more than one atlases (" + tags + "). Default to first atlas.")) << log.Text();
    EXPECT_FALSE(manager->AreRequestsPending());
}

TEST_F(SpriteAtlasManagerTest, AnAtlasThatWentAwayIsSkippedAndPrunedByTheNextStep)
{
    SpriteAtlas& gone = NewAtlas("a");
    // Copied before the deletion, after which the reference can't be used.
    const int32_t goneID = gone.GetInstanceID();
    manager->Register(goneID);
    DeleteEngineObject(&gone);
    Sprite& sprite = NewSprite("Hero", {"a"});
    EXPECT_EQ(nullptr, manager->FindAtlasForSprite(sprite.GetInstanceID()));
    EXPECT_EQ(std::vector<int32_t>{sprite.GetInstanceID()}, Waiting("a"));
    // The lookup passes over the dead ID but leaves it in the list; removing it is the step's
    // work.
    EXPECT_EQ(std::vector<int32_t>{goneID}, Atlases("a"));

    // The frame step, reached through the player loop's slot.
    int step = -1;
    for (int i = 0; i < kPlayerLoopStepCount; ++i)
        if (std::strcmp(GetPlayerLoopStepName(i), "SpriteAtlasManagerUpdate") == 0)
            step = i;
    ASSERT_GE(step, 0);
    ASSERT_NE(nullptr, GetPlayerLoopCallbacks().steps[step]);
    GraphicsLogCapture log;
    GetPlayerLoopCallbacks().steps[step]();
    // Asked directly and not through Atlases, to show that the tag's entry itself is gone and not
    // just empty.
    EXPECT_EQ(nullptr, manager->GetAtlasesForTag(core::string("a")));
    // The same step also sends the request that the failed lookup queued.
    EXPECT_TRUE(log.Contains(std::string(kNotListened) + "a requested."));

    // A waiting sprite that went away is skipped when its atlas comes.
    DeleteEngineObject(&sprite);
    SpriteAtlas& atlas = NewAtlas("a");
    manager->Register(atlas.GetInstanceID());
    // The waiting list is cleared even though its only sprite no longer exists.
    EXPECT_TRUE(Waiting("a").empty());

    DestroySpriteAtlasManager();
    EXPECT_EQ(nullptr, GetPlayerLoopCallbacks().steps[step]);
    // Without a manager the free function gives null instead of failing.
    EXPECT_EQ(nullptr, FindAtlasForSprite(1));
    // Leaves the runtime with a manager again. The fixture's pointer still refers to the destroyed
    // one and must not be used after this.
    CreateSpriteAtlasManager();
}
