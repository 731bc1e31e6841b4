#pragma once
// A repeatable run: the player started with a chosen random seed and a fixed frame time. Then what
// the game would otherwise take from the calendar or from the machine (the date it reads for play,
// the seeds of its own generators) follows the seed and the frame clock, so the same input gives
// the same frames and the same log every time. Without it the calendar's clock stands.
#include <cstdint>

// The calendar second a repeatable run starts at: 2026-06-01 12:00:00 UTC.
inline constexpr int64_t kRepeatableRunEpoch = 1780315200;

// Makes the run repeatable (both true: seeded and at a fixed frame time) or not. The seconds since
// the start come from the clock given, the engine's frame clock in the player.
typedef double (*RunSecondsClock)();
void SetRepeatableRun(bool fixedFrameTime, uint32_t seed);
void SetRepeatableRunClock(RunSecondsClock clock);
bool IsRepeatableRun();
uint32_t RepeatableRunSeed();

// The calendar time in seconds: the C time function's, or in a repeatable run the epoch above plus
// the frame clock's seconds.
int64_t RunCalendarSeconds();

// A seed for a generator of the game's own that is not the engine's: in a repeatable run the run's
// seed mixed with the stream's number (each generator its own stream), else from the machine's
// entropy.
uint64_t RunGeneratorSeed(uint64_t stream);
