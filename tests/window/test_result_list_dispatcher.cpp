#include "deckcvt/window/ztQtDispatcher.h"
#include "qt_app.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(QtDispatcherTest, SynchronizeRunsOnTheGuiThreadAndPassesErrorsBack)
{
    TestApp();
    TztQtDispatcher dispatcher;
    QThread* ranOn = nullptr;
    std::string error;
    std::atomic<bool> done{false};
    std::thread caller([&] {
        dispatcher.Synchronize([&] { ranOn = QThread::currentThread(); });
        try {
            dispatcher.Synchronize([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents();
    caller.join();
    EXPECT_EQ(ranOn, qApp->thread());
    EXPECT_EQ(error, "refused");

    bool direct = false;
    dispatcher.Synchronize([&] { direct = true; });
    EXPECT_TRUE(direct) << "on the GUI thread the call runs at once";
}

TEST(QtDispatcherTest, QueuedCallsRunInOrderLater)
{
    TestApp();
    TztQtDispatcher dispatcher;
    std::vector<int> order;
    std::thread caller([&] {
        for (int i = 0; i < 3; ++i)
            dispatcher.Queue([&order, i] { order.push_back(i); });
    });
    caller.join();
    dispatcher.Queue([&order] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
