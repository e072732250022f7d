/*
 * Runs TztWorkBase workers against a batch and checks how they share, finish and abandon jobs. A
 * test passes a function as the job; the worker's thread calls it through ProcessJob for each job
 * it takes and notes the index in Seen. Tests start workers with StartWorkers, wait in
 * AllFinished, and only then read what the workers recorded, since Seen has no lock.
 */
#include "deckcvt/batch/ztBatch.h"
#include "fixtures/batch_rows.h"
#include "ztTempTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

// A worker whose job does what the test asks and records which jobs it saw.
class TztTestWorker : public TztWorkBase {
public:
    using Job = std::function<void(TztTestWorker&, TztNode&)>;

    TztTestWorker(TztBatch& batch, Job job) : TztWorkBase(batch, nullptr, 1), job_(std::move(job)) {}

    std::vector<int32_t> Seen;      // written by the worker's thread only
    std::thread::id EndedOn;

protected:
    void ProcessJob() override
    {
        // Noted before the job runs, so a job that throws still appears in Seen.
        Seen.push_back(Current->Index);
        if (job_)
            job_(*this, *Current);
    }
    void DoTerminate() override { EndedOn = std::this_thread::get_id(); }

private:
    Job job_;
};

using Workers = std::vector<std::shared_ptr<TztTestWorker>>;

// A null job makes workers that only record. The returned pointers keep the workers alive, so Seen
// can be read after their threads end.
Workers StartWorkers(TztBatch& batch, int count, const TztTestWorker::Job& job = nullptr)
{
    Workers workers;
    for (int i = 0; i < count; ++i)
        workers.push_back(std::make_shared<TztTestWorker>(batch, job));
    for (auto& worker : workers)
        worker->Resume();
    return workers;
}

// Waits for every worker to finish; false when they have not within a minute (a hang).
bool AllFinished(const Workers& workers)
{
    // One deadline covers the whole group, not a minute for each worker.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (const auto& worker : workers)
        while (!worker->Finished())
            if (std::chrono::steady_clock::now() > limit)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ExpectEachJobOnceInOrder(const Workers& workers, int jobs)
{
    // One counter per job: a job taken twice or missed leaves a value other than 1, and an index
    // outside the range makes at() throw. With no jobs both sides are 0.
    std::vector<int> times(jobs);
    for (const auto& worker : workers) {
        EXPECT_TRUE(std::is_sorted(worker->Seen.begin(), worker->Seen.end()));
        for (int32_t index : worker->Seen)
            ++times.at(index);
    }
    EXPECT_EQ(std::count(times.begin(), times.end(), 1), jobs);
}

TEST(Workers, EachJobOnceAcrossWorkersWhileTheSearchRuns)
{
    const struct {
        int workers, files;
    } cases[] = {{3, 2}, {8, 600}, {2, 0}};
    for (const auto& c : cases) {
        TztTempTree tree;
        for (int i = 0; i < c.files; ++i)
            tree.File("d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".ppt");
        TztBatch batch;
        // There is no WaitFor here, so workers can ask for jobs while files are still being found.
        batch.StartSearch(tree.Root, "", "*.ppt", true);
        const Workers workers = StartWorkers(batch, c.workers);
        ASSERT_TRUE(AllFinished(workers));
        EXPECT_EQ(batch.Count(), c.files);
        ExpectEachJobOnceInOrder(workers, c.files);
        EXPECT_TRUE(batch.Exhausted());
        for (const auto& worker : workers) {
            EXPECT_TRUE(worker->Terminated());
            EXPECT_EQ(worker->Current, nullptr);
        }
        // Three workers cannot all get one of two jobs, so at least one ends without work.
        if (c.workers > c.files)
            EXPECT_TRUE(std::any_of(workers.begin(), workers.end(), [](auto& w) { return w->Seen.empty(); }));
    }
}

TEST(Workers, ErrorOfTheProgramsKindIsRecordedInTheJobAndTheWorkerGoesOn)
{
    TztBatch batch;
    for (const char* file : {"/x/a.ppt", "/x/b.ppt", "/x/c.ppt", "/x/d.ppt"})
        batch.AddFile(file);
    const Workers workers = StartWorkers(batch, 1, [](TztTestWorker&, TztNode& node) {
        if (node.Index == 0)
            throw std::runtime_error("Convert Failed!");
        // An int is not a std::exception: the worker ends, job 2 gets no message and job 3 stays
        // in the queue.
        if (node.Index == 2)
            throw 42; // anything else ends this worker
        node.Status = 1;
    });
    ASSERT_TRUE(AllFinished(workers));
    const std::vector<BatchRow> rows = CopyRows(batch);
    // The text goes into the job while its status stays 0, and the batch's failure count does not
    // move.
    EXPECT_EQ(rows[0].Outcome(), std::make_pair(0, std::string("Convert Failed!")));
    EXPECT_EQ(rows[1].Status, 1);
    EXPECT_TRUE(rows[2].Result.empty());
    EXPECT_EQ(workers[0]->Seen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(batch.NextIndex(), 3); // the job after the ending one is left for other workers
    EXPECT_EQ(batch.FailedCount(), 0);
}

TEST(Workers, StopRequestEndsTheLoopAfterTheJobInHand)
{
    TztBatch batch;
    for (int i = 0; i < 5; ++i)
        batch.AddFile("/x/" + std::to_string(i) + ".ppt");
    // The stop is requested inside job 0, which still completes. No NextNode came back empty, so
    // the batch is not exhausted.
    const Workers workers = StartWorkers(batch, 1, [](TztTestWorker& worker, TztNode&) { worker.Terminate(); });
    ASSERT_TRUE(AllFinished(workers));
    EXPECT_EQ(workers[0]->Seen, std::vector<int32_t>{0});
    EXPECT_EQ(batch.NextIndex(), 1);
    EXPECT_FALSE(batch.Exhausted());
}

TEST(Workers, WorkerEndsOnItsOwnThreadAndFreesItselfWhenNobodyHoldsIt)
{
    TztBatch batch;
    batch.AddFile("/x/a.ppt");
    // Watches the worker without keeping it alive; the thread id is copied out because the worker
    // may be gone after the block.
    std::weak_ptr<TztTestWorker> watched;
    std::thread::id endedOn;
    {
        auto worker = std::make_shared<TztTestWorker>(batch, nullptr);
        watched = worker;
        worker->Resume();
        ASSERT_TRUE(AllFinished({worker}));
        endedOn = worker->EndedOn;
    }
    EXPECT_NE(endedOn, std::this_thread::get_id());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Finished can be true before the worker's thread has let go of its own reference, so the
    // release is polled for.
    while (!watched.expired() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(watched.expired());
}

} // namespace
