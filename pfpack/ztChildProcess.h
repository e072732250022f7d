#pragma once
// One started program watched from the event loop: its merged output arrives as it is written
// and its end is reported, so the caller never blocks while it runs.
#include <QObject>
#include <QString>

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

class TztChildProcess : public QObject {
    Q_OBJECT
public:
    explicit TztChildProcess(QObject* parent = nullptr);
    ~TztChildProcess() override; // ends a program still running

    // Starts program with args (no shell), standard input from /dev/null, standard output and
    // error into this object. False with errno set when it cannot be started.
    bool Start(const std::string& program, const std::vector<std::string>& args);
    bool Running() const { return pid_ > 0; }
    // Asks the program to end (SIGTERM), after two seconds once more (SIGTERM), kills it when it
    // has not ended a few seconds later, and reaps it. Ended is not emitted for a program ended
    // this way.
    void Terminate();

signals:
    void OutputRead(const QString& text);
    void Ended(int exitCode); // 128 plus the signal number when a signal ended it

private:
    void ReadOutput();
    bool EndsWithin(std::chrono::milliseconds Grace); // reaps the program when it ends
    void Reap();
    void CloseDescriptors();

    pid_t pid_ = -1;
    int outputFd_ = -1;
    int pidFd_ = -1;
    QSocketNotifier* outputNotifier_ = nullptr;
    QSocketNotifier* endNotifier_ = nullptr;
};
