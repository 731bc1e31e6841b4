/*
 * Draws a jagged bolt by halving a straight segment again and again and pushing each midpoint
 * aside, then hands the last generation of pieces to a line renderer and picks a cell of its
 * texture sheet. Start must run first, since it finds the renderer and fills the cell table.
 * Update counts a timer down and then either renews the bolt through Trigger or, in manual mode,
 * empties the line. Trigger runs GenerateSegments and then UpdateLine, which share the segment
 * list and startIndex; UpdateLine empties the list again, and the next bolt relies on that.
 */
#include "GameScripts/Effects/World/LightningBolt.h"

#include <atomic>
#include <cmath>

#include "ManagedApi/CoreModule/AttributesApi.h"
#include "ManagedApi/CoreModule/CameraApi.h"
#include "ManagedApi/CoreModule/QuaternionMatrix.h"
#include "ManagedApi/CoreModule/RendererApi.h"
#include "ManagedApi/CoreModule/RendererClassesApi.h"
#include "ManagedApi/CoreModule/ShaderMaterialApi.h"
#include "ManagedApi/CoreModule/TimeTouchKeyboard.h"
#include "ManagedApi/CoreModule/VectorTypes.h"
#include "Platform/ManagedRuntime/Library/ManagedLibrary.h"
#include "Platform/ManagedRuntime/ManagedClassBuilder.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/RepeatableRun.h"

namespace
{
    namespace ve = VeltoEngine;
    using ve::Vector3;

    // The bolt's generator (splitmix64): uniform doubles in [0, 1) and integers in a range.
    uint64_t BoltNext(LightningBolt* self)
    {
        // The state moves by an odd constant and wraps at 64 bits, so it passes through every
        // 64-bit value before repeating; the lines below scramble a copy and leave the state
        // alone.
        uint64_t z = (self->randomState += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A double holds 53 bits exactly and the factor is 2 to the power of -53, so the largest
    // result is just below 1.
    double BoltNextDouble(LightningBolt* self) { return double(BoltNext(self) >> 11) * (1.0 / 9007199254740992.0); }
    int32_t BoltNextInt(LightningBolt* self, int32_t minimum, int32_t end)
    {
        // An empty range yields its minimum and uses up no random number. The end is exclusive: 0
        // and 6 give 0 to 5.
        if (end <= minimum)
            return minimum;
        // The width is computed in 64 bits because a range from a negative minimum to a large end
        // can overflow 32.
        return minimum + int32_t(BoltNext(self) % uint64_t(int64_t(end) - minimum));
    }

    // Without a main camera the view counts as perspective.
    bool BoltOrthographicView()
    {
        ve::Camera* camera = ve::Camera_get_main();
        return ve::Object_op_Implicit(camera) && ve::Camera_get_orthographic(camera);
    }

    managed::ListOf<Vector3> BoltSegments(LightningBolt* self) { return managed::ListOf<Vector3>(self->segments); }
    // A segment takes two list entries, so segment i has its start at 2i and its end at 2i + 1.
    int32_t BoltSegmentPairs(LightningBolt* self) { return BoltSegments(self).Count() / 2; }
    void BoltAddSegment(LightningBolt* self, Vector3 start, Vector3 end)
    {
        managed::ListOf<Vector3> list = BoltSegments(self);
        list.Add(start);
        list.Add(end);
    }

    ve::Material* BoltMaterial(LightningBolt* self) { return ve::Renderer_get_material(self->lineRenderer); }

    managed::Class* BoltVector3ListClass()
    {
        managed::Class* element = managed::ClassOf<Vector3>();
        return managed::ClassInflate(managed::GetCoreClass("System.Collections.Generic", "List`1"), &element, 1);
    }
}

void LightningBolt_ctor(LightningBolt* self)
{
    self->generations = LightningBoltDefaults::kGenerations;
    self->duration = LightningBoltDefaults::kDuration;
    self->chaosFactor = LightningBoltDefaults::kChaosFactor;
    self->rows = 1;
    self->columns = 1;
    self->animationMode = LightningBoltDefaults::kModePingPong;
    // Each bolt its own stream: from the machine's entropy, or in a repeatable run from its seed.
    static std::atomic<uint64_t> s_Bolts{0};
    self->randomState = RunGeneratorSeed(0xB017000000000000ull + s_Bolts++);
    self->segments = static_cast<managed::ListObject*>(managed::ObjectNew(BoltVector3ListClass()));
    // The step must not start at 0, which would hold ping-pong on the first cell.
    self->animationPingPongDirection = 1;
}

void LightningBolt_Start(LightningBolt* self)
{
    self->orthographic = BoltOrthographicView();
    self->lineRenderer = ve::Component_GetComponent<ve::LineRenderer>(self);
    ve::LineRenderer_set_positionCount(self->lineRenderer, 0);
    // The grid scales the renderer's material, so the renderer has to be found before this call.
    LightningBolt_SetupTextureGrid(self);
}

void LightningBolt_Update(LightningBolt* self)
{
    self->orthographic = BoltOrthographicView();
    // The check comes before the subtraction, so a bolt stays until a frame begins with the timer
    // used up: after a Trigger with 0.1 s, frames of 0.04 s leave 0.06, 0.02 and -0.02, and the
    // fourth frame acts.
    if (self->timer <= 0.0f)
    {
        if (self->ManualMode)
        {
            self->timer = self->duration;
            ve::LineRenderer_set_positionCount(self->lineRenderer, 0);
        }
        else
        {
            LightningBolt_Trigger(self);
        }
    }
    self->timer -= ve::Time_get_deltaTime();
}

void LightningBolt_Trigger(LightningBolt* self)
{
    ve::RequireReceiver(self);
    // An overshoot shortens the next bolt, so 0.1 s with the timer at -0.04 gives 0.06. Time left
    // from a bolt that is replaced early is dropped.
    self->timer = self->duration + std::min(0.0f, self->timer);
    Vector3 start = self->StartPosition;
    if (ve::Object_op_Implicit(self->StartObject))
        start = ve::Vector3_op_Addition(start, ve::Transform_get_position(ve::GameObject_get_transform(self->StartObject)));
    Vector3 end = self->EndPosition;
    if (ve::Object_op_Implicit(self->EndObject))
        end = ve::Vector3_op_Addition(end, ve::Transform_get_position(ve::GameObject_get_transform(self->EndObject)));
    // GenerateSegments takes startIndex as the first segment to split, which is 0 because the list
    // is empty here.
    self->startIndex = 0;
    LightningBolt_GenerateSegments(self, self->generations, start, end, 0.0f);
    LightningBolt_UpdateLine(self);
}

void LightningBolt_GenerateSegments(LightningBolt* self, int32_t generation, Vector3 start, Vector3 end, float offsetAmount)
{
    ve::RequireReceiver(self);
    // A count out of range adds nothing, so UpdateLine finds no segments and empties the line. The
    // cap also bounds the list: 8 generations make 511 segments.
    if (generation < 0 || generation > LightningBoltDefaults::kMaxGenerations)
        return;
    if (self->orthographic)
    {
        // Depths 5 and 2 both become 2. RandomOffset relies on this: its sideways push stays in
        // the view plane only while the direction has no z part.
        const float z = std::min(start.z, end.z);
        start.z = z;
        end.z = z;
    }
    BoltAddSegment(self, start, end);
    if (generation == 0)
        return;
    // An offset of 0, as Trigger passes, means it is derived from the length after flattening: 10
    // units with chaos 0.5 give 5. With no chaos or equal ends it stays 0 and the points are not
    // displaced.
    if (offsetAmount <= 0.0f)
        offsetAmount = ve::Vector3_Distance(start, end) * self->chaosFactor;
    int32_t begin = self->startIndex;
    // Each pass splits the segments from begin up to count and appends their halves behind them,
    // leaving the older ones in the list. Three generations hold 1 + 2 + 4 + 8 = 15 segments, and
    // startIndex ends at 7, the first of the last 8. The count is taken before the inner loop, so
    // fresh halves wait for the next pass.
    for (int32_t g = 0; g < generation; ++g)
    {
        const int32_t count = BoltSegmentPairs(self);
        self->startIndex = count;
        for (int32_t i = begin; i < count; ++i)
        {
            managed::ListOf<Vector3> list = BoltSegments(self);
            const Vector3 from = list[2 * i];
            const Vector3 to = list[2 * i + 1];
            const Vector3 mid = ve::Vector3_op_Addition(ve::Vector3_op_Multiply(ve::Vector3_op_Addition(from, to), 0.5f),
                                                        LightningBolt_RandomOffset(self, from, to, offsetAmount));
            // Both halves share mid and are appended in order, which keeps the chain unbroken from
            // start to end.
            BoltAddSegment(self, from, mid);
            BoltAddSegment(self, mid, to);
        }
        // The push shrinks along with the segments: 5, then 2.5, then 1.25.
        offsetAmount *= 0.5f;
        begin = count;
    }
}

Vector3 LightningBolt_RandomOffset(LightningBolt* self, Vector3 start, Vector3 end, float offsetAmount)
{
    const Vector3 direction = ve::Vector3_NormalizeValue(ve::Vector3_op_Subtraction(end, start));
    if (self->orthographic)
    {
        // A quarter turn within the view plane. The signed distance picks the side: a draw of 0.25
        // with an offset of 2 gives -1.
        const Vector3 side{-direction.y, direction.x, direction.z};
        const float distance = float(BoltNextDouble(self)) * offsetAmount * 2.0f - offsetAmount;
        return ve::Vector3_op_Multiply(side, distance);
    }
    const Vector3 side = LightningBolt_PerpendicularOf(direction);
    // The added 0.1 keeps the push at a tenth of the offset or more: a draw of 0.25 with an offset
    // of 2 gives 0.7. No sign is needed, since the angle covers the full turn around the segment.
    // Drawing the angle first would change the bolts of a repeatable run.
    const float distance = (float(BoltNextDouble(self)) + 0.1f) * offsetAmount;
    const float angle = float(BoltNextDouble(self)) * 360.0f;
    return ve::Vector3_op_Multiply(ve::Quaternion_op_MultiplyVector(ve::Quaternion_AngleAxis(angle, direction), side), distance);
}

// Two components are set to 1 and the third is solved so that the dot product with d is 0: (1, 0,
// 0) gives (0, 1, 1) before normalizing.
Vector3 LightningBolt_PerpendicularOf(Vector3 d)
{
    // Coinciding ends have no direction, and every division below would be by zero.
    if (ve::Vector3_op_Equality(d, ve::Vector3_get_zero()))
        return Vector3{1.0f, 0.0f, 0.0f};
    const float ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    Vector3 v;
    // The branches keep the divisor from being zero, not always the largest: (0.9, 0.1, 0.4)
    // reaches the last one, where z is at least larger than y in size.
    if (ax >= ay && ay >= az)
        v = Vector3{-(d.y + d.z) / d.x, 1.0f, 1.0f};
    else if (ay >= az)
        v = Vector3{1.0f, -(d.x + d.z) / d.y, 1.0f};
    else
        v = Vector3{1.0f, 1.0f, -(d.x + d.y) / d.z};
    return ve::Vector3_NormalizeValue(v);
}

void LightningBolt_UpdateLine(LightningBolt* self)
{
    ve::RequireReceiver(self);
    const int32_t total = BoltSegmentPairs(self);
    if (total == 0)
    {
        ve::LineRenderer_set_positionCount(self->lineRenderer, 0);
        return;
    }
    // Only the last generation is drawn: 6 generations leave 127 segments with startIndex 63,
    // hence 64 segments and 65 points.
    const int32_t drawn = total - self->startIndex;
    ve::LineRenderer_set_positionCount(self->lineRenderer, drawn + 1);
    managed::ListOf<Vector3> list = BoltSegments(self);
    // Each segment starts where the one before ends, so one start and then the ends alone describe
    // the line.
    ve::LineRenderer_SetPosition(self->lineRenderer, 0, list[2 * self->startIndex]);
    for (int32_t i = 0; i < drawn; ++i)
        ve::LineRenderer_SetPosition(self->lineRenderer, i + 1, list[2 * (self->startIndex + i) + 1]);
    // Left in place, these segments would be split again by the next bolt, which starts from index
    // 0.
    managed::ListClearRaw(self->segments);
    LightningBolt_SelectTextureCell(self);
}

void LightningBolt_SetupTextureGrid(LightningBolt* self)
{
    ve::RequireReceiver(self);
    // The counts are read here and not per bolt, so a later change has no effect until this runs
    // again.
    const int32_t columns = self->columns;
    const int32_t rows = self->rows;
    self->size = ve::Vector2{1.0f / float(columns), 1.0f / float(rows)};
    ve::Material_set_mainTextureScale(BoltMaterial(self), self->size);
    // One negative count would otherwise turn into a huge unsigned array size.
    const int32_t cells = std::max(0, rows * columns);
    self->offsets = managed::ArrayNew(managed::ClassOf<ve::Vector2>(), size_t(cells));
    ve::Vector2* offsets = self->offsets->Elements<ve::Vector2>();
    // Cells are numbered row by row: with 3 columns and 2 rows, cell 4 is x 1, y 1 and gets the
    // offset (1/3, 1/2).
    for (int32_t y = 0; y < rows; ++y)
    {
        for (int32_t x = 0; x < columns; ++x)
            offsets[x + y * columns] = ve::Vector2{float(x) / float(columns), float(y) / float(rows)};
    }
}

void LightningBolt_SelectTextureCell(LightningBolt* self)
{
    ve::RequireReceiver(self);
    if (self->offsets == nullptr)
        return;
    const int32_t count = int32_t(managed::ArrayGetLength(self->offsets));
    // Modes without a case of their own keep -1, which ends up as the first cell.
    int32_t chosen = -1;
    switch (self->animationMode)
    {
        case LightningBoltDefaults::kModeRandom:
            chosen = BoltNextInt(self, 0, count);
            break;
        case LightningBoltDefaults::kModeLoop:
            // The index is used before it advances, so the first bolt shows cell 0.
            chosen = self->animationOffsetIndex;
            if (++self->animationOffsetIndex >= count)
                self->animationOffsetIndex = 0;
            break;
        case LightningBoltDefaults::kModePingPong:
            chosen = self->animationOffsetIndex;
            self->animationOffsetIndex += self->animationPingPongDirection;
            if (self->animationOffsetIndex >= count)
            {
                // The end cell is not shown twice: with 4 cells the index reaches 4 and turns back
                // to 2, giving 0, 1, 2, 3, 2, 1, 0.
                self->animationOffsetIndex = count - 2;
                self->animationPingPongDirection = -1;
            }
            else if (self->animationOffsetIndex < 0)
            {
                self->animationOffsetIndex = 1;
                self->animationPingPongDirection = 1;
            }
            break;
        default:
            break;
    }
    if (count == 0)
        return;
    const ve::Vector2* offsets = self->offsets->Elements<ve::Vector2>();
    // The fallback also serves ping-pong on a single cell, where the index swings between -1 and 1
    // after the first bolt.
    ve::Material_set_mainTextureOffset(BoltMaterial(self), chosen >= 0 && chosen < count ? offsets[chosen] : offsets[0]);
}

int32_t LightningBolt_SegmentCount(LightningBolt* self) { return BoltSegmentPairs(self); }

void DeclareLightningBoltClasses(managed::Image* image)
{
    using namespace managed;
    // Working state is kept out of serialization, as the constructor, Start and the running bolt
    // set it up anew.
    constexpr uint32_t kState = kFieldPrivate | kFieldNotSerialized;
    Class* tooltip = ClassOf<ve::FieldTooltipAttribute>();
    Class* range = ClassOf<ve::RangeAttribute>();

    auto bolt = DeclareClass<LightningBolt>(image, "", "LightningBolt", ClassOf<ve::MonoBehaviour>());
    bolt.Field("StartObject", &LightningBolt::StartObject)
        .Attribute(tooltip, {"The game object where the lightning will emit from. If null, StartPosition is used."});
    bolt.Field("StartPosition", &LightningBolt::StartPosition)
        .Attribute(tooltip, {"The start position where the lightning will emit from. This is in world space if StartObject is null, otherwise "
                             "this is offset from StartObject position."});
    bolt.Field("EndObject", &LightningBolt::EndObject)
        .Attribute(tooltip, {"The game object where the lightning will end at. If null, EndPosition is used."});
    bolt.Field("EndPosition", &LightningBolt::EndPosition)
        .Attribute(tooltip, {"The end position where the lightning will end at. This is in world space if EndObject is null, otherwise this "
                             "is offset from EndObject position."});
    // Code can still set a count outside this range, so GenerateSegments checks it again.
    bolt.Field("generations", &LightningBolt::generations)
        .Attribute(range, {0.0, 8.0})
        .Attribute(tooltip, {"How manu generations? Higher numbers create more line segments."});
    bolt.Field("duration", &LightningBolt::duration)
        .Attribute(range, {0.01, 1.0})
        .Attribute(tooltip, {"How long each bolt should last before creating a new bolt. In ManualMode, the bolt will simply disappear after "
                             "this amount of seconds."});
    bolt.Field("chaosFactor", &LightningBolt::chaosFactor)
        .Attribute(range, {0.0, 1.0})
        .Attribute(tooltip, {"How chaotic should the lightning be? (0-1)"});
    bolt.Field("ManualMode", &LightningBolt::ManualMode)
        .Attribute(tooltip, {"In manual mode, the trigger method must be called to create a bolt"});
    bolt.Field("rows", &LightningBolt::rows)
        .Attribute(range, {1.0, 64.0})
        .Attribute(tooltip, {"The number of rows in the texture. Used for animation."});
    bolt.Field("columns", &LightningBolt::columns)
        .Attribute(range, {1.0, 64.0})
        .Attribute(tooltip, {"The number of columns in the texture. Used for animation."});
    bolt.Field("animationMode", &LightningBolt::animationMode).Attribute(tooltip, {"The animation mode for the lightning"});

    bolt.Field("timer", &LightningBolt::timer, kState);
    bolt.Field("randomState", &LightningBolt::randomState, kState);
    bolt.Field("lineRenderer", &LightningBolt::lineRenderer, kState);
    // The C++ member is an untyped list pointer, so the element type is given explicitly.
    bolt.FieldOf("segments", &LightningBolt::segments, TypeRef{BoltVector3ListClass()}, kState);
    bolt.Field("startIndex", &LightningBolt::startIndex, kState);
    bolt.Field("size", &LightningBolt::size, kState);
    bolt.FieldOf("offsets", &LightningBolt::offsets, ArrayOf(ClassOf<ve::Vector2>()), kState);
    bolt.Field("animationOffsetIndex", &LightningBolt::animationOffsetIndex, kState);
    bolt.Field("animationPingPongDirection", &LightningBolt::animationPingPongDirection, kState);
    bolt.Field("orthographic", &LightningBolt::orthographic, kState);

    bolt.InstanceMethod<&LightningBolt_ctor>(".ctor");
    bolt.InstanceMethod<&LightningBolt_Start>("Start", kMethodPrivate);
    bolt.InstanceMethod<&LightningBolt_Update>("Update", kMethodPrivate);
    bolt.InstanceMethod<&LightningBolt_Trigger>("Trigger");
    bolt.InstanceMethod<&LightningBolt_GenerateSegments>("GenerateSegments", kMethodPrivate);
    bolt.InstanceMethod<&LightningBolt_RandomOffset>("RandomOffset", kMethodPrivate);
    // Registered without a receiver, since it depends on its argument alone.
    bolt.Method<&LightningBolt_PerpendicularOf>("PerpendicularOf", kMethodPrivate);
    bolt.InstanceMethod<&LightningBolt_UpdateLine>("UpdateLine", kMethodPrivate);
    bolt.InstanceMethod<&LightningBolt_SetupTextureGrid>("SetupTextureGrid", kMethodPrivate);
    bolt.InstanceMethod<&LightningBolt_SelectTextureCell>("SelectTextureCell", kMethodPrivate);
}
