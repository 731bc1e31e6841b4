// The event queue and its archive: how events group into blocks, when a block is finished and
// written, the block files on disk and how they read back (damaged ones too), the four-block limit,
// the flush timer and the end of a session.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Modules/CloudWebServices/CloudEventArchive.h"
#include "Modules/CloudWebServices/CloudEventQueue.h"
#include "Modules/CloudWebServices/CloudJobScheduler.h"
#include "Modules/CloudWebServices/QueuedEvent.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Utilities/xxHash32.h"

namespace cloudqueuetest
{
    using VeltoEngine::CloudWebService::DataBlock;
    using VeltoEngine::CloudWebService::DataProducer;
    using VeltoEngine::CloudWebService::QueuedEvent;

    // Keeps the scheduled jobs until the test runs them, on the test's thread.
    class ManualJobScheduler : public VeltoEngine::CloudWebService::ICloudJobScheduler
    {
    public:
        // Start and Stop have nothing to manage, since jobs run on the test's own thread.
        bool Start() override { return true; }
        bool Stop() override { return true; }
        bool ScheduleJob(JobFunc* function, void* userData) override
        {
            // Only stores the job, so a test can look at what was scheduled, and at the state
            // before it runs, without any timing involved.
            jobs.emplace_back(function, userData);
            return true;
        }
        // Runs jobs (and the jobs they schedule) until none is left.
        void RunAll()
        {
            // The list is tested anew on each round because a running job may call ScheduleJob and
            // append to it.
            while (!jobs.empty())
            {
                // The job is copied out and erased before it runs. A reference to the front
                // element would dangle as soon as the job schedules another one and the vector
                // reallocates. Taking from the front keeps the order in which jobs were scheduled.
                std::pair<JobFunc*, void*> job = jobs.front();
                jobs.erase(jobs.begin());
                job.first(job.second);
            }
        }
        std::vector<std::pair<JobFunc*, void*>> jobs;
    };

    // What the producer told its listener: per notice, the block's folder name and event texts.
    class RecordingProducerListener : public VeltoEngine::CloudWebService::IDataProducerListener
    {
    public:
        struct Notice
        {
            // Strings are copied out of the block, so a notice stays valid after the block has
            // been reset and filled with other events.
            std::string folder;
            std::vector<std::string> texts;
            std::string groupKey;
            uint64_t blockId;
        };

        void OnDataBlockStarted(DataBlock& block) override { started.push_back(Record(block)); }
        void OnDataBlockReady(DataBlock& block) override
        {
            // Recorded before the block is held, so the notice shows the contents at the moment
            // the block was finished.
            ready.push_back(Record(block));
            if (holdBlocks)
            {
                // Marking the block as held keeps the producer from using it again. It stays taken
                // until the test calls Reset on the pointer kept in heldBlocks.
                block.held = true;
                heldBlocks.push_back(&block);
            }
        }

        static Notice Record(const DataBlock& block)
        {
            // Aggregate initialization: the values must follow the order in which Notice declares
            // its fields, with the texts left empty here and filled by the loop.
            Notice notice{block.folderName.c_str(), {}, block.groupKey.c_str(), block.blockId};
            for (const QueuedEvent* event : block.events)
                notice.texts.push_back(event->text.c_str());
            return notice;
        }

        // Off by default, so finished blocks become free again. Switched on, each finished block
        // stays in use, which is how a test exhausts the blocks.
        bool holdBlocks = false;
        std::vector<DataBlock*> heldBlocks;
        std::vector<Notice> started;
        std::vector<Notice> ready;
    };

    // Gives each event a distinct text, such as {"n":7} for 7, so that a lost, doubled or
    // reordered event shows up in a comparison.
    std::string EventText(int i) { return "{\"n\":" + std::to_string(i) + "}"; }

    // Runs a started producer with an open session on a fresh temporary folder. Queue and
    // CheckFlushTimer only hand jobs to the manual scheduler, so a test has to call RunAll before
    // it can expect blocks or files to change.
    class CloudEventQueueTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Must be a writable array and not a pointer to a literal: mkdtemp replaces the X
            // characters in place with the name it created.
            char pattern[] = "/tmp/velto-cloudqueue-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            archive = pattern;
            // Set before the producer starts, so no notice can be missed.
            producer.SetListener(&listener);
            ASSERT_TRUE(producer.Start(archive.c_str(), &scheduler));
            // Blocks are finished at 20 events, or 30 seconds after the flush timer starts
            // counting. The loops and clock steps in the tests are built on these two numbers.
            ASSERT_TRUE(producer.StartSession(kHeader, 20, 30));
        }

        void TearDown() override
        {
            (void)producer.Stop();
            // Comes after Stop, so jobs still waiting run while the producer exists. The folder is
            // removed last because Stop can itself write the current block into it.
            scheduler.RunAll();
            (void)std::system(("rm -rf '" + archive + "'").c_str());
        }

        // Queues one event and lets go of the test's reference.
        void QueueText(const std::string& text, uint32_t flags = 0, uint32_t type = 0, const std::string& target = std::string())
        {
            // Create hands the caller one reference and Queue takes another for the queue.
            // Releasing the caller's reference leaves the event owned by the producer alone, so it
            // must not be touched afterwards.
            QueuedEvent* event = QueuedEvent::Create(text.c_str(), flags, type, target.c_str());
            ASSERT_NE(event, nullptr);
            EXPECT_TRUE(producer.Queue(event));
            event->Release();
        }

        // Returns null when no block is being filled: the index is then kNoBlock, which fails the
        // range test. A block is current only from the job that stores its first event until it is
        // finished, so tests that need one assert on this first.
        DataBlock* Current()
        {
            const uint32_t index = producer.GetCurrentBlockIndex();
            return index < DataProducer::kBlockCount ? &producer.GetBlock(index) : nullptr;
        }

        std::string FilePath(const std::string& folder, const char* file) const { return archive + "/" + folder + "/" + file; }

        static constexpr const char* kHeader = "{\"sessionid\":42}";
        // 1000 is the time since start-up that the flush timer measures with, 1700000000 the
        // wall-clock seconds that go into block ids. Time stands still unless a test calls
        // Advance.
        cloudtest::ManualCloudClock clock{1000.0, 1700000000.0};
        std::string archive;
        ManualJobScheduler scheduler;
        RecordingProducerListener listener;
        // Declared last and so destroyed first: the producer holds pointers to the scheduler and
        // the listener, which must outlive it.
        DataProducer producer;
    };

    TEST_F(CloudEventQueueTest, TheTwentiethEventFinishesTheBlockIntoItsFolderAndTheTwentyFirstStartsANewId)
    {
        for (int i = 0; i < 20; ++i)
            QueueText(EventText(i));
        EXPECT_TRUE(listener.ready.empty()) << "queueing alone must not touch the blocks";
        scheduler.RunAll();

        ASSERT_EQ(listener.ready.size(), 1u);
        const RecordingProducerListener::Notice& block = listener.ready[0];
        EXPECT_EQ(block.texts.size(), 20u);
        // Finishing a block does not open the next one. That waits for the job of the next event.
        EXPECT_EQ(Current(), nullptr);
        // A block id is the creation time in seconds times 100000 plus a counter. Dividing drops
        // the counter: 170000000000001 / 100000 = 1700000000.
        EXPECT_EQ(block.blockId / 100000, 1700000000u);
        char name[64];
        // A folder is named by the decimal block id, a dot and the xxHash32 of the session header
        // as eight hex digits. The seed has to be the one the queue uses, or the names differ.
        snprintf(name, sizeof(name), "%llu.%08x", (unsigned long long)block.blockId,
                 ComputeXXHash32(kHeader, strlen(kHeader), 0x8F37154B));
        EXPECT_EQ(block.folder, name);
        EXPECT_EQ(cloudtest::FolderEntries(archive), std::vector<std::string>{name});
        std::string lines;
        for (int i = 0; i < 20; ++i)
            lines += EventText(i) + "\n";
        // File "e" holds one event per line, each closed by a line feed. File "s" holds the
        // session header unchanged, without a line feed.
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(name, "e")), lines);
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(name, "s")), kHeader);
        EXPECT_FALSE(cloudtest::PathExists(FilePath(name, "g"))) << "no group file for plain events";

        // Same second, next counter: a new id, and so a folder of its own.
        QueueText(EventText(20));
        scheduler.RunAll();
        ASSERT_NE(Current(), nullptr);
        EXPECT_NE(Current()->blockId, block.blockId);
        EXPECT_EQ(Current()->blockId / 100000, 1700000000u);
        EXPECT_EQ(Current()->events.size(), 1u);
    }

    // Which events share a block: plain events (types 0 and 1) together, type-2 events together,
    // a type-3 event always alone. Each flush finishes the current block.
    TEST_F(CloudEventQueueTest, EventsOfDifferentRequestsNeverShareABlock)
    {
        struct Case
        {
            const char* name;
            std::vector<uint32_t> types;
            std::vector<std::vector<std::string>> blocks;  // finished blocks' texts, in order
            // The expected group key for each entry of blocks: empty for plain events, "2" for
            // type 2, and "3|" followed by the target for type 3.
            std::vector<std::string> keys;
        };
        // In the first case a0 and a1 share the empty key, then a2 brings another key, which
        // finishes their block and opens a second one. The second case shows that equal keys are
        // not enough: two type-3 events with the same target still get a block each.
        const std::vector<Case> cases = {
            {"plain, plain, own request", {0, 1, 3}, {{"a0", "a1"}, {"a2"}}, {"", "3|http://one/x"}},
            {"own requests", {3, 3}, {{"a0"}, {"a1"}}, {"3|http://one/x", "3|http://one/x"}},
            {"lines then plain", {2, 2, 0}, {{"a0", "a1"}, {"a2"}}, {"2", ""}},
            {"plain then lines", {0, 2, 2}, {{"a0"}, {"a1", "a2"}}, {"", "2"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The listener collects notices over the whole test, so the previous case's blocks
            // have to go before the indexes below can start at 0.
            listener.ready.clear();
            for (size_t i = 0; i < c.types.size(); ++i)
                QueueText("a" + std::to_string(i), 0, c.types[i], c.types[i] == 3 ? "http://one/x" : "");
            // Finishes the block that is still open after the last event; the blocks before it
            // were finished by the change of group. It also leaves nothing behind for the next
            // case to join.
            ASSERT_TRUE(producer.Flush());
            scheduler.RunAll();
            // Has to be an ASSERT: the loop below indexes listener.ready by the expected count.
            ASSERT_EQ(listener.ready.size(), c.blocks.size());
            for (size_t b = 0; b < c.blocks.size(); ++b)
            {
                EXPECT_EQ(listener.ready[b].texts, c.blocks[b]);
                EXPECT_EQ(listener.ready[b].groupKey, c.keys[b]);
                const std::string group = FilePath(listener.ready[b].folder, "g");
                // Only a block with a non-empty key gets a "g" file, so a missing file stands for
                // plain events.
                if (c.keys[b].empty())
                    EXPECT_FALSE(cloudtest::PathExists(group));
                else
                    EXPECT_EQ(cloudtest::ReadWholeFile(group), c.keys[b]);
            }
        }
    }

    TEST_F(CloudEventQueueTest, FlagsWriteTheBlockAtOnceOrFinishIt)
    {
        // Bit 1: written at once and announced as being written, without finishing the block.
        QueueText("{\"w\":1}", 2);
        scheduler.RunAll();
        ASSERT_EQ(listener.started.size(), 1u);
        EXPECT_TRUE(listener.ready.empty());
        const std::string folder = listener.started[0].folder;
        // Non-zero flags are written in parentheses before the text, so this line starts with
        // "(2)". An event with flags 0 has no prefix, as the line for "p" further down shows.
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(folder, "e")), "(2){\"w\":1}\n");
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(folder, "s")), kHeader);

        // The same block again: rewritten with both events, announced only once.
        QueueText("{\"p\":0}");
        // The plain event before it stays in memory until this one forces a write, which then puts
        // both into the file.
        QueueText("{\"w\":2}", 2);
        scheduler.RunAll();
        EXPECT_EQ(listener.started.size(), 1u);
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(folder, "e")), "(2){\"w\":1}\n{\"p\":0}\n(2){\"w\":2}\n");

        // Bit 0: the block is finished after the event.
        QueueText("{\"now\":1}", 1);
        scheduler.RunAll();
        // The earlier write did not close the block, so the finished block contains the four
        // events queued so far and keeps the folder it was given at the first write.
        ASSERT_EQ(listener.ready.size(), 1u);
        EXPECT_EQ(listener.ready[0].folder, folder);
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(folder, "e")), "(2){\"w\":1}\n{\"p\":0}\n(2){\"w\":2}\n(1){\"now\":1}\n");
        EXPECT_EQ(Current(), nullptr);

        // A block whose first event waits but whose second is written at once is announced then:
        // its folder is on disk from that moment and must not be sent from the archive.
        QueueText("{\"p\":1}");
        scheduler.RunAll();
        // Still the one notice from the first block: a plain event neither writes nor announces
        // anything.
        EXPECT_EQ(listener.started.size(), 1u);
        QueueText("{\"w\":3}", 2);
        scheduler.RunAll();
        ASSERT_EQ(listener.started.size(), 2u);
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(listener.started[1].folder, "e")), "{\"p\":1}\n(2){\"w\":3}\n");
    }

    TEST_F(CloudEventQueueTest, WithFourBlocksInUseAnEventIsDroppedWithoutWaiting)
    {
        listener.holdBlocks = true;
        // Flag 1 finishes the block after its single event, so four events occupy four blocks. As
        // the listener holds each of them, none is free afterwards.
        for (int i = 0; i < 4; ++i)
            QueueText(EventText(i), 1);
        scheduler.RunAll();
        ASSERT_EQ(listener.heldBlocks.size(), 4u);

        QueuedEvent* dropped = QueuedEvent::Create("{\"dropped\":1}");
        EXPECT_TRUE(producer.Queue(dropped)) << "queueing succeeds; the job finds no block";
        scheduler.RunAll();
        // The job has to drop the queue's reference even though it could not store the event,
        // otherwise the event would leak.
        EXPECT_EQ(dropped->referenceCount.load(), 1) << "the dropped event is held by nobody but the test";
        EXPECT_EQ(Current(), nullptr);
        // A dropped event still counts as handled. If the pending count stayed above zero,
        // EndSession would wait for a last event that never comes.
        EXPECT_EQ(producer.GetPendingJobCount(), 0);
        EXPECT_EQ(listener.ready.size(), 4u);
        dropped->Release();

        // A block given back by the dispatcher takes events again.
        listener.heldBlocks[2]->Reset();
        QueueText("{\"after\":1}");
        scheduler.RunAll();
        ASSERT_NE(Current(), nullptr);
        // The four blocks were taken in index order, so heldBlocks[2] is block 2, and it is the
        // only free one. The other three are still held.
        EXPECT_EQ(Current()->index, 2);
        EXPECT_EQ(Current()->events.size(), 1u);
    }

    TEST_F(CloudEventQueueTest, TheFlushTimerFinishesTheBlockOnceTheIntervalHasPassed)
    {
        QueueText(EventText(1));
        scheduler.RunAll();
        producer.CheckFlushTimer();  // starts counting: 1000 s since start-up
        // One second short of the interval, which pins the limit from below; the later step to
        // exactly 30 pins it from above.
        clock.Advance(29);
        producer.CheckFlushTimer();
        EXPECT_TRUE(scheduler.jobs.empty()) << "29 of 30 seconds";

        // A paused session keeps its block until it runs again.
        ASSERT_TRUE(producer.Pause(false));
        // This would complete the 30 seconds, but the session is paused, so the check must not
        // schedule a flush.
        clock.Advance(1);
        producer.CheckFlushTimer();
        EXPECT_TRUE(scheduler.jobs.empty());
        // Running again, the timer starts afresh with the block's next event.
        ASSERT_TRUE(producer.StartSession(kHeader, 20, 30));
        // Joins the block left over from before the pause, because a pause does not finish it.
        // That is why both texts are expected in one block below.
        QueueText(EventText(2));
        scheduler.RunAll();
        // Counting starts again here. The 30 seconds collected before the pause do not carry over,
        // so another 29 seconds are still not enough.
        producer.CheckFlushTimer();
        clock.Advance(29);
        producer.CheckFlushTimer();
        EXPECT_TRUE(scheduler.jobs.empty());
        clock.Advance(1);
        producer.CheckFlushTimer();
        // Reaching exactly 30 seconds is enough. The timer only schedules a job; the block is
        // finished when that job runs.
        ASSERT_EQ(scheduler.jobs.size(), 1u);
        scheduler.RunAll();
        ASSERT_EQ(listener.ready.size(), 1u);
        EXPECT_EQ(listener.ready[0].texts, (std::vector<std::string>{EventText(1), EventText(2)}));
        EXPECT_TRUE(cloudtest::PathExists(FilePath(listener.ready[0].folder, "e")));

        // Nothing armed it again: no further flush.
        clock.Advance(100);
        // The timer runs for a block with events waiting. No event was queued after the flush, so
        // even 100 seconds must not schedule an empty one.
        producer.CheckFlushTimer();
        EXPECT_TRUE(scheduler.jobs.empty());
    }

    TEST_F(CloudEventQueueTest, EndingTheSessionFinishesTheCurrentBlock)
    {
        QueueText(EventText(1));
        scheduler.RunAll();
        ASSERT_NE(Current(), nullptr);
        ASSERT_TRUE(producer.EndSession());
        // Nothing pending: finished here, on this thread, without a job.
        EXPECT_TRUE(scheduler.jobs.empty());
        EXPECT_EQ(Current(), nullptr);
        EXPECT_TRUE(listener.ready.empty()) << "outside a session no block is offered";
        // The block is not offered to the listener, but it is on disk, so its events are not lost
        // with the session.
        std::vector<std::string> folders = cloudtest::FolderEntries(archive);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(folders[0], "e")), EventText(1) + "\n");
        // Ending is not repeatable: without an open session the call reports false.
        EXPECT_FALSE(producer.EndSession());
        QueuedEvent* late = QueuedEvent::Create("{}");
        EXPECT_FALSE(producer.Queue(late)) << "no session";
        // A refused event gets no reference from the queue, so the caller remains its only owner.
        EXPECT_EQ(late->referenceCount.load(), 1);
        late->Release();

        // Events still pending when the session ends: the last of them finishes the block.
        ASSERT_TRUE(producer.StartSession(kHeader, 20, 30));
        QueueText(EventText(2));
        QueueText(EventText(3));
        ASSERT_TRUE(producer.EndSession());
        // Still just the first block's folder: with two events pending, EndSession leaves the
        // finishing to their jobs.
        EXPECT_EQ(cloudtest::FolderEntries(archive).size(), 1u);
        scheduler.RunAll();
        EXPECT_EQ(Current(), nullptr);
        folders = cloudtest::FolderEntries(archive);
        ASSERT_EQ(folders.size(), 2u);
        // Both ids have the same number of digits and the counter rises, so in name order the
        // newer block comes second.
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(folders[1], "e")), EventText(2) + "\n" + EventText(3) + "\n");
    }

    TEST_F(CloudEventQueueTest, StoppingWithoutEndingTheSessionKeepsTheEventsOnDisk)
    {
        QueueText(EventText(1));
        scheduler.RunAll();
        // Stop writes the current block itself; no job runs between it and the reading of the
        // folder below.
        ASSERT_TRUE(producer.Stop());
        EXPECT_FALSE(producer.Stop());
        const std::vector<std::string> folders = cloudtest::FolderEntries(archive);
        ASSERT_EQ(folders.size(), 1u);
        EXPECT_EQ(cloudtest::ReadWholeFile(FilePath(folders[0], "e")), EventText(1) + "\n");
        EXPECT_FALSE(producer.StartSession(kHeader, 20, 30)) << "stopped";
        // A stopped producer can be started again, and must be before a session can open. Starting
        // it while it already runs is refused.
        EXPECT_TRUE(producer.Start(archive.c_str(), &scheduler));
        EXPECT_FALSE(producer.Start(archive.c_str(), &scheduler));
    }

    TEST(CloudEventQueueThreadTest, EventsWhoseJobNeverRanAreLetGoWithTheQueue)
    {
        // Lives outside the inner scope because it has to outlast the producer. RunAll is never
        // called here, so the event's job stays waiting.
        ManualJobScheduler scheduler;
        QueuedEvent* event = QueuedEvent::Create("{}");
        {
            DataProducer producer;
            // The folder does not exist, yet Start succeeds: the root is not needed until a block
            // is written.
            ASSERT_TRUE(producer.Start("/nonexistent", &scheduler));
            ASSERT_TRUE(producer.StartSession("{}", 20, 30));
            EXPECT_TRUE(producer.Queue(event));
            // One reference is the test's, the other the queue's. Destroying the producer has to
            // give back the second one.
            EXPECT_EQ(event->referenceCount.load(), 2);
        }
        EXPECT_EQ(event->referenceCount.load(), 1);
        event->Release();
    }

    // On the service's own job thread, while this thread keeps queueing: every event reaches the
    // archive once, in queue order, however the events were handed over.
    TEST(CloudEventQueueThreadTest, EventsQueuedWhileTheJobThreadWorksAreArchivedInQueueOrder)
    {
        // The clock never advances here, so the blocks share the same second and their ids differ
        // by the counter alone.
        cloudtest::ManualCloudClock clock{1000.0, 1700000000.0};
        char pattern[] = "/tmp/velto-cloudqueue-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        const std::string archive = pattern;
        std::string expected;
        {
            // Declared before the producer so that it is destroyed after it.
            VeltoEngine::CloudWebService::CloudJobScheduler scheduler;
            ASSERT_TRUE(scheduler.Start());
            // No listener is set, so nothing holds finished blocks and they can be reused. Held
            // blocks would run out after four, and events would be dropped.
            DataProducer producer;
            ASSERT_TRUE(producer.Start(archive.c_str(), &scheduler));
            ASSERT_TRUE(producer.StartSession("{}", 20, 30));
            for (int i = 0; i < 1000; ++i)
            {
                // Every seventh event forces an immediate write, so blocks are written several
                // times while they fill. A rewrite must not lose or double what was already in the
                // file.
                QueuedEvent* event = QueuedEvent::Create(EventText(i).c_str(), i % 7 == 0 ? 2 : 0);
                EXPECT_TRUE(producer.Queue(event));
                event->Release();
                // Builds the text the "e" files must add up to, with the same "(2)" prefix that
                // saving puts before flagged events.
                expected += (i % 7 == 0 ? "(2)" : "") + EventText(i) + "\n";
            }
            ASSERT_TRUE(producer.EndSession());
            // Must come before the two checks below: until the job thread is done, the pending
            // count and the current block can still change.
            ASSERT_TRUE(scheduler.Stop());  // runs what is queued
            EXPECT_EQ(producer.GetPendingJobCount(), 0);
            EXPECT_EQ(producer.GetCurrentBlockIndex(), DataProducer::kNoBlock);
        }
        std::vector<std::pair<uint64_t, std::string>> folders;
        for (const std::string& name : cloudtest::FolderEntries(archive))
            folders.emplace_back(DataBlock::BlockIdFromFolderName(name.c_str()), name);
        // Orders the folders by numeric id, which follows the order in which the blocks were
        // started. Joining their files in this order gives the queue order.
        std::sort(folders.begin(), folders.end());
        // 1000 events at 20 per block. The forced writes do not finish a block, so they must not
        // change this number.
        EXPECT_EQ(folders.size(), 50u);
        std::string archived;
        for (const auto& folder : folders)
            archived += cloudtest::ReadWholeFile(archive + "/" + folder.second + "/e");
        EXPECT_EQ(archived, expected);
        (void)std::system(("rm -rf '" + archive + "'").c_str());
    }

    // ---- the archive read back ----

    // Sets or clears the immutable attribute (root itself cannot delete inside such a folder);
    // false where the file system refuses it.
    bool SetArchiveFolderImmutable(const std::string& path, bool immutable)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The present flags are read first because the set call replaces the whole set; writing
        // only the one bit would clear the folder's other attributes.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok)
        {
            flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        // False also when the process lacks the privilege to change the attribute, so callers must
        // check it before relying on the lock.
        return ok;
    }

    // Works on a DataBlock directly, without producer, scheduler or session. Tests write block
    // folders by hand or through SaveBlock and read them back with LoadBlock.
    class CloudEventArchiveTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char pattern[] = "/tmp/velto-cloudarchive-XXXXXX";
            ASSERT_NE(mkdtemp(pattern), nullptr);
            archive = pattern;
            block.root = archive.c_str();
        }
        void TearDown() override
        {
            // A test that fails halfway can leave a folder immutable, and rm -rf could not delete
            // it then. The result is ignored because most file systems here may refuse the call
            // anyway.
            for (const std::string& name : cloudtest::FolderEntries(archive))
                (void)SetArchiveFolderImmutable(archive + "/" + name, false);
            (void)std::system(("rm -rf '" + archive + "'").c_str());
        }

        // A block folder written by hand.
        void WriteFolder(const std::string& name, const std::string* events, const std::string* header, const std::string* group = nullptr)
        {
            // The folder must be new, so each name can be used once per test. A null pointer below
            // leaves that file out, which is how incomplete folders are made.
            ASSERT_EQ(::mkdir((archive + "/" + name).c_str(), 0755), 0);
            if (events != nullptr)
                ASSERT_TRUE(cloudtest::WriteWholeFile(archive + "/" + name + "/e", *events));
            if (header != nullptr)
                ASSERT_TRUE(cloudtest::WriteWholeFile(archive + "/" + name + "/s", *header));
            if (group != nullptr)
                ASSERT_TRUE(cloudtest::WriteWholeFile(archive + "/" + name + "/g", *group));
        }

        std::vector<std::pair<uint32_t, std::string>> LoadedEvents() const
        {
            std::vector<std::pair<uint32_t, std::string>> events;
            for (const QueuedEvent* event : block.events)
                events.emplace_back(event->flags, event->text.c_str());
            return events;
        }

        cloudtest::ManualCloudClock clock{1000.0, 1700000000.0};
        std::string archive;
        DataBlock block;
        // The read buffer handed to LoadBlock. At 2048 bytes, the 5004-byte line of the long case
        // is spread over three reads.
        char buffer[2048];
    };

    TEST_F(CloudEventArchiveTest, EventLinesReadBackWithTheirFlagsAndCutOffLinesAreLost)
    {
        typedef std::vector<std::pair<uint32_t, std::string>> Events;
        const std::string longText(5000, 'x');  // over two read chunks
        struct Case
        {
            const char* name;
            std::string content;
            Events events;
        };
        // A prefix counts as flags only if it is digits between parentheses and fits in 32 bits:
        // "(7)x" gives 7 and "x", while 4294967296 is 2^32, one too many, so that line stays whole
        // with flags 0. A last line without a line feed is taken as cut off and skipped. The
        // longest case has 16777217 characters, one more than 16 << 20; it is dropped and reading
        // goes on with the next line.
        const std::vector<Case> cases = {
            {"plain lines", "{\"a\":1}\n{\"b\":2}\n", {{0, "{\"a\":1}"}, {0, "{\"b\":2}"}}},
            {"last line without a line feed", "{\"a\":1}\n{\"b\":2}", {{0, "{\"a\":1}"}}},
            {"flags", "(7)x\n(1){\"a\":1}\n", {{7, "x"}, {1, "{\"a\":1}"}}},
            {"flags and nothing after", "(12)\n", {{12, ""}}},
            {"an open parenthesis only", "(x\n", {{0, "(x"}}},
            {"no number in the parentheses", "()y\n(3x)z\n", {{0, "()y"}, {0, "(3x)z"}}},
            {"a number too large for the flags", "(4294967296)z\n", {{0, "(4294967296)z"}}},
            {"empty lines", "\n\n{}\n\n", {{0, "{}"}}},
            {"a line over chunk ends", "(2)" + longText + "\n{}\n", {{2, longText}, {0, "{}"}}},
            // No event is that long: the reader does not grow without bound on a damaged file.
            {"a line longer than any event", std::string((16u << 20) + 1, 'x') + "\n{}\n", {{0, "{}"}}},
        };
        const std::string header = "{\"h\":1}";
        for (size_t i = 0; i < cases.size(); ++i)
        {
            SCOPED_TRACE(cases[i].name);
            // Adding the case number makes each id, and so each folder, unique within the shared
            // archive.
            const std::string name = std::to_string(1700000000ull * 100000 + i) + ".00000000";
            WriteFolder(name, &cases[i].content, &header);
            // The same block object is loaded again for each case, so LoadBlock has to replace the
            // events and counts of the previous one.
            ASSERT_TRUE(block.LoadBlock(name.c_str(), buffer, sizeof(buffer)));
            EXPECT_EQ(LoadedEvents(), cases[i].events);
            // flaggedCount covers events with bit 0 set. Flags 7 and 1 give 2, while flags 12 have
            // that bit clear and give 0.
            size_t flagged = 0;
            for (const auto& event : cases[i].events)
                flagged += event.first & 1;
            EXPECT_EQ(block.flaggedCount, flagged);
            EXPECT_EQ(std::string(block.header.c_str()), header);
            EXPECT_FALSE(block.dirty);
        }
    }

    TEST_F(CloudEventArchiveTest, ASavedBlockLoadsBackAsItWasWritten)
    {
        block.header = "{\"session\":7}";
        block.groupKey = "3|http://one/x";
        // The header is assigned directly here, so the mark that makes SaveBlock write it has to
        // be set by hand.
        block.headerDirty = true;
        const std::pair<uint32_t, const char*> written[] = {{0, "{\"a\":1}"}, {1, "{\"b\":2}"}, {2, "[3]"}, {3, "{}"}};
        for (const auto& entry : written)
        {
            QueuedEvent* event = QueuedEvent::Create(entry.second, entry.first);
            // AppendEvent keeps a reference of its own, which is why the test can release its
            // reference right after.
            block.AppendEvent(event);
            event->Release();
        }
        ASSERT_TRUE(block.SaveBlock());
        EXPECT_FALSE(block.dirty);
        // Read only after SaveBlock, which gives the block its folder name and id.
        const core::string name = block.folderName;
        const uint64_t id = block.blockId;
        EXPECT_EQ(id, 1700000000ull * 100000 + block.counter);

        // Shares nothing with the first block but the root, so whatever matches below came from
        // the files or the folder name.
        DataBlock loaded;
        loaded.root = archive.c_str();
        ASSERT_TRUE(loaded.LoadBlock(name, buffer, sizeof(buffer)));
        EXPECT_EQ(loaded.blockId, id);
        EXPECT_EQ(loaded.creationTime, 1700000000u);
        EXPECT_EQ(loaded.counter, block.counter);
        EXPECT_EQ(std::string(loaded.header.c_str()), "{\"session\":7}");
        EXPECT_EQ(std::string(loaded.groupKey.c_str()), "3|http://one/x");
        ASSERT_EQ(loaded.events.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(loaded.events[i]->flags, written[i].first);
            EXPECT_STREQ(loaded.events[i]->text.c_str(), written[i].second);
        }
        // Of the flags 0, 1, 2 and 3, the values 1 and 3 have bit 0 set.
        EXPECT_EQ(loaded.flaggedCount, 2u);

        // The dispatcher's removal of what was sent, then a rewrite of the rest.
        loaded.RemoveFirst(3);
        EXPECT_EQ(loaded.flaggedCount, 1u) << "the event with flags 3 is left";
        EXPECT_TRUE(loaded.dirty);
        ASSERT_TRUE(loaded.SaveBlock());
        // Saving replaces the whole file instead of appending, so the three removed events are
        // gone from disk as well.
        EXPECT_EQ(cloudtest::ReadWholeFile(archive + "/" + name.c_str() + "/e"), "(3){}\n");
        // Asks for more than the single event left: the count is limited to what is there, and the
        // block ends up empty.
        loaded.RemoveFirst(10);
        EXPECT_TRUE(loaded.IsEmpty());
    }

    TEST_F(CloudEventArchiveTest, AFolderWithoutEventsOrHeaderDoesNotLoad)
    {
        const std::string header = "{}";
        // An existing folder with neither events nor header is refused, just like a folder that
        // does not exist.
        WriteFolder("170000000000001.00000000", nullptr, nullptr);
        EXPECT_FALSE(block.LoadBlock("170000000000001.00000000", buffer, sizeof(buffer)));
        EXPECT_FALSE(block.LoadBlock("missing", buffer, sizeof(buffer)));
        WriteFolder("170000000000002.00000000", nullptr, &header);
        // The header alone is enough to load; the result is a block without events.
        ASSERT_TRUE(block.LoadBlock("170000000000002.00000000", buffer, sizeof(buffer)));
        EXPECT_TRUE(block.IsEmpty());
        // Time and counter are taken from the folder name: 170000000000002 splits into 1700000000
        // and the remainder 2.
        EXPECT_EQ(block.creationTime, 1700000000u);
        EXPECT_EQ(block.counter, 2);
    }

    TEST_F(CloudEventArchiveTest, ABlockIsNotSavedWhenItsFolderCannotBeCreated)
    {
        // SaveBlock creates the block's own folder but not the root above it, so pointing at a
        // missing root makes the save fail.
        block.root = (archive + "/missing-root").c_str();
        QueuedEvent* event = QueuedEvent::Create("{}");
        block.AppendEvent(event);
        event->Release();
        block.headerDirty = true;
        EXPECT_FALSE(block.SaveBlock());
        // Both marks must survive the failure. Were they cleared, the next save would take the
        // block as written and its contents would never reach the disk.
        EXPECT_TRUE(block.dirty);
        EXPECT_TRUE(block.headerDirty);
        // Once the root exists, the next save writes everything.
        ASSERT_EQ(::mkdir((archive + "/missing-root").c_str(), 0755), 0);
        EXPECT_TRUE(block.SaveBlock());
        EXPECT_EQ(cloudtest::ReadWholeFile(archive + "/missing-root/" + block.folderName.c_str() + "/e"), "{}\n");
    }

    TEST_F(CloudEventArchiveTest, AFolderThatStaysReportsWhatCouldNotBeDeleted)
    {
        const std::string events = "{}\n", header = "{}";
        WriteFolder("170000000000003.00000000", &events, &header);
        EXPECT_TRUE(block.DeleteBlockFolder("170000000000003.00000000"));
        EXPECT_FALSE(cloudtest::PathExists(archive + "/170000000000003.00000000"));
        // Deleting is judged by the outcome, so repeating it for a folder that is already gone
        // also succeeds.
        EXPECT_TRUE(block.DeleteBlockFolder("170000000000003.00000000")) << "a missing folder is gone";

        WriteFolder("170000000000004.00000000", &events, &header);
        const std::string folder = archive + "/170000000000004.00000000";
        // Without the attribute the deletion below would simply succeed, so the rest of the test
        // is skipped where it cannot be set.
        if (!SetArchiveFolderImmutable(folder, true))
            GTEST_SKIP() << "the file system keeps no immutable attribute here";
        EXPECT_FALSE(block.DeleteBlockFolder("170000000000004.00000000"));
        EXPECT_EQ(block.deletionReport.folderLocked, 0);
        // Zero says the file is still there. The report tells the caller which parts of a failed
        // deletion were done.
        EXPECT_EQ(block.deletionReport.eventsDeleted, 0);
        EXPECT_EQ(block.deletionReport.headerDeleted, 0);
        EXPECT_EQ(cloudtest::ReadWholeFile(folder + "/e"), events) << "nothing inside was touched";
        EXPECT_FALSE(block.WriteDeletedMarker("170000000000004.00000000")) << "no new file in an immutable folder";
        EXPECT_FALSE(block.HasDeletedMarker("170000000000004.00000000"));
        // An ASSERT because the marker can only be created once the folder accepts new entries
        // again.
        ASSERT_TRUE(SetArchiveFolderImmutable(folder, false));
        EXPECT_TRUE(block.WriteDeletedMarker("170000000000004.00000000"));
        EXPECT_TRUE(block.HasDeletedMarker("170000000000004.00000000"));
        // The marker is the file "d" itself; it has no contents.
        EXPECT_EQ(cloudtest::ReadWholeFile(folder + "/d"), "");
    }
}
