/*
 * Matches sprites to atlases by tag, whichever of the two comes first. A sprite that finds no
 * registered atlas is put on the waiting list of each of its tags, and tags new to those lists are
 * queued for managed code. Update, run as a player loop step, sends the queue through
 * RequestAtlas; Register later stores the atlas and rebinds the sprites waiting for its tag.
 * Atlases and sprites are held as instance ids and resolved at each use, so an object that has
 * gone away shows up as null.
 */
#include "Runtime/2D/SpriteAtlasManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteAtlas.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Scripting/ClassTables/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    SpriteAtlasManager* s_AtlasManager = nullptr;

    SpriteAtlas* LoadedAtlas(int32_t instanceID) { return instanceID != 0 ? dynamic_engine_cast<SpriteAtlas>(ResolveInstanceID(instanceID)) : nullptr; }
    Sprite* LoadedSprite(int32_t instanceID) { return instanceID != 0 ? dynamic_engine_cast<Sprite>(ResolveInstanceID(instanceID)) : nullptr; }

    // Both the step name and its phase must match. Returns -1 when no step does, and the
    // constructor and destructor then leave the callbacks alone.
    int FindSpriteAtlasManagerUpdateStep()
    {
        for (int step = 0; step < kPlayerLoopStepCount; ++step)
            if (std::strcmp(GetPlayerLoopStepName(step), "SpriteAtlasManagerUpdate") == 0 &&
                std::strcmp(GetPlayerLoopPhaseName(GetPlayerLoopStepPhase(step)), "EarlyUpdate") == 0)
                return step;
        return -1;
    }

    void SpriteAtlasManagerUpdateStep()
    {
        // The constructor installs this callback before s_AtlasManager is assigned, and
        // destruction clears the pointer first, so null is possible here.
        if (s_AtlasManager != nullptr)
            s_AtlasManager->Update();
    }

    enum class RequestResult
    {
        kListened,
        // Also the result when the scripting classes or the method are not there.
        kNotListened,
        kRaised,
    };

    // SpriteAtlasManager.RequestAtlas(tag) through the scripting bridge.
    RequestResult RequestAtlas(const core::string& tag, ScriptingObjectPtr& exception)
    {
        const CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ScriptingMethodPtr method = classes != nullptr ? classes->spriteAtlasManager_RequestAtlas : nullptr;
        if (method == nullptr)
            return RequestResult::kNotListened;
        ScriptingInvocation invocation(method);
        invocation.arguments.AddString(tag.c_str());
        exception = nullptr;
        const bool listened = invocation.InvokeBool(&exception);
        // Checked before the returned bool, which means nothing once the call has raised.
        if (exception != nullptr)
            return RequestResult::kRaised;
        return listened ? RequestResult::kListened : RequestResult::kNotListened;
    }

    void InitializeSpriteAtlasManager(void*)
    {
        ProvideSpriteAtlasClassImplementation();
        CreateSpriteAtlasManager();
    }
    void CleanupSpriteAtlasManager(void*) { DestroySpriteAtlasManager(); }
    RegisterRuntimeInitializeAndCleanup s_SpriteAtlasManagerRegistration(&InitializeSpriteAtlasManager, &CleanupSpriteAtlasManager);
}

SpriteAtlasManager::SpriteAtlasManager()
{
    const int step = FindSpriteAtlasManagerUpdateStep();
    if (step >= 0)
        GetPlayerLoopCallbacks().steps[step] = &SpriteAtlasManagerUpdateStep;
}

SpriteAtlasManager::~SpriteAtlasManager()
{
    // The step would reach a manager that is gone.
    const int step = FindSpriteAtlasManagerUpdateStep();
    // Clears the slot only while it still holds this callback, so one installed by other code
    // stays.
    if (step >= 0 && GetPlayerLoopCallbacks().steps[step] == &SpriteAtlasManagerUpdateStep)
        GetPlayerLoopCallbacks().steps[step] = nullptr;
}

void SpriteAtlasManager::Register(int32_t atlasInstanceID)
{
    SpriteAtlas* atlas = LoadedAtlas(atlasInstanceID);
    if (atlas == nullptr)
        return;
    // The tag is read at this moment: a later SetTag on the atlas does not move its id to another
    // list.
    std::vector<int32_t>& atlases = m_AtlasesByTag[atlas->GetTag()];
    atlases.push_back(atlasInstanceID);
    // Keeps the list ascending and free of duplicates: registering 12 again in {12, 40} gives {12,
    // 12, 40}, then {12, 40}.
    std::sort(atlases.begin(), atlases.end());
    atlases.erase(std::unique(atlases.begin(), atlases.end()), atlases.end());

    const auto waiting = m_WaitingSprites.find(atlas->GetTag());
    if (waiting == m_WaitingSprites.end())
        return;
    // The list leaves the map first: a bound sprite's users may ask the manager again.
    dynamic_array<int32_t> sprites(kMemSpriteAtlas);
    sprites.swap(waiting->second);
    m_WaitingSprites.erase(waiting);
    for (int32_t spriteID : sprites)
    {
        // Both ids are resolved again on every pass, because RebindAtlas calls the sprite's users,
        // and what they do may unload the atlas or a sprite still to come.
        Sprite* sprite = LoadedSprite(spriteID);
        SpriteAtlas* current = LoadedAtlas(atlasInstanceID);
        if (sprite != nullptr && current != nullptr)
            sprite->RebindAtlas(current);
    }
}

SpriteAtlas* SpriteAtlasManager::FindAtlasForSprite(int32_t spriteInstanceID)
{
    Sprite* sprite = LoadedSprite(spriteInstanceID);
    if (sprite == nullptr)
        return nullptr;
    const dynamic_array<core::string>& tags = sprite->GetAtlasTags();
    std::vector<int32_t> matches;
    for (const core::string& tag : tags)
    {
        const auto found = m_AtlasesByTag.find(tag);
        if (found == m_AtlasesByTag.end())
            continue;
        for (int32_t id : found->second)
        {
            // A dead id is only noted here; the next Update erases it, so the list does not change
            // while it is being walked.
            if (LoadedAtlas(id) != nullptr)
                matches.push_back(id);
            else
                m_PruneAtlases = true;
        }
    }
    // Several tags can add ids out of order, and a repeated tag adds the same ones twice. With
    // lists {12, 30} and {8}, matches becomes {8, 12, 30} and atlas 8 is returned.
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());

    if (matches.empty())
    {
        RecordRequest(spriteInstanceID, tags);
        return nullptr;
    }
    if (matches.size() > 1)
    {
        core::string names;
        for (int32_t id : matches)
        {
            names += LoadedAtlas(id)->GetTag();
            names += ",";
        }
        PostLogMessageFormat(__FILE__, __LINE__, kAssert, spriteInstanceID, "Sprite %s matches more than one atlases (%s). Default to first atlas.",
                             sprite->GetName(), names.c_str());
    }
    return LoadedAtlas(matches.front());
}

// A tag's entry in m_WaitingSprites also marks it as already requested: later sprites just join
// the list. Once Register has removed the entry, the next sprite left without an atlas queues the
// tag again.
void SpriteAtlasManager::RecordRequest(int32_t spriteInstanceID, const dynamic_array<core::string>& tags)
{
    if (!m_RequestsEnabled || tags.empty())
        return;
    for (const core::string& tag : tags)
    {
        const auto waiting = m_WaitingSprites.find(tag);
        if (waiting != m_WaitingSprites.end())
        {
            waiting->second.push_back(spriteInstanceID);
            continue;
        }
        dynamic_array<int32_t> sprites(kMemSpriteAtlas);
        sprites.push_back(spriteInstanceID);
        m_WaitingSprites.emplace(tag, std::move(sprites));
        // The tag may still be queued from an Update that returned early.
        if (std::find(m_PendingRequests.begin(), m_PendingRequests.end(), tag) == m_PendingRequests.end())
            m_PendingRequests.push_back(tag);
        m_RequestsPending = true;
    }
}

void SpriteAtlasManager::PruneAtlases()
{
    for (auto it = m_AtlasesByTag.begin(); it != m_AtlasesByTag.end();)
    {
        std::vector<int32_t>& ids = it->second;
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return LoadedAtlas(id) == nullptr; }), ids.end());
        // Moves on either through erase, which returns the following entry, or through next, so
        // the loop header has no increment.
        it = ids.empty() ? m_AtlasesByTag.erase(it) : std::next(it);
    }
    m_PruneAtlases = false;
}

void SpriteAtlasManager::Update()
{
    // Done before the early returns, so dead atlases are dropped even in frames without requests.
    if (m_PruneAtlases)
        PruneAtlases();
    if (!m_RequestsPending)
        return;
    m_RequestsPending = false;
    if (m_PendingRequests.empty())
        return;
    std::sort(m_PendingRequests.begin(), m_PendingRequests.end());
    m_PendingRequests.erase(std::unique(m_PendingRequests.begin(), m_PendingRequests.end()), m_PendingRequests.end());
    // A handler may register atlases (and so change the lists) while it runs: the tags are copied.
    const std::vector<core::string> tags = m_PendingRequests;
    for (const core::string& tag : tags)
    {
        ScriptingObjectPtr exception = nullptr;
        switch (RequestAtlas(tag, exception))
        {
            // Continues the loop over the tags, not just the switch.
            case RequestResult::kListened: continue;
            case RequestResult::kRaised:
                LogScriptingException(exception, 0, "Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback.", true);
                return;
            case RequestResult::kNotListened:
                PostLogMessageFormat(__FILE__, __LINE__, kAssert, 0, "SpriteAtlasManager.atlasRequested wasn't listened to while %s requested.",
                                     tag.c_str());
                return;
        }
    }
    // Reached only when every tag had a listener. After an early return the queue keeps its tags,
    // and they are asked for again in the first Update after RecordRequest sets the flag.
    m_PendingRequests.clear();
}

const std::vector<int32_t>* SpriteAtlasManager::GetAtlasesForTag(const core::string& tag) const
{
    // The result points into the map, so use it before the next Register or Update, which may
    // change or erase the list.
    const auto found = m_AtlasesByTag.find(tag);
    return found != m_AtlasesByTag.end() ? &found->second : nullptr;
}

const dynamic_array<int32_t>* SpriteAtlasManager::GetWaitingSprites(const core::string& tag) const
{
    const auto found = m_WaitingSprites.find(tag);
    return found != m_WaitingSprites.end() ? &found->second : nullptr;
}

SpriteAtlas* FindAtlasForSprite(int32_t spriteInstanceID)
{
    // Without a manager the sprite gets null and is not put on a waiting list.
    return s_AtlasManager != nullptr ? s_AtlasManager->FindAtlasForSprite(spriteInstanceID) : nullptr;
}

SpriteAtlasManager* GetSpriteAtlasManagerPtr() { return s_AtlasManager; }
// Only valid between creation and destruction, as the pointer is not checked.
SpriteAtlasManager& GetSpriteAtlasManager() { return *s_AtlasManager; }

void CreateSpriteAtlasManager()
{
    if (s_AtlasManager == nullptr)
        s_AtlasManager = VELTO_NEW(SpriteAtlasManager, kMemSpriteAtlas);
}

void DestroySpriteAtlasManager()
{
    SpriteAtlasManager* manager = s_AtlasManager;
    // Cleared before the delete, so the step and FindAtlasForSprite see no manager while the
    // destructor runs. A second call finds null and does nothing.
    s_AtlasManager = nullptr;
    if (manager != nullptr)
        VELTO_DELETE(manager, kMemSpriteAtlas);
}
