#include "pfpack/ztChildProcess.h"

#include "platform/ztProcess.h"

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

int ExitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 1;
}

} // namespace

TztChildProcess::TztChildProcess(QObject* parent) : QObject(parent) {}

TztChildProcess::~TztChildProcess()
{
    Terminate();
}

bool TztChildProcess::Start(const std::string& program, const std::vector<std::string>& args)
{
    if (Running())
        Terminate();
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    TztSpawnOptions options;
    options.Input = "/dev/null";
    options.Descriptors = {{pipeFds[1], 1}, {pipeFds[1], 2}};
    const pid_t pid = SpawnProgram(program, args, options);
    const int spawnError = errno;
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        errno = spawnError;
        return false;
    }
    pid_ = pid;
    outputFd_ = pipeFds[0];
    fcntl(outputFd_, F_SETFL, fcntl(outputFd_, F_GETFL) | O_NONBLOCK);
    outputNotifier_ = new QSocketNotifier(outputFd_, QSocketNotifier::Read, this);
    connect(outputNotifier_, &QSocketNotifier::activated, this, &TztChildProcess::ReadOutput);
    // A process descriptor becomes readable when the program ends, whoever else holds its output.
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd_ >= 0) {
        endNotifier_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
        connect(endNotifier_, &QSocketNotifier::activated, this, &TztChildProcess::Reap);
    }
    return true;
}

void TztChildProcess::ReadOutput()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(outputFd_, buffer, sizeof buffer);
        if (n > 0) {
            emit OutputRead(QString::fromLocal8Bit(buffer, n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            // Everybody holding the output closed it; without a process descriptor this is
            // the sign the program has ended.
            outputNotifier_->setEnabled(false);
            if (pidFd_ < 0)
                Reap();
        }
        return;
    }
}

void TztChildProcess::Reap()
{
    if (!Running())
        return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ReadOutput(); // what the program wrote last
    CloseDescriptors();
    emit Ended(ExitCode(status));
}

bool TztChildProcess::EndsWithin(std::chrono::milliseconds Grace)
{
    const auto deadline = std::chrono::steady_clock::now() + Grace;
    for (pid_t ended = 0; (ended = waitpid(pid_, nullptr, WNOHANG)) == 0 || (ended < 0 && errno == EINTR);) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void TztChildProcess::Terminate()
{
    if (!Running())
        return;
    // The converter finishes its file in hand on the first SIGTERM and ends at once, removing
    // what it was writing, on the second; a program that does neither is killed.
    kill(pid_, SIGTERM);
    if (!EndsWithin(std::chrono::seconds(2))) {
        kill(pid_, SIGTERM);
        if (!EndsWithin(std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_ = -1;
    CloseDescriptors();
}

void TztChildProcess::CloseDescriptors()
{
    delete outputNotifier_;
    outputNotifier_ = nullptr;
    delete endNotifier_;
    endNotifier_ = nullptr;
    for (int* fd : {&outputFd_, &pidFd_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}
