#include "pfpack/ztPackCommandLine.h"

#include "platform/ztSignals.h"

#include <QEventLoop>

#include <charconv>
#include <ostream>

namespace {

// A whole decimal number from first to last, inclusive; false when the text is anything else.
bool ReadNumber(const std::string& text, int first, int last, int& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end && value >= first && value <= last;
}

TztPackRequest Invalid(const std::string& error)
{
    TztPackRequest request;
    request.Kind = TztPackRequest::Invalid;
    request.Error = error;
    return request;
}

} // namespace

TztPackRequest ParsePackCommandLine(const std::vector<std::string>& args)
{
    TztPackRequest request;
    if (args.empty())
        return request;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        return {TztPackRequest::Help, {}, {}};
    request.Kind = TztPackRequest::Unattended;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name != "--source" && name != "--output" && name != "--kind" && name != "--level")
            return Invalid("Unknown argument \"" + name + "\".");
        if (i + 1 == args.size())
            return Invalid(name + " needs a value.");
        const std::string& value = args[++i];
        if (name == "--source")
            request.Settings.Source = value;
        else if (name == "--output")
            request.Settings.Output = value;
        else if (name == "--kind") {
            if (value != "2003" && value != "2007")
                return Invalid("--kind is 2003 or 2007, not \"" + value + "\".");
            request.Settings.Kind = value == "2003" ? TztPackageKind::Ppt2003 : TztPackageKind::Ppt2007;
        } else if (!ReadNumber(value, 0, 10, request.Settings.Level))
            return Invalid("--level is a whole number from 0 to 10, not \"" + value + "\".");
    }
    if (request.Settings.Source.empty() || request.Settings.Output.empty())
        return Invalid("Both --source and --output are needed.");
    return request;
}

std::string PackUsage()
{
    return "Usage:\n"
           "  pfpack                       opens the packer's window\n"
           "  pfpack --source FILE --output FILE [--kind 2003|2007] [--level 0-10]\n"
           "                               packs FILE without a window\n"
           "  pfpack --help                prints this text\n"
           "\n"
           "Packs one PowerPoint presentation into a self-extracting program that shows it.\n"
           "  --source  the presentation (.ppt; with --kind 2007 also .pptx, converted to .ppt first)\n"
           "  --output  the program to build; an existing file is replaced only once the new one is complete\n"
           "  --kind    the viewer package: 2003 (default) or 2007\n"
           "  --level   compression level, 0 (none) to 10 (highest); default 4\n"
           "Exit status: 0 when the package was built, 1 when it was not, 2 for a wrong command line.\n";
}

int RunUnattendedPacking(const TztPackPlaces& places, const TztPackSettings& settings, std::ostream& out,
                         std::ostream& err)
{
    TztPackPipeline pipeline(places);
    QEventLoop loop;
    bool built = false;
    QObject::connect(&pipeline, &TztPackPipeline::StatusChanged, [&](const QString& text) {
        out << text.toStdString() << std::endl;
    });
    QObject::connect(&pipeline, &TztPackPipeline::Finished, [&](bool ok, const QString& message) {
        built = ok;
        (ok ? out : err) << message.toStdString() << std::endl;
        if (!ok && !pipeline.ProgramOutput().isEmpty())
            err << "\n" << pipeline.ProgramOutput().toStdString() << std::endl;
        loop.quit();
    });
    // A stop signal ends the packing as closing the window does.
    const TztStopSignals stopSignals(
        [&](int signal) {
            pipeline.Cancel();
            err << "Упаковка прервана сигналом " << TztStopSignals::Name(signal) << ": пакет не собран." << std::endl;
            loop.quit();
        },
        [](int) {});
    pipeline.Start(settings);
    if (pipeline.Running()) // a packing refused at once has finished already
        loop.exec();
    return built ? 0 : 1;
}
