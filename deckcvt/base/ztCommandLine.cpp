#include "deckcvt/base/ztCommandLine.h"

#include "deckcvt/base/ztTextLines.h"
#include "platform/ztNames.h"

TztCommandLine TztCommandLine::Parse(const std::string& FirstParam)
{
    TztCommandLine line;
    const std::string& arg = FirstParam;
    if (arg.size() < 2)
        return line;
    const bool isSwitch = arg[0] == '-' || (arg[0] == '/' && (arg.size() == 2 || arg[2] == ':'));
    if (!isSwitch) {
        line.ProjectFile = arg;
        return line;
    }
    const char letter = FoldCase(arg[1]);
    switch (letter) {
    case 'i':
    case 'u':
        line.Link = letter == 'i' ? "ins" : "uni";
        break;
    case 'p': {
        std::string options = arg.substr(2);
        if (!options.empty() && options[0] == ':')
            options.erase(0, 1);
        line.Options = ReplaceAll(ReplaceAll(options, ",", ";"), ";", "\r\n");
        break;
    }
    default:
        // A switch this program does not know ("-h", "/?", "--Help") is refused: taken as no
        // argument, it would open the default project and might run it unattended.
        line.UsageError = "unknown switch \"" + arg + "\"";
        break;
    }
    return line;
}
