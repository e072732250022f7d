#include "platform/ztSignals.h"

#include "platform/ztDispatcher.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <time.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int IgnoredSignals[] = {SIGPIPE, SIGUSR1, SIGUSR2};

// One caught stop signal as the handler writes it to the pipe (in one write, so never split).
struct TCaught {
    int32_t Signal = 0;
    int32_t Sender = 0;  // the sending process, for a signal sent by kill; 0 otherwise (a terminal)
    int64_t AtNs = 0;    // the monotonic clock when it was caught
};
static_assert(sizeof(TCaught) <= PIPE_BUF);

// The pipe's end the handler writes each caught stop signal to; -1 while nobody watches.
std::atomic<int> signalOutput{-1};
// The stop signals caught since the watching began, counted before each one's number is written:
// the watcher may read a signal only after the main thread began stopping, and this count tells
// whether it arrived before.
std::atomic<unsigned> signalsCaught{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "used in a signal handler");
struct sigaction previous[NSIG];

void OnStopSignal(int signal, siginfo_t* info, void*)
{
    const int saved = errno;
    const int output = signalOutput.load();
    if (output >= 0) {
        signalsCaught.fetch_add(1);
        TCaught caught;
        caught.Signal = signal;
        const bool sentByProcess = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE ||
                                            info->si_code == SI_TKILL);
        caught.Sender = sentByProcess ? info->si_pid : 0;
        timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        caught.AtNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        [[maybe_unused]] const ssize_t written = write(output, &caught, sizeof caught);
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

void SetStopAction(int signal)
{
    struct sigaction action {};
    action.sa_sigaction = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(signal, &action, &previous[signal]);
}

// The same signal sent again by the process that sent First, soon after it: one request.
bool SentAgainBySameSender(const TCaught& First, const TCaught& Next, std::chrono::milliseconds Within)
{
    return First.Sender != 0 && Next.Sender == First.Sender && Next.Signal == First.Signal &&
           Next.AtNs - First.AtNs < std::chrono::nanoseconds(Within).count();
}

} // namespace

TztStopSignals::TztStopSignals(THandler Stop, THandler Again, std::chrono::milliseconds SameSenderTime)
    : stop_(std::move(Stop)), again_(std::move(Again)), sameSenderTime_(SameSenderTime),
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
        SetStopAction(signal);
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
    TCaught first;
    for (;;) {
        TCaught caught;
        const ssize_t got = read(Input, &caught, sizeof caught);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != sizeof caught)
            return;
        if (++received == 1) {
            first = caught;
            MainDispatcher().Queue([stop = stop_, takenUp = takenUp_, number = caught.Signal] {
                *takenUp = signalsCaught.load();
                stop(number);
            });
        } else if (received > 2 ||
                   (received > *takenUp_ && !SentAgainBySameSender(first, caught, sameSenderTime_))) {
            // a third signal, or one caught after Stop began (the n-th read is the n-th caught)
            again_(caught.Signal);
        }
    }
}

std::string TztStopSignals::Name(int Signal)
{
    const char* name = sigabbrev_np(Signal);
    return name ? std::string("SIG") + name : "signal " + std::to_string(Signal);
}
