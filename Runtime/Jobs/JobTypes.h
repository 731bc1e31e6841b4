#pragma once
// The small types of the job system that callers need: job functions, fences and flags.
#include <cstdint>

struct JobGroup;

typedef void JobFunc(void* userData);
typedef void JobForEachFunc(void* userData, unsigned index);

// The handle of a scheduled job group: the group and the version it will have when done. An empty
// fence (no group) counts as done, and so does a fence whose group has since been recycled.
struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t tag = 0;

    bool IsEmpty() const { return group == nullptr; }
};

inline bool operator==(const JobFence& a, const JobFence& b) { return a.group == b.group && a.tag == b.tag; }
inline bool operator!=(const JobFence& a, const JobFence& b) { return !(a == b); }

// The flags word of the scheduling calls: the mode in the low bit, and a bit that leaves the
// queue's default dependency out.
enum JobScheduleFlags
{
    kJobScheduleHandOver = 0,            // the workers start the group
    kJobScheduleStartNow = 1,            // the calling thread starts it at once
    kJobScheduleNoDefaultDependency = 2,
};

// One entry of ScheduleDifferentJobs: its own function and user data.
struct JobDescription
{
    JobFunc* function;
    void* userData;
};
