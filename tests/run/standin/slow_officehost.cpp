// A stand-in for the office host that speaks its protocol without LibreOffice: every SaveAs
// writes a small presentation of the asked format, marks that a save is under way (the file
// DECKCVT_STANDIN_MARK names gets the host's process id), and takes DECKCVT_STANDIN_DELAY_MS
// milliseconds before it answers. Meanwhile, as LibreOffice does, a temporary file
// "lu<pid><token>.tmp" exists beside the saved file. Opening a file whose name holds DECKCVT_STANDIN_CRASH ends the host at once, as a
// crash would; with DECKCVT_STANDIN_CRASH_ONCE naming a file, only when that file does not
// exist yet (it is made then). Opening a file whose name holds DECKCVT_STANDIN_BIG ends the host
// as past its memory limit when that limit (--memory=MiB) is below DECKCVT_STANDIN_BIG_MIB. Each
// start and open appends a line ("start MEMORY_MIB", "open FILE") to the file DECKCVT_STANDIN_LOG
// names.
// With DECKCVT_STANDIN_GATE naming a file, every SaveAs answers only once that file exists, so
// runs can be held in the middle of a save together.
#include "fixtures/presentation_files.h"
#include "platform/ztOfficeHostProtocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv)
{
    long memoryMiB = 0;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--memory=", 0) == 0)
            memoryMiB = std::atol(argv[i] + 9);
    const char* big = std::getenv("DECKCVT_STANDIN_BIG");
    const char* bigMiB = std::getenv("DECKCVT_STANDIN_BIG_MIB");
    const int channel = OfficeHostChannelFd;
    const char* delay = std::getenv("DECKCVT_STANDIN_DELAY_MS");
    const char* mark = std::getenv("DECKCVT_STANDIN_MARK");
    const char* crash = std::getenv("DECKCVT_STANDIN_CRASH");
    const char* once = std::getenv("DECKCVT_STANDIN_CRASH_ONCE");
    const char* log = std::getenv("DECKCVT_STANDIN_LOG");
    const char* gate = std::getenv("DECKCVT_STANDIN_GATE");
    if (log)
        std::ofstream(log, std::ios::app) << "start " << memoryMiB << "\n";
    WriteOfficeHostFrame(channel, {"ok", "stand-in", "0"});
    TztOfficeHostFrame request;
    while (ReadOfficeHostFrame(channel, request, std::nullopt) == TztFrameRead::Ok && !request.empty()) {
        const std::string& member = request[0];
        TztOfficeHostFrame reply = {"ok"};
        if (member == "open" && request.size() > 1 && log)
            std::ofstream(log, std::ios::app) << "open " << request[1] << "\n";
        if (member == "version")
            reply.push_back("16.0");
        else if (member == "open" && request.size() > 1 && crash && *crash &&
                 request[1].find(crash) != std::string::npos && (!once || !std::ifstream(once))) {
            if (once)
                std::ofstream(once) << "crashed";
            std::abort();
        }
        else if (member == "open" && request.size() > 1 && big && *big && bigMiB &&
                 request[1].find(big) != std::string::npos && memoryMiB < std::atol(bigMiB))
            _exit(OfficeHostOutOfMemoryExit);
        else if (member == "open")
            reply.insert(reply.end(), {"1", "0"});
        else if (member == "saveas" && request.size() > 3) {
            const std::string& path = request[2];
            const std::string engineTemp =
                path.substr(0, path.rfind('/') + 1) + "lu" + std::to_string(getpid()) + "x7q.tmp";
            std::ofstream(engineTemp) << "part";
            std::ofstream(path, std::ios::binary) << WrittenPresentation(std::atoi(request[3].c_str()), "converted");
            if (mark)
                std::ofstream(mark) << getpid();
            std::this_thread::sleep_for(std::chrono::milliseconds(delay ? std::atoi(delay) : 0));
            while (gate && !std::ifstream(gate))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::remove(engineTemp.c_str());
            reply.push_back("0");
        }
        if (!WriteOfficeHostFrame(channel, reply) || member == "quit")
            break;
    }
    return 0;
}
