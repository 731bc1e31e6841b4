// The player's engine started as main starts it (the shell's set-up, the runtime's start with the
// boot configuration, the game's scripts, the controller's launch and deferred start on the sample
// bundle, one frame), with no test doubles: every member of every service record whose owner line
// names a library the player links is filled, no member waits for a module whose library the player
// links, and every member that waits for a module not built yet or is empty in the player is still
// empty. The table of members and owners is written by the build
// from the record headers' owner lines (scripts/service_owners.py). The engine starts once per
// process, so this runs in a process of its own.
#include <gtest/gtest.h>

#include <string>

#include "Testing/Harness/FreshProcess.h"
#include "AppShell/Tests/WiredPlayerTestSupport.h"
#include "ServiceOwners.h"

namespace
{
    std::string Name(const ServiceMemberOwner& member) { return std::string(member.record) + "." + member.member; }

    // What is wrong with one member in the started player, or "".
    std::string Problem(const ServiceMemberOwner& member)
    {
        if (member.isFilled == nullptr)
            return "";  // an array whose entries name their owners
        const bool filled = member.isFilled();
        switch (member.kind)
        {
            case ServiceOwnerKind::FilledBy:
                if (!member.linked)
                    return Name(member) + " is filled by " + member.owner + ", which the player does not link";
                if (!filled)
                    return Name(member) + " is empty, though its owner " + member.owner + " is linked into the player";
                return "";
            case ServiceOwnerKind::WaitsForModule:
                if (member.linked)
                    return Name(member) + " waits for the " + member.owner + " module, whose library the player links: name the library that fills it";
                if (filled)
                    return Name(member) + " is filled, though it waits for the " + member.owner + " module: name the library that fills it";
                return "";
            case ServiceOwnerKind::EmptyInPlayer:
                if (filled)
                    return Name(member) + " is filled, though its comment says it is empty in the player: name the library that fills it";
                return "";
            case ServiceOwnerKind::FilledPerEntry:
                return "";
        }
        return "";
    }

    // The one list of members that wait for modules not built yet, each with its module.
    std::string WaitingList()
    {
        std::string list;
        for (const ServiceMemberOwner& member : kServiceMemberOwners)
            if (member.kind == ServiceOwnerKind::WaitsForModule)
                list += "  " + Name(member) + ": the " + member.owner + " module\n";
        return list;
    }
}

TEST(ServiceOwnerTest, ThePlayersStartFillsEveryMemberWhoseOwnerItLinksAndNoMemberThatWaits)
{
    RunInFreshProcess([&] {
        WiredPlayer player(VELTO_SAMPLE_BUNDLE);
        ASSERT_TRUE(player.LaunchAndRunOneFrame());

        std::string problems;
        for (const ServiceMemberOwner& member : kServiceMemberOwners)
        {
            const std::string problem = Problem(member);
            if (!problem.empty())
                problems += problem + "\n";
        }
        EXPECT_EQ("", problems) << "Members that wait for modules not built yet:\n" << WaitingList();

        EXPECT_TRUE(player.Terminate());
    });
}
