// A stand-in for the office host that speaks its protocol without LibreOffice: every SaveAs
// writes a small file, marks that a save is under way (the file DECKCVT_STANDIN_MARK names),
// and takes DECKCVT_STANDIN_DELAY_MS milliseconds before it answers.
#include "platform/ztOfficeHostProtocol.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main()
{
    const int channel = OfficeHostChannelFd;
    const char* delay = std::getenv("DECKCVT_STANDIN_DELAY_MS");
    const char* mark = std::getenv("DECKCVT_STANDIN_MARK");
    WriteOfficeHostFrame(channel, {"ok", "stand-in", "0"});
    TztOfficeHostFrame request;
    while (ReadOfficeHostFrame(channel, request, std::nullopt) == TztFrameRead::Ok && !request.empty()) {
        const std::string& member = request[0];
        TztOfficeHostFrame reply = {"ok"};
        if (member == "version")
            reply.push_back("16.0");
        else if (member == "open")
            reply.insert(reply.end(), {"1", "0"});
        else if (member == "saveas" && request.size() > 2) {
            std::ofstream(request[2]) << "converted";
            if (mark)
                std::ofstream(mark) << "saving";
            std::this_thread::sleep_for(std::chrono::milliseconds(delay ? std::atoi(delay) : 0));
            reply.push_back("0");
        }
        if (!WriteOfficeHostFrame(channel, reply) || member == "quit")
            break;
    }
    return 0;
}
