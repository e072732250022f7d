#include "convert_fixture.h"
#include "fixtures/gated_engine.h"
#include "fixtures/run_plan.h"

#include <set>
#include <thread>

namespace {

class ChainTest : public ConvertTest {
protected:
    void SetUp() override
    {
        ConvertTest::SetUp();
        Project->ConvertorClass = GatedEngine(gate);
    }
    void TearDown() override
    {
        gate->SetPasses(-1); // a test that failed while holding its workers lets them end
        ConvertTest::TearDown();
    }

    void AddJobs(TztBatch& batch, int count)
    {
        for (int i = 0; i < count; ++i)
            batch.Add(Root + "in/" + std::to_string(i) + ".ppt");
        batch.AddFile(Root + "in/last.ppt");
    }

    std::shared_ptr<FakeEngineGate> gate = std::make_shared<FakeEngineGate>();
};

TEST_F(ChainTest, ThreadsCountAndTheJobsDecideTheWorkersAndTheirNotifications)
{
    struct CountCase {
        std::string threads;
        int jobs;
        std::vector<int> workerCounts; // of the workers started, from the head
    };
    const CountCase cases[] = {
        {"3", 9, {3, 2, 1}},
        {"1", 9, {1}},
        {"2", 1, {2}},                     // no worker for a job that is not there
        {"64", 5, {64, 63, 62, 61, 60}},   // never more than the jobs
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ThreadsCount=" + c.threads);
        Project->SetOptionValue("ThreadsCount", c.threads);
        TztBatch batch;
        AddJobs(batch, c.jobs - 1);
        std::mutex seenLock;
        std::multiset<int32_t> seen;
        PlanFromStore(batch);
        auto head = TztConvertor::CreateForBatch(batch, Root + "out/", [&](TztBatch&, TztNode& node) {
            std::lock_guard<std::mutex> lock(seenLock);
            seen.insert(node.Index);
        });
        EXPECT_EQ(batch.TargetDir(), Root + "out/");

        int notifications = 0;
        std::set<std::thread::id> notifiedOn;
        head->SetFinishHandler([&] {
            ++notifications;
            notifiedOn.insert(std::this_thread::get_id());
        });
        // Every worker holds its first job until released: those that could start have started.
        const int expected = static_cast<int>(c.workerCounts.size());
        gate->SetPasses(0);
        head->Start();
        ASSERT_TRUE(gate->WaitUntil([&] { return gate->Waiting == expected; }));
        EXPECT_EQ(head->StartedCount(), expected);
        gate->SetPasses(-1);
        ASSERT_TRUE(Dispatcher.WaitFor([&] { return notifications == head->StartedCount(); }, 60000));
        ASSERT_TRUE(ChainFinished(head));
        Dispatcher.ProcessPending();

        std::vector<int> workerCounts;
        for (auto worker = head; worker; worker = worker->NextWorker())
            workerCounts.push_back(worker->WorkerCount);
        EXPECT_EQ(workerCounts, c.workerCounts);
        EXPECT_EQ(notifications, expected);
        EXPECT_EQ(notifiedOn, std::set<std::thread::id>{std::this_thread::get_id()});
        std::lock_guard<std::mutex> lock(seenLock);
        EXPECT_EQ(seen.size(), size_t(c.jobs));
        EXPECT_EQ(std::set<int32_t>(seen.begin(), seen.end()).size(), size_t(c.jobs)) << "every job exactly once";
    }
}

TEST_F(ChainTest, StopLetsEveryWorkerFinishItsJobAndTakeNoOther)
{
    Project->SetOptionValue("ThreadsCount", "3");
    TztBatch batch;
    AddJobs(batch, 8);
    std::atomic<int> reported{0};
    PlanFromStore(batch);
    auto head = TztConvertor::CreateForBatch(batch, Root + "out/", [&](TztBatch&, TztNode& node) {
        EXPECT_EQ(node.Status, 1);
        ++reported;
    });
    int notifications = 0;
    head->SetFinishHandler([&] { ++notifications; });
    gate->SetPasses(0);
    head->Start();
    ASSERT_TRUE(gate->WaitUntil([&] { return gate->Waiting == 3; }));
    head->Stop();
    for (auto worker = head; worker; worker = worker->NextWorker())
        EXPECT_TRUE(worker->Terminated());
    EXPECT_EQ(head->StartedCount(), 3);
    gate->SetPasses(-1);
    ASSERT_TRUE(Dispatcher.WaitFor([&] { return notifications == 3; }, 60000));
    ASSERT_TRUE(ChainFinished(head));
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(gate->Threads.size(), 3u);
    EXPECT_EQ(batch.NextIndex(), 3) << "the other jobs stay queued";
}

} // namespace
