// Hand-over of items between threads and between processes, the guarded stack
// and the permissions lock. Every wait of a test is bounded: a waiter that does
// not finish in time is released with end tokens and the test fails.
#include "ochaine.h"
#include "omsgs.h"
#include "ostack.h"
#include "othread.h"
#include "otools.h"
#include "process_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

struct Item
{
    void* next;
    void* prev;
    int iValue;
};

constexpr int kTimeoutMs = 10000;

// Runs a body that waits in a thread; when it has not finished within the
// time, calls release (which posts end tokens) so that the thread can be
// joined, and reports false.
bool finishesWithin(const std::function<void()>& body, int iTimeoutMs, const std::function<void()>& release)
{
    std::promise<void> done;
    std::future<void> future = done.get_future();
    std::thread thread([&] {
        body();
        done.set_value();
    });
    bool boInTime = future.wait_for(std::chrono::milliseconds(iTimeoutMs)) == std::future_status::ready;
    if (!boInTime)
        release();
    thread.join();
    return boInTime;
}

// Takes items until an end token; their values in the order received.
std::vector<int> takeUntilEnd(pthreadsem* psem, ochaine* pchaine)
{
    std::vector<int> values;
    for (;;) {
        int32_t iErr = -1;
        Item* pitem = static_cast<Item*>(othreadSemWait(psem, pchaine, &iErr));
        EXPECT_EQ(iErr, 0);
        if (pitem == nullptr)
            return values;
        values.push_back(pitem->iValue);
    }
}

// Whether the thread sleeps in the kernel (state S of its stat line).
bool threadSleeps(pid_t tid)
{
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t ul = line.rfind(')');
    return ul != std::string::npos && ul + 2 < line.size() && line[ul + 2] == 'S';
}

std::vector<int> range(int n)
{
    std::vector<int> values(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        values[static_cast<size_t>(i)] = i;
    return values;
}

class Othread : public testing::Test
{
protected:
    void SetUp() override { EXPECT_EQ(othreadInitPermissions(), 0); }
};

// ---------------------------------------------------------------------------
// Within one process.

TEST_F(Othread, InProcessFormHandsItemsOverInPostingOrderAcrossThreads)
{
    constexpr int kCount = 2000;
    pthreadsem sem;
    ochaine chaine;
    ochaineInit(&chaine, sizeof(Item), nullptr, nullptr);
    ASSERT_EQ(othreadSemInit(&sem, 0, 0), 0);
    std::vector<Item> items(kCount);
    std::vector<int> received;
    std::thread producer([&] {
        for (int i = 0; i < kCount; i++) {
            items[static_cast<size_t>(i)].iValue = i;
            EXPECT_EQ(othreadSemPost(&sem, &chaine, &items[static_cast<size_t>(i)]), 0);
        }
        EXPECT_EQ(othreadSemPost(&sem, &chaine, nullptr), 0);
    });
    EXPECT_TRUE(finishesWithin([&] { received = takeUntilEnd(&sem, &chaine); }, kTimeoutMs,
                               [&] { EXPECT_EQ(othreadSemPost(&sem, &chaine, nullptr), 0); }));
    producer.join();
    EXPECT_EQ(received, range(kCount));
    othreadSemDelete(&sem);
}

TEST_F(Othread, InProcessEndTokenReleasesEveryWaiterUntilItemsCome)
{
    pthreadsem sem;
    ochaine chaine;
    ochaineInit(&chaine, sizeof(Item), nullptr, nullptr);
    ASSERT_EQ(othreadSemInit(&sem, 0, 0), 0);
    // Three waiters on an empty chain all get none from one end token.
    std::atomic<int> iNone{0};
    auto waiters = [&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; i++)
            threads.emplace_back([&] {
                int32_t iErr;
                if (othreadSemWait(&sem, &chaine, &iErr) == nullptr)
                    iNone++;
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(othreadSemPost(&sem, &chaine, nullptr), 0);
        for (std::thread& thread : threads)
            thread.join();
    };
    ASSERT_TRUE(finishesWithin(waiters, kTimeoutMs, [&] {
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(othreadSemPost(&sem, &chaine, nullptr), 0);
    }));
    EXPECT_EQ(iNone, 3);

    // A later waiter gets none at once; an item posted afterwards comes first.
    int32_t iErr;
    EXPECT_EQ(othreadSemWait(&sem, &chaine, &iErr), nullptr);
    Item item = {nullptr, nullptr, 7};
    EXPECT_EQ(othreadSemPost(&sem, &chaine, &item), 0);
    EXPECT_EQ(othreadSemWait(&sem, &chaine, &iErr), &item);
    EXPECT_EQ(othreadSemWait(&sem, &chaine, &iErr), nullptr);
    othreadSemDelete(&sem);
}

// Two items in one post wake a waiter of the empty chain, and come in the
// order given, before an end token; a try never waits.
TEST_F(Othread, TwoItemsInOnePostWakeAWaiterAndComeInOrder)
{
    pthreadsem sem;
    ochaine chaine;
    ochaineInit(&chaine, sizeof(Item), nullptr, nullptr);
    ASSERT_EQ(othreadSemInit(&sem, 0, 0), 0);
    Item a = {nullptr, nullptr, 1}, b = {nullptr, nullptr, 2};
    int32_t iErr = 0;
    EXPECT_EQ(othreadSemTryWait(&sem, &chaine, &iErr), nullptr);
    EXPECT_EQ(iErr, OTHREAD_E_SEM | EAGAIN);
    std::vector<int> received;
    EXPECT_TRUE(finishesWithin(
        [&] {
            std::atomic<pid_t> tid{0};
            std::thread waiter([&] {
                tid = static_cast<pid_t>(syscall(SYS_gettid));
                int32_t iWaitErr = -1;
                auto* p = static_cast<Item*>(othreadSemWait(&sem, &chaine, &iWaitErr));
                received.push_back(p != nullptr ? p->iValue : 0);
                p = static_cast<Item*>(othreadSemTryWait(&sem, &chaine, &iWaitErr));
                received.push_back(p != nullptr ? p->iValue : 0);
                EXPECT_EQ(iWaitErr, 0);
            });
            // The waiter is asleep on the empty chain before the post.
            EXPECT_TRUE(eventually([&] { return tid != 0 && threadSleeps(tid); }, kTimeoutMs));
            othreadSemPostTwo(&sem, &chaine, &a, &b);
            waiter.join();
        },
        kTimeoutMs, [&] { EXPECT_EQ(othreadSemPost(&sem, &chaine, nullptr), 0); }));
    EXPECT_EQ(received, (std::vector<int>{1, 2}));
    EXPECT_EQ(chaine.iItemCount, 0);
    // An end token: none without an error, and it stays.
    EXPECT_EQ(othreadSemPost(&sem, &chaine, nullptr), 0);
    for (int i = 0; i < 2; i++) {
        iErr = -1;
        EXPECT_EQ(othreadSemTryWait(&sem, &chaine, &iErr), nullptr);
        EXPECT_EQ(iErr, 0);
    }
    othreadSemDelete(&sem);
}

// Several items posted while several threads sleep on the chain each wake a
// waiter: none stays in the chain while a waiter sleeps. Each burst is posted
// with every waiter asleep, in single and two-item posts, and must be taken
// whole before the next; a waiter keeps its item until then, as a consumer
// keeps the buffer it fills, so one waiter woken for all would strand the
// rest.
TEST_F(Othread, EveryItemOfABurstReachesOneOfTheSleepingWaiters)
{
    constexpr int kWaiters = 4;
    constexpr int kRounds = 30;
    pthreadsem sem;
    ochaine chaine;
    ochaineInit(&chaine, sizeof(Item), nullptr, nullptr);
    ASSERT_EQ(othreadSemInit(&sem, 0, 0), 0);
    std::vector<Item> items(kRounds * kWaiters);
    std::atomic<int> iTaken{0};
    std::atomic<int> iRound{0};
    std::atomic<pid_t> atid[kWaiters] = {};
    std::vector<std::vector<int>> received(kWaiters);
    std::vector<std::thread> waiters;
    for (int w = 0; w < kWaiters; w++)
        waiters.emplace_back([&, w] {
            atid[w] = static_cast<pid_t>(syscall(SYS_gettid));
            for (;;) {
                int32_t iErr = -1;
                auto* p = static_cast<Item*>(othreadSemWait(&sem, &chaine, &iErr));
                if (p == nullptr)
                    return;
                received[static_cast<size_t>(w)].push_back(p->iValue);
                int iHeld = iRound;
                iTaken++;
                iRound.wait(iHeld);
            }
        });
    auto allAsleep = [&] {
        for (auto& tid : atid)
            if (tid == 0 || !threadSleeps(tid))
                return false;
        return true;
    };
    int iPosted = 0;
    bool boOk = true;
    for (int r = 0; r < kRounds && boOk; r++) {
        boOk = eventually(allAsleep, kTimeoutMs);
        // 2, 3 or 4 items: one post each, or a pair and the rest alone.
        int iBurst = 2 + r % 3;
        int i = 0;
        if (r % 2 == 1) {
            items[size_t(iPosted)].iValue = iPosted;
            items[size_t(iPosted) + 1].iValue = iPosted + 1;
            othreadSemPostTwo(&sem, &chaine, &items[size_t(iPosted)], &items[size_t(iPosted) + 1]);
            iPosted += 2;
            i = 2;
        }
        for (; i < iBurst; i++) {
            items[size_t(iPosted)].iValue = iPosted;
            EXPECT_EQ(othreadSemPost(&sem, &chaine, &items[size_t(iPosted)]), 0);
            iPosted++;
        }
        boOk = boOk && eventually([&] { return iTaken == iPosted; }, kTimeoutMs);
        EXPECT_TRUE(boOk) << "round " << r << ": " << iPosted - iTaken << " of " << iBurst << " items left";
        iRound++;
        iRound.notify_all();
    }
    EXPECT_EQ(othreadSemPost(&sem, &chaine, nullptr), 0);
    for (std::thread& thread : waiters)
        thread.join();
    std::vector<int> all;
    for (auto& values : received)
        all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, range(iPosted));
    othreadSemDelete(&sem);
}

TEST_F(Othread, GuardedStackGivesTheLastPointerPostedFirst)
{
    pthreadsem sem;
    ostack stack = {};
    ASSERT_EQ(ostackInit(&stack, 4), 1);
    ASSERT_EQ(othreadSemInit(&sem, 0, 0), 0);
    int a = 1, b = 2;
    othreadStackPost(&sem, &stack, &a);
    othreadStackPost(&sem, &stack, &b);
    int32_t iErr = -1;
    EXPECT_EQ(othreadStackWait(&sem, &stack, &iErr), &b);
    EXPECT_EQ(othreadStackWait(&sem, &stack, &iErr), &a);
    EXPECT_EQ(iErr, 0);

    // A waiter on the empty stack wakes for the next post.
    void* pTaken = nullptr;
    EXPECT_TRUE(finishesWithin(
        [&] {
            std::thread poster([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                othreadStackPost(&sem, &stack, &a);
            });
            pTaken = othreadStackWait(&sem, &stack, &iErr);
            poster.join();
        },
        kTimeoutMs, [&] { othreadStackPost(&sem, &stack, nullptr); }));
    EXPECT_EQ(pTaken, &a);
    othreadSemDelete(&sem);
    ostackDelete(&stack);
}

// ---------------------------------------------------------------------------
// Between processes: the record, the chain and the items in shared memory.

constexpr int kSharedItems = 500;

struct Shared
{
    pthreadsem sem;
    ochaine chaine;
    Item items[kSharedItems];
};

class OthreadShared : public Othread
{
protected:
    int iShm = -1;
    Shared* pshared = nullptr;

    void SetUp() override
    {
        Othread::SetUp();
        iShm = shmget(IPC_PRIVATE, sizeof(Shared), IPC_CREAT | 0600);
        ASSERT_NE(iShm, -1);
        void* pv = shmat(iShm, nullptr, 0);
        ASSERT_NE(pv, reinterpret_cast<void*>(-1));
        pshared = static_cast<Shared*>(pv);
        std::memset(pshared, 0, sizeof(Shared));
        ochaineInit(&pshared->chaine, sizeof(Item), nullptr, nullptr);
        for (int i = 0; i < kSharedItems; i++)
            pshared->items[i].iValue = i;
    }

    void TearDown() override
    {
        if (pshared != nullptr)
            shmdt(pshared);
        if (iShm != -1)
            shmctl(iShm, IPC_RMID, nullptr);
    }

    void post(void* pitem) { EXPECT_EQ(othreadSemPost(&pshared->sem, &pshared->chaine, pitem), 0); }
};

int producerProc(void* pv)
{
    Shared* pshared = static_cast<Shared*>(pv);
    for (int i = 0; i < kSharedItems; i++)
        if (othreadSemPost(&pshared->sem, &pshared->chaine, &pshared->items[i]) != 0)
            return 1;
    return othreadSemPost(&pshared->sem, &pshared->chaine, nullptr);
}

TEST_F(OthreadShared, ItemsCrossProcessesInPostingOrderAndEachEndTokenEndsOneWaiter)
{
    ASSERT_EQ(othreadSemInit(&pshared->sem, 0, 1), 0);
    pid_t pidProducer = oforkFork(producerProc, pshared);
    ASSERT_GT(pidProducer, 0);
    std::vector<int> received;
    EXPECT_TRUE(finishesWithin([&] { received = takeUntilEnd(&pshared->sem, &pshared->chaine); }, kTimeoutMs,
                               [&] { post(nullptr); }));
    int iStatus;
    ASSERT_TRUE(waitChild(pidProducer, &iStatus, kTimeoutMs));
    EXPECT_EQ(iStatus, 0);
    EXPECT_EQ(received, range(kSharedItems));

    // The token is used up: a second waiter sleeps until a second token.
    std::atomic<bool> boReturned{false};
    void* pTaken = &received;
    EXPECT_TRUE(finishesWithin(
        [&] {
            std::thread waiter([&] {
                int32_t iErr;
                pTaken = othreadSemWait(&pshared->sem, &pshared->chaine, &iErr);
                boReturned = true;
            });
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_FALSE(boReturned);
            post(nullptr);
            waiter.join();
        },
        kTimeoutMs, [&] { post(nullptr); }));
    EXPECT_EQ(pTaken, nullptr);
    othreadSemDelete(&pshared->sem);
}

// The lock of the shared form is given back by the system when its holder
// dies, and a process that posted and ended leaves it free: the lock's
// operations undo each other exactly.
TEST_F(OthreadShared, LockOfAProcessThatEndsOrDiesIsFree)
{
    ASSERT_EQ(othreadSemInit(&pshared->sem, 0, 1), 0);
    pid_t pidProducer = oforkFork(producerProc, pshared);
    int iStatus = -1;
    ASSERT_TRUE(waitChild(pidProducer, &iStatus, kTimeoutMs));
    EXPECT_EQ(semctl(pshared->sem.iSemId, pshared->sem.iSemNum, GETVAL), 1);

    // A process killed while it holds the lock, as inside a post.
    pid_t pidHolder = forkRun([&] {
        struct sembuf op = {static_cast<unsigned short>(pshared->sem.iSemNum), -1, SEM_UNDO};
        semop(pshared->sem.iSemId, &op, 1);
        raise(SIGKILL);
        return 0;
    });
    ASSERT_TRUE(waitChild(pidHolder, &iStatus, kTimeoutMs));
    EXPECT_TRUE(WIFSIGNALED(iStatus));
    EXPECT_EQ(semctl(pshared->sem.iSemId, pshared->sem.iSemNum, GETVAL), 1);

    std::vector<int> received;
    EXPECT_TRUE(finishesWithin([&] { received = takeUntilEnd(&pshared->sem, &pshared->chaine); }, kTimeoutMs,
                               [&] { post(nullptr); }));
    EXPECT_EQ(received, range(kSharedItems));
    othreadSemDelete(&pshared->sem);
}

TEST_F(OthreadShared, InitialCountLetsItemsAlreadyInTheChainThrough)
{
    ochaineAppend(&pshared->chaine, &pshared->items[0]);
    ochaineAppend(&pshared->chaine, &pshared->items[1]);
    ASSERT_EQ(othreadSemInit(&pshared->sem, 2, 1), 0);
    std::vector<int> received;
    EXPECT_TRUE(finishesWithin(
        [&] {
            for (int i = 0; i < 2; i++) {
                int32_t iErr;
                received.push_back(static_cast<Item*>(othreadSemWait(&pshared->sem, &pshared->chaine, &iErr))->iValue);
            }
        },
        kTimeoutMs,
        [&] {
            post(&pshared->items[2]);
            post(&pshared->items[3]);
        }));
    EXPECT_EQ(received, (std::vector<int>{0, 1}));
    othreadSemDelete(&pshared->sem);
}

void _onSignal(int) {}

TEST_F(OthreadShared, WaitInterruptedBySignalGoesOnWaiting)
{
    struct sigaction sa = {}, saOld;
    sa.sa_handler = _onSignal; // no SA_RESTART: the semaphore operation fails with EINTR
    sigaction(SIGUSR1, &sa, &saOld);
    ASSERT_EQ(othreadSemInit(&pshared->sem, 0, 1), 0);
    void* pTaken = nullptr;
    int32_t iErr = -1;
    EXPECT_TRUE(finishesWithin(
        [&] {
            std::thread waiter([&] { pTaken = othreadSemWait(&pshared->sem, &pshared->chaine, &iErr); });
            for (int i = 0; i < 5; i++) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                pthread_kill(waiter.native_handle(), SIGUSR1);
            }
            post(&pshared->items[9]);
            waiter.join();
        },
        kTimeoutMs, [&] { post(nullptr); }));
    EXPECT_EQ(pTaken, &pshared->items[9]);
    EXPECT_EQ(iErr, 0);
    sigaction(SIGUSR1, &saOld, nullptr);
    othreadSemDelete(&pshared->sem);
}

// The set is private to the user and registered with the message server from
// its creation to its deletion; afterwards it is gone and a wait fails.
TEST_F(OthreadShared, SetIsPrivateAndRegisteredUntilDeleted)
{
    int iQueue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    ASSERT_NE(iQueue, -1);
    gmsgid = iQueue;
    ASSERT_EQ(othreadSemInit(&pshared->sem, 0, 1), 0);
    int iSet = pshared->sem.iSemId;
    struct semid_ds ds;
    ASSERT_EQ(semctl(iSet, 0, IPC_STAT, &ds), 0);
    EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
    othreadSemDelete(&pshared->sem);
    gmsgid = -1;

    // What the server was told: the set (kind 1) stored, then deleted.
    for (int32_t iType : {OMSGS_TYPE_STORE_IPC, OMSGS_TYPE_DELETE_IPC}) {
        omsgsMessage msg;
        ASSERT_EQ(msgrcv(iQueue, &msg, OMSGS_RECEIVE_SIZE, 1, IPC_NOWAIT), OMSGS_HEADER_SIZE + 9);
        int32_t aiPayload[2];
        std::memcpy(aiPayload, msg.acText, sizeof(aiPayload));
        EXPECT_EQ(msg.iType, iType);
        EXPECT_EQ(aiPayload[0], OMSGS_IPC_SEM);
        EXPECT_EQ(aiPayload[1], iSet);
    }
    msgctl(iQueue, IPC_RMID, nullptr);
    EXPECT_FALSE(sysvExists({"sem", iSet}));

    int32_t iErr = 0;
    EXPECT_EQ(othreadSemWait(&pshared->sem, &pshared->chaine, &iErr), nullptr);
    EXPECT_TRUE(iErr == (OTHREAD_E_SEM | EINVAL) || iErr == (OTHREAD_E_SEM | EIDRM)) << std::hex << iErr;
}

// ---------------------------------------------------------------------------
// The permissions lock.

int lockInChild(void*)
{
    othreadLockPermissions();
    othreadUnlockPermissions();
    return 0;
}

// A waiter that must look after the poster from time to time: the timed wait
// gives up with ETIMEDOUT when nothing came, and takes what comes in time.
TEST_F(OthreadShared, TimedWaitEndsWithoutAnItemOrTakesOneInBothForms)
{
    pthreadsem semLocal;
    ochaine chaineLocal;
    ochaineInit(&chaineLocal, sizeof(Item), nullptr, nullptr);
    ASSERT_EQ(othreadSemInit(&semLocal, 0, 0), 0);
    ASSERT_EQ(othreadSemInit(&pshared->sem, 0, 1), 0);
    struct Form
    {
        pthreadsem* psem;
        ochaine* pchaine;
    };
    Item item{nullptr, nullptr, 7};
    for (Form form : {Form{&semLocal, &chaineLocal}, Form{&pshared->sem, &pshared->chaine}}) {
        int32_t iErr = 0;
        auto tStart = std::chrono::steady_clock::now();
        EXPECT_EQ(othreadSemTimedWait(form.psem, form.pchaine, 100, &iErr), nullptr);
        EXPECT_EQ(iErr, OTHREAD_E_SEM | ETIMEDOUT);
        EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(90));
        std::thread poster([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(othreadSemPost(form.psem, form.pchaine, &item), 0);
        });
        void* pitem = othreadSemTimedWait(form.psem, form.pchaine, kTimeoutMs, &iErr);
        poster.join();
        EXPECT_EQ(pitem, &item);
        EXPECT_EQ(iErr, 0);
        EXPECT_EQ(form.pchaine->iItemCount, 0);
    }
    othreadSemDelete(&pshared->sem);
    othreadSemDelete(&semLocal);
}

TEST_F(Othread, ForkedChildHasAPermissionsLockOfItsOwn)
{
    // Held by the parent at the fork: the child's lock is a new one.
    othreadLockPermissions();
    pid_t pid = oforkFork(lockInChild, nullptr);
    int iStatus = -1;
    bool boEnded = waitChild(pid, &iStatus, kTimeoutMs);
    othreadUnlockPermissions();
    ASSERT_TRUE(boEnded);
    EXPECT_EQ(iStatus, 0);
}

using OthreadDeathTest = Othread;

TEST_F(OthreadDeathTest, PermissionsLockOfAnotherProcessIsAnInvariantFailure)
{
    // The death test's child runs with the parent's lock, which is not its own.
    EXPECT_DEATH(othreadLockPermissions(), "gpidPerm == getpid");
}

// A guarded stack is a hand-over within one process: one posted through the
// inter-process form is a misuse, caught before its mutex is touched.
TEST_F(OthreadDeathTest, StackPostThroughTheInterProcessFormIsAnInvariantFailure)
{
    pthreadsem sem{};
    sem.boShared = 1;
    ostack stack = {};
    ASSERT_EQ(ostackInit(&stack, 4), 1);
    int a = 1;
    EXPECT_DEATH(othreadStackPost(&sem, &stack, &a), "boShared");
    ostackDelete(&stack);
}

// The same holds for the two-item post and the try.
TEST_F(OthreadDeathTest, TwoItemPostAndTryThroughTheInterProcessFormAreInvariantFailures)
{
    pthreadsem sem{};
    sem.boShared = 1;
    ochaine chaine;
    ochaineInit(&chaine, sizeof(Item), nullptr, nullptr);
    Item a = {nullptr, nullptr, 1}, b = {nullptr, nullptr, 2};
    int32_t iErr = 0;
    EXPECT_DEATH(othreadSemPostTwo(&sem, &chaine, &a, &b), "boShared");
    EXPECT_DEATH(othreadSemTryWait(&sem, &chaine, &iErr), "boShared");
}

} // namespace
