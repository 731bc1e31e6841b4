/*
 * Puts the atomic stack, queue and list through single-thread steps, where exact order and return
 * values can be checked, and then through contention between several threads. In the contended
 * tests each node carries a numbered id, and the ids collected at the end must be 0 to count-1
 * with no gap or repeat. Nodes stay allocated while the threads run and are freed by the test
 * afterwards; for the queue, the nodes to free are those it handed out, not those put in.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/AtomicList.h"
#include "Runtime/Threads/Tests/ThreadTestUtility.h"
#include "Runtime/Memory/MemoryMacros.h"

using testutil::RunOnThreads;

namespace
{
    // The id and extra value travel as integers cast to pointers in the payload slots and are
    // never dereferenced; Id and Extra cast them back.
    AtomicNode* NewNode(intptr_t id, intptr_t extra = 0)
    {
        AtomicNode* node = static_cast<AtomicNode*>(VELTO_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16));
        // The memory comes raw from the allocator and no constructor runs, so each field is set
        // here.
        node->_next = nullptr;
        node->data[0] = reinterpret_cast<void*>(id);
        node->data[1] = reinterpret_cast<void*>(extra);
        node->data[2] = nullptr;
        return node;
    }

    intptr_t Id(const AtomicNode* node) { return reinterpret_cast<intptr_t>(node->Data(0)); }
    intptr_t Extra(const AtomicNode* node) { return reinterpret_cast<intptr_t>(node->Data(1)); }

    // Frees once per entry, so a node must not be listed twice, and none may still be in use by a
    // container. The vector is emptied so that it keeps no dangling pointers.
    void FreeNodes(std::vector<AtomicNode*>& nodes)
    {
        for (AtomicNode* node : nodes)
            VELTO_FREE(kMemThread, node);
        nodes.clear();
    }

    // Every id 0..count-1 exactly once.
    void ExpectEachIdOnce(std::vector<intptr_t> ids, intptr_t count)
    {
        // The size check comes first because it bounds the indexing below. A failed ASSERT leaves
        // this helper only; the calling test goes on to its clean-up.
        ASSERT_EQ(size_t(count), ids.size());
        // Sorting puts id i at index i. For three items, a received list of 2, 0, 0 becomes 0, 0,
        // 2 and fails at index 1, where both the repeat of 0 and the loss of 1 show.
        std::sort(ids.begin(), ids.end());
        for (intptr_t i = 0; i < count; ++i)
            ASSERT_EQ(i, ids[i]) << "lost or duplicated item";
    }
}

TEST(AtomicStack, IsLastInFirstOutWithWholeChains)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stack) % 16);
    std::vector<AtomicNode*> nodes;
    for (int i = 0; i < 5; ++i)
        nodes.push_back(NewNode(i));

    // An empty stack answers null to both kinds of removal, which the loops of the later tests
    // rely on to stop or retry.
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_EQ(nullptr, stack->PopAll());

    stack->Push(nodes[0]);
    // A chain 1 -> 2 -> 3 goes on as one piece with 1 on top.
    nodes[1]->_next = nodes[2];
    nodes[2]->_next = nodes[3];
    // PushAll takes the first and last node of a linked chain. The last one, node 3, gets linked
    // to the old top, node 0, so the stack reads 1, 2, 3, 0 from the top.
    stack->PushAll(nodes[1], nodes[3]);
    stack->Push(nodes[4]);
    EXPECT_FALSE(stack->IsEmpty());

    EXPECT_EQ(nodes[4], stack->Pop());
    AtomicNode* chain = stack->PopAll();
    std::vector<intptr_t> order;
    for (AtomicNode* n = chain; n != nullptr; n = n->Next())
        order.push_back(Id(n));
    EXPECT_EQ((std::vector<intptr_t>{1, 2, 3, 0}), order);
    EXPECT_TRUE(stack->IsEmpty());

    DestroyAtomicStack(stack);
    FreeNodes(nodes);
}

TEST(AtomicStack, RecycledNodesAreNeverLostOrDuplicated)
{
    // Threads pop and push the same few nodes back as fast as they can: nodes return to the top
    // all the time, the situation the tag is there for.
    AtomicStack* stack = CreateAtomicStack();
    const int kNodes = 16;
    std::vector<AtomicNode*> nodes;
    for (int i = 0; i < kNodes; ++i)
    {
        nodes.push_back(NewNode(i));
        stack->Push(nodes.back());
    }
    RunOnThreads(6, [&](int index) {
        AtomicNode* held[3];
        for (int round = 0; round < 30000; ++round)
        {
            // Takes 1 to 3 nodes, never more than held can store; thread 0 takes 1, 2, 3, 1 and so
            // on. Six threads may together ask for 18 nodes where 16 exist, so Pop can come back
            // empty and got counts the real catch.
            int count = 1 + (round + index) % 3;
            int got = 0;
            for (int i = 0; i < count; ++i)
                if (AtomicNode* node = stack->Pop())
                    held[got++] = node;
            // Pushing back in the order popped turns the nodes round: A popped before B ends up
            // below it. The links between the nodes therefore keep changing.
            for (int i = 0; i < got; ++i)
                stack->Push(held[i]);
        }
    });
    std::vector<intptr_t> ids;
    // Each thread has returned what it held by now, so the whole set must be on the stack.
    for (AtomicNode* n = stack->PopAll(); n != nullptr; n = n->Next())
        ids.push_back(Id(n));
    ExpectEachIdOnce(ids, kNodes);
    DestroyAtomicStack(stack);
    FreeNodes(nodes);
}

TEST(AtomicStack, ProducersAndConsumersHandOverEveryItemOnce)
{
    AtomicStack* stack = CreateAtomicStack();
    const int kProducers = 3, kConsumers = 3, kPerProducer = 20000;
    std::vector<AtomicNode*> nodes;
    for (int i = 0; i < kProducers * kPerProducer; ++i)
        nodes.push_back(NewNode(i));
    std::vector<std::vector<intptr_t>> received(kConsumers);
    std::atomic<int> taken{0};
    // Indices 0 to 2 produce and 3 to 5 consume. Among the consumers, 4 takes whole chains with
    // PopAll while 3 and 5 take single nodes, so both removals compete with each other and with
    // the pushes.
    RunOnThreads(kProducers + kConsumers, [&](int index) {
        if (index < kProducers)
        {
            // Each producer works on its own slice of 20000 nodes, so no node is pushed by two
            // threads.
            AtomicNode** mine = &nodes[index * kPerProducer];
            for (int i = 0; i < kPerProducer;)
            {
                // The index runs 0, 2, 3, 4, 6 and so on: a pair at each multiple of four, then
                // two single nodes. The second condition keeps a pair from reaching into the next
                // producer's slice.
                if (i % 4 == 0 && i + 1 < kPerProducer)
                {
                    mine[i]->_next = mine[i + 1]; // now and then a chain of two
                    stack->PushAll(mine[i], mine[i + 1]);
                    i += 2;
                }
                else
                {
                    stack->Push(mine[i]);
                    ++i;
                }
            }
        }
        else
        {
            std::vector<intptr_t>& mine = received[index - kProducers];
            // An empty stack does not end the loop, since producers may still be at work; only the
            // shared total of 60000 does. A lost node would therefore leave the consumers looping
            // instead of failing a check.
            while (taken.load() < kProducers * kPerProducer)
            {
                if (index % 2 == 0)
                {
                    for (AtomicNode* n = stack->PopAll(); n != nullptr;)
                    {
                        AtomicNode* next = n->Next();
                        mine.push_back(Id(n));
                        taken.fetch_add(1);
                        n = next;
                    }
                }
                else if (AtomicNode* node = stack->Pop())
                {
                    mine.push_back(Id(node));
                    taken.fetch_add(1);
                }
            }
        }
    });
    std::vector<intptr_t> all;
    for (auto& list : received)
        all.insert(all.end(), list.begin(), list.end());
    ExpectEachIdOnce(all, kProducers * kPerProducer);
    DestroyAtomicStack(stack);
    FreeNodes(nodes);
}

// The queue holds one dummy node at all times. Dequeue moves the payload of the next node into the
// dummy and hands that out, and the next node becomes the new dummy. A caller thus gives up the
// node it enqueues and owns whichever node it gets back.
TEST(AtomicQueue, DequeueHandsOutTheDummyCarryingThePayload)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    AtomicNode* a = NewNode(1, 11);
    queue->Enqueue(a);
    EXPECT_FALSE(queue->IsEmpty());
    AtomicNode* first = queue->Dequeue();
    ASSERT_NE(nullptr, first);
    EXPECT_NE(a, first); // the former dummy ...
    EXPECT_EQ(1, Id(first)); // ... carrying a's payload
    EXPECT_EQ(11, Extra(first));
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    // a is now the dummy: the next dequeue hands out a with b's payload.
    AtomicNode* b = NewNode(2, 22);
    queue->Enqueue(b);
    AtomicNode* second = queue->Dequeue();
    EXPECT_EQ(a, second);
    EXPECT_EQ(2, Id(second));
    EXPECT_EQ(22, Extra(second));
    EXPECT_TRUE(queue->IsEmpty());

    // Chains keep their order.
    std::vector<AtomicNode*> chain = {first, NewNode(3), NewNode(4)};
    // The node handed out first is free for reuse, so it goes in again with a new id as the head
    // of the chain.
    first->data[0] = reinterpret_cast<void*>(intptr_t(5));
    chain[0]->_next = chain[1];
    chain[1]->_next = chain[2];
    queue->EnqueueAll(chain[0], chain[2]);
    std::vector<intptr_t> order;
    // Starts with second, which is node a. The loop then hands out b carrying 5, first carrying 3
    // and the node made for 3 carrying 4. The node made for 4 stays behind as the dummy, so it is
    // missing here and must not be freed with the others.
    std::vector<AtomicNode*> out = {second};
    while (AtomicNode* n = queue->Dequeue())
    {
        order.push_back(Id(n));
        out.push_back(n);
    }
    EXPECT_EQ((std::vector<intptr_t>{5, 3, 4}), order);

    DestroyAtomicQueue(queue, kMemThread); // frees the dummy (now the last node enqueued)
    FreeNodes(out);
}

TEST(AtomicQueue, ManyProducersAndConsumersKeepEachProducersOrder)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    const int kProducers = 3, kConsumers = 3, kPerProducer = 20000;
    const int kTotal = kProducers * kPerProducer;
    std::vector<AtomicNode*> nodes;
    // Ids rise within each producer's slice, and the extra value names the producer: producer 1
    // has ids 20000 to 39999.
    for (int p = 0; p < kProducers; ++p)
        for (int i = 0; i < kPerProducer; ++i)
            nodes.push_back(NewNode(p * kPerProducer + i, p));
    std::vector<std::vector<AtomicNode*>> received(kConsumers);
    std::atomic<int> taken{0};
    std::atomic<bool> outOfOrder{false};
    RunOnThreads(kProducers + kConsumers, [&](int index) {
        if (index < kProducers)
        {
            AtomicNode** mine = &nodes[index * kPerProducer];
            for (int i = 0; i < kPerProducer;)
            {
                // The index runs 0, 3, 4, 5, 8 and so on, mixing chains of three with two single
                // nodes. Both ways of enqueuing must keep the producer's order.
                if (i % 5 == 0 && i + 2 < kPerProducer)
                {
                    mine[i]->_next = mine[i + 1];
                    mine[i + 1]->_next = mine[i + 2];
                    queue->EnqueueAll(mine[i], mine[i + 2]);
                    i += 3;
                }
                else
                {
                    queue->Enqueue(mine[i]);
                    ++i;
                }
            }
        }
        else
        {
            std::vector<AtomicNode*>& mine = received[index - kProducers];
            // Kept per consumer and per producer. Starting at -1 lets id 0 pass the check as the
            // first one seen.
            intptr_t lastSeen[kProducers] = {-1, -1, -1};
            while (taken.load() < kTotal)
            {
                AtomicNode* node = queue->Dequeue();
                if (node == nullptr)
                    continue;
                intptr_t producer = Extra(node);
                // Other consumers take items in between, so gaps are normal, but the ids one
                // consumer sees from one producer must still rise.
                if (Id(node) <= lastSeen[producer])
                    outOfOrder = true;
                lastSeen[producer] = Id(node);
                mine.push_back(node); // kept, not freed: other consumers may still read it
                taken.fetch_add(1);
            }
        }
    });
    EXPECT_FALSE(outOfOrder.load());
    std::vector<intptr_t> ids;
    // The set handed out differs from nodes: it includes the queue's first dummy and lacks the
    // last node enqueued, which is freed with the queue. Freeing nodes instead would free that
    // last one twice and leak the first dummy.
    std::vector<AtomicNode*> handedOut;
    for (auto& list : received)
        for (AtomicNode* node : list)
        {
            ids.push_back(Id(node));
            handedOut.push_back(node);
        }
    ExpectEachIdOnce(ids, kTotal);
    EXPECT_TRUE(queue->IsEmpty());
    DestroyAtomicQueue(queue, kMemThread);
    FreeNodes(handedOut);
}

TEST(AtomicList, AddAndClearOnlySucceedWhileTheTagHolds)
{
    AtomicList list;
    list.Init();
    EXPECT_EQ(0, list.Tag());
    AtomicNode* a = NewNode(1);
    AtomicNode* b = NewNode(2);
    AtomicNode* c = NewNode(3);

    // The arguments are the first and last node of the chain and the tag the caller expects. A
    // single node is both first and last, and a successful Add leaves the tag as it was.
    EXPECT_TRUE(list.Add(a, a, 0));
    b->_next = c;
    EXPECT_TRUE(list.Add(b, c, 0)); // b -> c -> a
    int64_t tag = -1;
    EXPECT_EQ(b, list.Load(tag));
    EXPECT_EQ(0, tag);
    EXPECT_EQ(a, c->Next());

    // A stale tag: nothing changes.
    AtomicNode* d = NewNode(4);
    EXPECT_FALSE(list.Add(d, d, 7));
    EXPECT_EQ(b, list.Load(tag));
    EXPECT_EQ(0, tag);

    // ClearIfUnchanged needs both the first node and the tag.
    EXPECT_EQ(nullptr, list.ClearIfUnchanged(b, 1));
    EXPECT_EQ(nullptr, list.ClearIfUnchanged(c, 0));
    EXPECT_EQ(b, list.Load(tag));
    // Only with both matching is the chain detached, and the tag then steps from 0 to 1, so an Add
    // still expecting 0 would be refused.
    EXPECT_EQ(b, list.ClearIfUnchanged(b, 0));
    EXPECT_EQ(nullptr, list.Load(tag));
    EXPECT_EQ(1, tag);

    // Set and Clear replace whatever is there.
    list.Set(d, 6);
    EXPECT_EQ(6, list.Tag());
    EXPECT_EQ(d, list.Clear(8));
    EXPECT_EQ(nullptr, list.Load(tag));
    EXPECT_EQ(8, tag);
    // Tag 6 was valid until Clear moved it to 8, so an Add that still holds the old value is
    // refused even though the list is empty.
    EXPECT_FALSE(list.Add(a, a, 6));

    std::vector<AtomicNode*> nodes = {a, b, c, d};
    FreeNodes(nodes);
}

TEST(AtomicList, ConcurrentAddsAreAllKeptUntilTheTagMoves)
{
    AtomicList list;
    list.Init();
    // The list starts empty at tag 4, and no thread changes the tag, so contention alone must
    // never make an Add fail.
    list.Set(nullptr, 4);
    const int kThreads = 6, kPerThread = 5000;
    std::vector<AtomicNode*> nodes;
    for (int i = 0; i < kThreads * kPerThread; ++i)
        nodes.push_back(NewNode(i));
    std::atomic<int> added{0};
    RunOnThreads(kThreads, [&](int index) {
        for (int i = 0; i < kPerThread; ++i)
        {
            AtomicNode* node = nodes[index * kPerThread + i];
            if (list.Add(node, node, 4))
                added.fetch_add(1);
        }
    });
    EXPECT_EQ(kThreads * kPerThread, added.load());
    std::vector<intptr_t> ids;
    // Clear detaches the whole chain and moves the tag to 5 in one call; the chain is then walked
    // privately.
    for (AtomicNode* n = list.Clear(5); n != nullptr; n = n->Next())
        ids.push_back(Id(n));
    ExpectEachIdOnce(ids, kThreads * kPerThread);
    FreeNodes(nodes);
}
