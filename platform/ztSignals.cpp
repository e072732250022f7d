#include "platform/ztSignals.h"

#include "platform/ztDispatcher.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int IgnoredSignals[] = {SIGPIPE, SIGUSR1, SIGUSR2};

// The pipe's end the handler writes each stop signal's number to; -1 while nobody watches.
std::atomic<int> signalOutput{-1};
// The stop signals caught since the watching began, counted before each one's number is written:
// the watcher may read a signal only after the main thread began stopping, and this count tells
// whether it arrived before.
std::atomic<unsigned> signalsCaught{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used in a signal handler");
struct sigaction previous[NSIG];

void OnStopSignal(int signal)
{
    const int saved = errno;
    const int output = signalOutput.load();
    if (output >= 0) {
        signalsCaught.fetch_add(1);
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t written = write(output, &number, 1);
    }
    errno = saved;
}

void SetAction(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, &previous[signal]);
}

} // namespace

TztStopSignals::TztStopSignals(THandler Stop, THandler Again)
    : stop_(std::move(Stop)), again_(std::move(Again)),
      takenUp_(std::make_shared<std::atomic<unsigned>>(std::numeric_limits<unsigned>::max()))
{
    for (int signal : IgnoredSignals)
        SetAction(signal, SIG_IGN);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return; // the stop signals keep their default: they end the program
    fcntl(ends[1], F_SETFL, O_NONBLOCK); // the handler never waits
    input_ = ends[0];
    signalsCaught = 0;
    signalOutput = ends[1];
    watcher_ = std::thread([this] { Watch(input_); });
    for (int signal : StopSignals)
        SetAction(signal, OnStopSignal);
}

TztStopSignals::~TztStopSignals()
{
    for (int signal : StopSignals)
        sigaction(signal, &previous[signal], nullptr);
    for (int signal : IgnoredSignals)
        sigaction(signal, &previous[signal], nullptr);
    const int output = signalOutput.exchange(-1);
    if (output >= 0)
        close(output); // the watcher reads the pipe's end and leaves
    if (watcher_.joinable())
        watcher_.join();
    if (input_ >= 0)
        close(input_);
}

void TztStopSignals::Watch(int Input)
{
    unsigned received = 0;
    for (;;) {
        unsigned char number = 0;
        const ssize_t got = read(Input, &number, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1)
            return;
        if (++received == 1) {
            MainDispatcher().Queue([stop = stop_, takenUp = takenUp_, number] {
                *takenUp = signalsCaught.load();
                stop(number);
            });
        } else if (received > 2 || received > *takenUp_) {
            // a third signal, or one caught after Stop began (the n-th byte read is the n-th caught)
            again_(number);
        }
    }
}

std::string TztStopSignals::Name(int Signal)
{
    const char* name = sigabbrev_np(Signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(Signal);
}
