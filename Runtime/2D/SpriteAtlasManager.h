#pragma once
// The sprite atlas manager: sprites name the atlases they may live in by tags; atlases are not
// loaded with them. The manager keeps, per tag, the atlases registered so far and the sprites still
// waiting for one. A sprite with tags but no atlas asks it for a match when it wakes; without one
// the sprite waits and, once per frame ("EarlyUpdate/SpriteAtlasManagerUpdate"), managed code is
// asked for an atlas for every new tag (SpriteAtlasManager.atlasRequested). Its answer,
// SpriteAtlasManager.Register, binds every sprite waiting for the atlas's tag.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class SpriteAtlas;

class SpriteAtlasManager
{
public:
    SpriteAtlasManager();
    virtual ~SpriteAtlasManager();
    SpriteAtlasManager(const SpriteAtlasManager&) = delete;
    SpriteAtlasManager& operator=(const SpriteAtlasManager&) = delete;

    // Records a loaded atlas under its tag and binds the sprites waiting for that tag. Ids that do
    // not name a loaded atlas are ignored.
    void Register(int32_t atlasInstanceID);
    // The atlas for the sprite: the one registered atlas matching its tags (the smallest instance id
    // when several match, with a message), or null, in which case the sprite waits for its tags.
    SpriteAtlas* FindAtlasForSprite(int32_t spriteInstanceID);
    // The frame step: drops atlases that went away, then asks managed code for the new tags.
    void Update();

    // ---- State, as the frame step and registration see it ----
    // The registered atlases of a tag (ascending ids) and the sprites waiting for it; null when none.
    const std::vector<int32_t>* GetAtlasesForTag(const core::string& tag) const;
    const dynamic_array<int32_t>* GetWaitingSprites(const core::string& tag) const;
    const std::vector<core::string>& GetPendingRequests() const { return m_PendingRequests; }
    bool AreRequestsPending() const { return m_RequestsPending; }

private:
    void RecordRequest(int32_t spriteInstanceID, const dynamic_array<core::string>& tags);
    void PruneAtlases();

    std::map<core::string, std::vector<int32_t>> m_AtlasesByTag;
    std::map<core::string, dynamic_array<int32_t>> m_WaitingSprites;
    std::vector<core::string> m_PendingRequests;
    bool m_RequestsPending = false;
    bool m_PruneAtlases = false;
    bool m_RequestsEnabled = true;  // nothing in this build clears it
};

// The one manager, from the runtime's start to its clean-up (null outside); creating it serves the
// frame step "EarlyUpdate/SpriteAtlasManagerUpdate", destroying it clears the step.
SpriteAtlasManager* GetSpriteAtlasManagerPtr();
SpriteAtlasManager& GetSpriteAtlasManager();
void CreateSpriteAtlasManager();
void DestroySpriteAtlasManager();
