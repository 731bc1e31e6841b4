/*
 * Keeps a moving row of pooled track segments in spawnedSegments, front first, and refills its far
 * end as the front leaves. Start defers SpawnInitial through a coroutine; from then on Update
 * moves the row and lets RecycleFront swap a segment. Both building paths ask NextPrefab, which
 * hands the last segment's key to PickForKey, and both add to totalLength, call PlaceBestMarker
 * and end in ShowChain. Clear resets that shared state before it builds again, so a new run counts
 * from zero.
 */
#include "GameScripts/Play/Track/SegmentChain.h"

#include <string>

#include "GameScripts/Game/Core/GameServices.h"
#include "GameScripts/Game/Core/LogTool.h"
#include "GameScripts/Game/Core/TimeScaler.h"
#include "GameScripts/Game/Data/DataStore.h"
#include "GameScripts/Game/Data/DataText.h"
#include "GameScripts/Game/Data/SaveData.h"
#include "GameScripts/Game/Flow/GameDirector.h"
#include "GameScripts/Play/Pool/PlayManaged.h"
#include "GameScripts/Play/Pool/PrefabPool.h"
#include "GameScripts/Play/Track/TrackText.h"
#include "GameScripts/Play/Track/TrackSegment.h"
#include "ManagedApi/CoreModule/CoreModule.h"
#include "ManagedApi/CoreModule/Mathf.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/PhysicsModule/PhysicsModule.h"
#include "ManagedApi/UI/Text.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedIterators.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
    namespace ve = VeltoEngine;
    namespace pm = playmanaged;
    namespace gt = GameTrack;
    using ve::Transform;
    using ve::Vector3;

    std::string ScUtf8(managed::String* text) { return GameData::TextOf(text); }
    // A missing or destroyed object gives an empty name, so the text and log builders can pass
    // list entries on without a check of their own.
    std::string ScName(ve::Object* object) { return pm::Exists(object) ? ScUtf8(ve::Object_get_name(object)) : std::string(); }
    float ScDifficulty()
    {
        // Without a director the difficulty reads 0, so options whose range starts above 0 drop
        // out of the draw.
        GameDirector* director = GameDirector_Find();
        return director != nullptr ? director->GetDifficulty() : 0.0f;
    }
    float ScDelta()
    {
        // A missing clock gives a time step of 0, which leaves the chain standing for that frame.
        TimeScaler* clock = TimeScaler::GetInstance();
        return pm::Exists(clock) ? TimeScaler_GetDeltaTime(clock) : 0.0f;
    }
    TrackSegment* ScSegmentOf(Transform* transform) { return pm::Exists(transform) ? ve::Component_GetComponent<TrackSegment>(transform) : nullptr; }
    Transform* ScLast(SegmentChain* self)
    {
        // The end of the list is the far end of the track. An empty list gives null: SpawnInitial
        // then uses the start point, and RecycleFront appends nothing.
        const int32_t count = pm::Count(self->spawnedSegments);
        return count > 0 ? pm::At<Transform*>(self->spawnedSegments, count - 1) : nullptr;
    }
    Transform* ScSpawn(Transform* prefab, Vector3 position)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool == nullptr)
            return nullptr;
        return PrefabPool_Spawn(pool, prefab, position, ve::Quaternion_get_identity());
    }
    void ScDespawn(Transform* instance)
    {
        PrefabPool* pool = PrefabPoolInstance();
        if (pool != nullptr && pm::Exists(instance))
            PrefabPool_DespawnAny(pool, instance, false);
    }

    managed::Iterator ScStartRoutine(SegmentChain* self)
    {
        // The build waits for the end of the frame instead of running inside Start; until then
        // Update finds an empty list and returns.
        co_yield ve::NewWaitForEndOfFrame();
        SegmentChain_SpawnInitial(self);
    }
}

SegmentOption* NewSegmentOption(TrackSegment* segment, int32_t weight)
{
    auto* option = static_cast<SegmentOption*>(managed::ObjectNew(managed::ClassOf<SegmentOption>()));
    option->segment = segment;
    option->weight = weight;
    return option;
}

SegmentChoice* NewSegmentChoice(managed::String* key, int32_t optionCount)
{
    auto* choice = static_cast<SegmentChoice*>(managed::ObjectNew(managed::ClassOf<SegmentChoice>()));
    choice->key = key;
    // The array comes with null elements for the caller to fill. The picking code skips null
    // options when it adds up weights.
    choice->options = managed::ArrayNew(managed::ClassOf<SegmentOption>(), size_t(optionCount));
    return choice;
}

void SegmentChain_ctor(SegmentChain* self)
{
    // A depth of -120 lets a segment's origin pass 120 units behind zero before it is taken away.
    // The gap of 5 is the value a timed spawn puts into timedSpawnCountdown.
    self->initialSegmentCount = 5;
    self->spawnedSegments = pm::NewList(managed::ClassOf<Transform>());
    self->recycleZ = -120.0f;
    self->unusedDepth = 167.3f;
    self->timedSpawnGap = 5;
}

void SegmentChain_Start(SegmentChain* self)
{
    LogTool_LogPlain(gt::kChainStartText);
    ve::MonoBehaviour_StartCoroutine(self, ScStartRoutine(self).Get());
}

void SegmentChain_Update(SegmentChain* self)
{
    if (pm::Count(self->spawnedSegments) == 0)
        return;
    // Moving comes first, so the recycle test and the join position of a new segment both use this
    // frame's positions.
    SegmentChain_MoveSegments(self);
    SegmentChain_RecycleFront(self);
}

void SegmentChain_Clear(SegmentChain* self)
{
    ve::RequireReceiver(self);
    LogTool_Log(gt::kChainClearText, 5, 12);
    const int32_t count = pm::Count(self->spawnedSegments);
    // The instances go back to the pool while the list still names them; with the list cleared
    // first, the chain could no longer reach them.
    for (int32_t i = 0; i < count; ++i)
        ScDespawn(pm::At<Transform*>(self->spawnedSegments, i));
    // The flag, the list and the total must be reset before the build below, which adds lengths
    // onto the total and may place the marker again.
    self->markerPlaced = false;
    pm::Clear(self->spawnedSegments);
    self->totalLength = 0.0f;
    SegmentChain_SpawnInitial(self);
    // The build lowers the countdown by one per attempt, so the zero has to come after it: five
    // attempts starting from 0 would otherwise leave -5.
    self->timedSpawnCountdown = 0;
}

void SegmentChain_Prepare(SegmentChain* self) { ve::RequireReceiver(self); }

void SegmentChain_SpawnInitial(SegmentChain* self)
{
    LogTool_LogPlain(gt::kChainBuildText + std::to_string(ScDifficulty()));
    if (self->spawnedSegments == nullptr)
        self->spawnedSegments = pm::NewList(managed::ClassOf<Transform>());
    // Expects an empty list, as the first turn is placed at the start point whatever the list
    // holds. Segments of length 600 from z = 0 land at 0, 600, 1200, 1800 and 2400, with a total
    // of 3000. A failed attempt is logged and not retried, so the chain can come out shorter.
    for (int32_t i = 0; i < self->initialSegmentCount; ++i)
    {
        Transform* prefab = SegmentChain_NextPrefab(self);
        if (prefab == nullptr)
            LogTool_Log(gt::kChainNoPrefabText, 5, 12);
        Transform* last = ScLast(self);
        Vector3 position{};
        // The second condition covers failed earlier attempts: the first segment that does spawn
        // still goes to the start point.
        if (i == 0 || last == nullptr)
            position = pm::Exists(self->startPoint) ? ve::Transform_get_position(self->startPoint) : Vector3{};
        else
            position = TrackSegment_EndPosition(ScSegmentOf(last));
        Transform* instance = pm::Exists(prefab) ? ScSpawn(prefab, position) : nullptr;
        if (instance != nullptr)
        {
            TrackSegment* segment = ScSegmentOf(instance);
            SegmentChain_PlaceBestMarker(self, instance, segment);
            ve::GameObject* object = ve::Component_get_gameObject(instance);
            // The number helps to tell clones of one prefab apart. The renaming comes before
            // ShowChain, which builds its text from these names.
            ve::Object_set_name(object, managed::StringNew((ScName(object) + std::to_string(ve::Random_Range(0, 999999))).c_str()));
            pm::Add(self->spawnedSegments, instance);
            if (segment != nullptr)
                self->totalLength += segment->length;
        }
        else
            LogTool_Log(gt::kChainSpawnFailedText, 5, 12);
        // Counted per attempt, so a failed spawn also brings the next timed spawn closer.
        self->timedSpawnCountdown -= 1;
    }
    SegmentChain_ShowChain(self);
}

Transform* SegmentChain_NextPrefab(SegmentChain* self)
{
    Transform* last = ScLast(self);
    // With nothing chained there is no key to follow, so the track opens with the fixed first
    // prefab and the choice table is not consulted.
    if (last == nullptr)
        return self->firstSegmentPrefab;
    TrackSegment* segment = ScSegmentOf(last);
    // A last segment without a TrackSegment passes a null key. PickForKey matches that to no entry
    // and returns null, which the callers log as a failed spawn.
    return SegmentChain_PickForKey(self, segment != nullptr ? segment->nextKey : nullptr);
}

int32_t SegmentChainPickOption(managed::Array* options, float difficulty, float r)
{
    const size_t count = managed::ArrayGetLengthOrZero(options);
    if (count == 0)
        return -1;
    float sum = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        SegmentOption* option = pm::RefAt<SegmentOption>(options, i);
        TrackSegment* segment = option != nullptr ? option->segment : nullptr;
        // Both ends of the range count as inside. A missing or out-of-range option adds no weight,
        // so it takes no share of the draw.
        if (!pm::Exists(segment) || !(segment->minDifficulty <= difficulty && difficulty <= segment->maxDifficulty))
            continue;
        sum += float(option->weight);
        // Weights 2, 0 and 3 give running sums 2, 2 and 5: r = 2 stops at index 0, while r = 2.01
        // passes the zero-weight option and stops at index 2. Because equality counts, r = 0 takes
        // the first eligible option even when its weight is 0.
        if (r <= sum)
            return int32_t(i);
    }
    // Reached when nothing was eligible or r lies above the sum. The option at this index may be
    // null or out of range, so the caller has to check it.
    return int32_t(count) - 1;
}

Transform* SegmentChain_PickForKey(SegmentChain* self, managed::String* key)
{
    SegmentChoice* choice = nullptr;
    const size_t choices = managed::ArrayGetLengthOrZero(self->segmentChoices);
    // The search ends at the first match, so a later entry with the same key is not reached. A
    // null key on either side matches nothing.
    for (size_t i = 0; i < choices && choice == nullptr; ++i)
    {
        SegmentChoice* candidate = pm::RefAt<SegmentChoice>(self->segmentChoices, i);
        if (candidate != nullptr && key != nullptr && candidate->key != nullptr && tracktext::Same(candidate->key, key))
            choice = candidate;
    }
    if (choice == nullptr)
        return nullptr;
    const float difficulty = ScDifficulty();
    float sum = 0.0f;
    bool anyEligible = false;
    const size_t count = managed::ArrayGetLengthOrZero(choice->options);
    for (size_t i = 0; i < count; ++i)
    {
        SegmentOption* option = pm::RefAt<SegmentOption>(choice->options, i);
        // This test has to agree with the one in SegmentChainPickOption, because r is drawn from
        // this sum and compared with the sums built there. If the two differed, some options would
        // become unreachable or r could overshoot.
        if (option != nullptr && pm::Exists(option->segment) && option->segment->minDifficulty <= difficulty && difficulty <= option->segment->maxDifficulty)
        {
            sum += float(option->weight);
            anyEligible = true;
        }
    }
    // A sum of 0 leaves r at 0. It can come from zero-weight options as well as from none at all,
    // which is why anyEligible is kept apart from the sum.
    const float r = ve::Random_Range(0.0f, sum);
    // The chain's notes are built only for an enabled log: a recycle happens every few frames.
    if (LogTool::enabled)
        LogTool_Log("SegmentChain: draw " + std::to_string(r) + " of " + std::to_string(sum), 3, 12);
    const int32_t index = SegmentChainPickOption(choice->options, difficulty, r);
    if (index < 0)
        return nullptr;
    SegmentOption* option = pm::RefAt<SegmentOption>(choice->options, size_t(index));
    if (!anyEligible)
        LogTool_Log(gt::kChainNoChoiceText, 1, 12);
    else if (LogTool::enabled && option != nullptr && pm::Exists(option->segment))
        LogTool_Log("SegmentChain: chose " + ScName(ve::Component_get_gameObject(option->segment)) + " " + std::to_string(option->segment->minDifficulty) +
                        " " + std::to_string(option->segment->maxDifficulty) + " " + std::to_string(difficulty),
                    3, 20);
    // The fallback index ignores eligibility, so its option can be empty or its segment destroyed.
    // Null then reaches the callers as "no prefab".
    if (option == nullptr || !pm::Exists(option->segment))
        return nullptr;
    return ve::Component_get_transform(option->segment);
}

void SegmentChain_MoveSegments(SegmentChain* self)
{
    GameDirector* director = GameDirector_Find();
    const float speed = director != nullptr ? director->worldSpeed : 0.0f;
    // A speed of 120 and a step of 1 give a move of -120 in z. The segments share one offset, so
    // their joints stay closed, and world space keeps a rotated segment on the same axis.
    const Vector3 motion{0.0f, 0.0f, -speed * ScDelta()};
    const int32_t count = pm::Count(self->spawnedSegments);
    for (int32_t i = 0; i < count; ++i)
        if (Transform* segment = pm::At<Transform*>(self->spawnedSegments, i); pm::Exists(segment))
            ve::Transform_Translate(segment, motion, int32_t(ve::Space::World));
}

void SegmentChain_RecycleFront(SegmentChain* self)
{
    if (pm::Count(self->spawnedSegments) == 0)
        return;
    Transform* front = pm::At<Transform*>(self->spawnedSegments, 0);
    // A front at exactly recycleZ stays: with -120 it goes at -120.01, not at -120. A destroyed
    // front fails the first test and falls through, so its dead entry is dropped and does not
    // block the chain.
    if (pm::Exists(front) && !(ve::Transform_get_position(front).z < self->recycleZ))
    {
        SegmentChain_ShowChain(self);
        return;
    }
    if (LogTool::enabled)
        LogTool_LogPlain(gt::kChainRecycledText + ScName(front));
    ScDespawn(front);
    // Removed before the last segment is read, so a chain of one finds no last segment, appends
    // nothing and ends up empty.
    pm::RemoveAt(self->spawnedSegments, 0);
    Transform* last = ScLast(self);
    TrackSegment* lastSegment = ScSegmentOf(last);
    if (last != nullptr)
    {
        Transform* prefab = SegmentChain_NextPrefab(self);
        // The end position is read after this frame's move, so the new segment meets the last one
        // where it stands now.
        Transform* instance = pm::Exists(prefab) ? ScSpawn(prefab, TrackSegment_EndPosition(lastSegment)) : nullptr;
        if (instance != nullptr)
        {
            if (lastSegment != nullptr)
                self->totalLength += lastSegment->length;
            // Null makes PlaceBestMarker look the segment up itself, which it does only once a
            // marker is due.
            SegmentChain_PlaceBestMarker(self, instance, nullptr);
            pm::Add(self->spawnedSegments, instance);
        }
        else
            LogTool_Log(gt::kChainSpawnFailedText, 5, 12);
    }
    else
        LogTool_Log(gt::kChainSpawnFailedText, 5, 12);
    self->timedSpawnCountdown -= 1;
    SegmentChain_ShowChain(self);
}

void SegmentChain_PlaceBestMarker(SegmentChain* self, Transform* instance, TrackSegment* segment)
{
    StatsRecord* record = DataStore_GetLevelStats(DataStore_IndexOfSelectedLevel());
    const int32_t best = record != nullptr ? record->bestMeters : 0;
    if (LogTool::enabled)
        LogTool_Log("SegmentChain: best " + std::to_string(best) + " total " + std::to_string(self->totalLength), 1, 12);
    // A best distance of 0 gives no marker. The total must be greater than the record, so a total
    // equal to it waits for a further segment.
    if (best == 0 || !(self->totalLength > float(best)) || self->markerPlaced)
        return;
    LogTool_Log(gt::kChainMarkerText, 3, 18);
    // Set before the spawn is tried, so a pool that gives no marker is not asked again until Clear
    // resets the flag.
    self->markerPlaced = true;
    if (segment == nullptr)
        segment = ScSegmentOf(instance);
    const Vector3 at = ve::Transform_get_position(instance);
    GameDirector* director = GameDirector_Find();
    const float y = director != nullptr && pm::Exists(director->player) ? ve::Transform_get_position(ve::Component_get_transform(director->player)).y : 0.0f;
    const float length = segment != nullptr ? segment->length : 0.0f;
    // In a recycle with length 600, total 3600 and best 3500, the offset is 600 - (3600 - 3500) =
    // 500 beyond the segment's position.
    Vector3 position{at.x, y, at.z + (length - (self->totalLength - float(best)))};
    PrefabPool* pool = PrefabPoolInstance();
    Transform* marker = pool != nullptr && pm::Exists(self->markerPrefab)
                            ? PrefabPool_SpawnAt(pool, ve::GameObject_get_transform(self->markerPrefab), position)
                            : nullptr;
    if (marker == nullptr)
    {
        LogTool_Log("SegmentChain: no marker spawned", 4, 12);
        return;
    }
    ve::RaycastHit hit{};
    // Starting 100 above lets the ray find ground that lies higher than the player. A miss leaves
    // the marker at the player's height.
    const Vector3 origin{position.x, position.y + 100.0f, position.z};
    if (ve::Physics_Raycast(origin, Vector3{0.0f, -1.0f, 0.0f}, &hit, ve::kPhysicsInfinity, self->groundMask))
    {
        const Vector3 point = ve::RaycastHit_get_point(&hit);
        LogTool_Log("SegmentChain: marker ground at " + std::to_string(point.x) + " " + std::to_string(point.y) + " " + std::to_string(point.z), 3, 18);
        if (pm::Exists(ve::RaycastHit_get_collider(&hit)))
            ve::Transform_set_position(marker, point);
    }
}

std::string SegmentChainText(SegmentChain* self)
{
    std::string text = gt::kChainTextPrefix;
    const int32_t count = pm::Count(self->spawnedSegments);
    for (int32_t i = 0; i < count; ++i)
    {
        // The separator follows the last name too: segments A and B give "Chain: A | B | ".
        text += ScName(pm::At<Transform*>(self->spawnedSegments, i));
        text += gt::kChainTextSeparator;
    }
    return text;
}

namespace
{
    // Whether the chain holds the segments it held when its text was last built, in that order,
    // every one of them still there (a destroyed one's name reads empty).
    bool ScChainAsShown(SegmentChain* self)
    {
        const int32_t count = pm::Count(self->spawnedSegments);
        // Equal counts are settled first, so the index below is valid in both lists.
        if (self->shownSegments == nullptr || pm::Count(self->shownSegments) != count)
            return false;
        for (int32_t i = 0; i < count; ++i)
        {
            Transform* segment = pm::At<Transform*>(self->spawnedSegments, i);
            if (segment != pm::At<Transform*>(self->shownSegments, i) || !pm::Exists(segment))
                return false;
        }
        return true;
    }

    void ScRememberShown(SegmentChain* self, ve::UI::Text* text)
    {
        if (self->shownSegments == nullptr)
            self->shownSegments = pm::NewList(managed::ClassOf<Transform>());
        // The entries are copied because spawnedSegments is changed in place; sharing one list
        // would make the comparison succeed after a recycle as well.
        pm::Clear(self->shownSegments);
        const int32_t count = pm::Count(self->spawnedSegments);
        for (int32_t i = 0; i < count; ++i)
            pm::Add(self->shownSegments, pm::At<Transform*>(self->spawnedSegments, i));
        // The element keeps its own string when handed an equal one.
        self->shownText = ve::UI::Text_get_text(text);
    }
}

void SegmentChain_ShowChain(SegmentChain* self)
{
    const GameServices& services = GetGameServices();
    // Without the HUD services, or before the HUD exists, the text is skipped and the chain runs
    // on without it.
    if (services.getGameHud == nullptr || !pm::Exists(services.getGameHud()) || services.getGameHudChainText == nullptr)
        return;
    auto* text = ve::CastAs<ve::UI::Text>(services.getGameHudChainText());
    if (!pm::Exists(text))
        return;
    // The segments keep the names they were given when chained: an unchanged chain on an element
    // still holding its text shows the same text, which is not built again.
    if (self->shownText != nullptr && ve::UI::Text_get_text(text) == self->shownText && ScChainAsShown(self))
        return;
    ve::UI::Text_set_text(text, managed::StringNew(SegmentChainText(self).c_str()));
    // Has to follow the set call, since it reads back the string the element now holds.
    ScRememberShown(self, text);
}

void DeclareSegmentChainClasses(managed::Image* image)
{
    using namespace managed;
    constexpr uint32_t kSerializable = kClassPublic | kClassSerializable;
    // The order of the three declarations matters: the options array type needs the SegmentOption
    // class, and the chain's table type needs SegmentChoice.
    auto option = DeclareClass<SegmentOption>(image, "", "SegmentOption", nullptr, kSerializable);
    option.Field("segment", &SegmentOption::segment);
    option.Field("weight", &SegmentOption::weight);

    auto choice = DeclareClass<SegmentChoice>(image, "", "SegmentChoice", nullptr, kSerializable);
    choice.Field("key", &SegmentChoice::key);
    choice.FieldOf("options", &SegmentChoice::options, TypeRef{ArrayClassOf(option.Get(), 1)});

    auto chain = DeclareClass<SegmentChain>(image, "", "SegmentChain", ClassOf<ve::MonoBehaviour>());
    DeclareSingletonMembers(chain);
    chain.Field("initialSegmentCount", &SegmentChain::initialSegmentCount);
    chain.FieldOf("segmentChoices", &SegmentChain::segmentChoices, TypeRef{ArrayClassOf(choice.Get(), 1)});
    // The list holds pool instances of the running scene, which SpawnInitial makes anew, so it is
    // kept out of serialized data.
    chain.FieldOf("spawnedSegments", &SegmentChain::spawnedSegments, TypeRef{pm::ListClassOf(ClassOf<Transform>())}, kFieldPrivate | kFieldNotSerialized);
    chain.Field("recycleZ", &SegmentChain::recycleZ);
    chain.Field("unusedDepth", &SegmentChain::unusedDepth);
    chain.Field("startPoint", &SegmentChain::startPoint);
    chain.Field("firstSegmentPrefab", &SegmentChain::firstSegmentPrefab);
    chain.Field("totalLength", &SegmentChain::totalLength);
    chain.Field("markerPlaced", &SegmentChain::markerPlaced);
    chain.Field("markerPrefab", &SegmentChain::markerPrefab);
    chain.FieldOf("link", &SegmentChain::link, TypeRef{ClassOf<ve::Object>()});
    chain.Field("groundMask", &SegmentChain::groundMask);
    chain.Field("timedSpawnGap", &SegmentChain::timedSpawnGap);
    chain.Field("timedSpawnCountdown", &SegmentChain::timedSpawnCountdown);
    chain.FieldOf("shownSegments", &SegmentChain::shownSegments, TypeRef{pm::ListClassOf(ClassOf<Transform>())}, kFieldPrivate | kFieldNotSerialized);
    chain.Field("shownText", &SegmentChain::shownText, kFieldPrivate | kFieldNotSerialized);
    // Registered as the constructor, so a component created through the runtime starts with the
    // list and the default values.
    chain.InstanceMethod<&SegmentChain_ctor>(".ctor");
    chain.InstanceMethod<&SegmentChain_Start>("Start", kMethodPrivate);
    chain.InstanceMethod<&SegmentChain_Update>("Update", kMethodPrivate);
    chain.InstanceMethod<&SegmentChain_Clear>("Clear");
    chain.InstanceMethod<&SegmentChain_Prepare>("Prepare");
    chain.InstanceMethod<&SegmentChain_SpawnInitial>("SpawnInitial", kMethodPrivate);
    chain.InstanceMethod<&SegmentChain_NextPrefab>("NextPrefab", kMethodPrivate);
    chain.InstanceMethod<&SegmentChain_PickForKey>("PickForKey", kMethodPrivate);
    chain.InstanceMethod<&SegmentChain_MoveSegments>("MoveSegments", kMethodPrivate);
    chain.InstanceMethod<&SegmentChain_RecycleFront>("RecycleFront", kMethodPrivate);
    chain.InstanceMethod<&SegmentChain_ShowChain>("ShowChain", kMethodPrivate);
}
