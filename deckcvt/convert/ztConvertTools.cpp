#include "deckcvt/convert/ztConvertTools.h"

#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/convert/ztTargetFile.h"
#include "platform/ztOfficeHost.h"
#include "platform/ztProcess.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <unistd.h>
#include <vector>

std::string MocnvPath;

namespace {

const char* const MocnvKey = "Word.Document.12\\shell\\Save As\\command";

// The value of Key in the registry stand-in; empty when the file or the key is missing.
// Keys compare without regard to case, as registry keys do.
std::string ReadRegistryValue(const std::string& key)
{
    const char* file = std::getenv("DECKCVT_REGISTRY");
    if (!file || !*file)
        return std::string();
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto equals = line.find('=');
        if (equals == key.size() && strncasecmp(line.c_str(), key.c_str(), key.size()) == 0)
            return line.substr(equals + 1);
    }
    return std::string();
}

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
}

// Runs program with the arguments ArgsFor gives for the target's temporary file, which must
// hold the tool's file afterwards. The arguments go to the program as a list, never through a
// shell, so a path holding blanks or quotes arrives as one argument. The exit code is not looked
// at: the file is judged by the caller. A tool gets the office engine's deadline; one that
// misses it is killed and the job fails.
void RunTool(const std::string& program, const std::function<std::vector<std::string>(const std::string&)>& ArgsFor,
             TztTargetFile& target, const std::string& failText)
{
    const auto timeout = TztOfficeHostSettings::FromEnvironment().CallTimeout;
    target.Fill(
        [&](const std::string& temp) {
            if (!RunProgramWithDeadline(program, ArgsFor(temp), ExtractFilePath(program), timeout))
                throw std::runtime_error(failText + " " + ExtractFileName(program) + " did not finish within "
                                         + std::to_string(timeout.count()) + " seconds and was stopped.");
        },
        failText);
}

// One compatibility-pack run at a time; nothing else waits for it.
std::mutex MocnvLock;

} // namespace

void InstallMocnv()
{
    MocnvPath = ReadRegistryValue(MocnvKey);
    ReplaceFirst(MocnvPath, " -f \"%1\"", "");
    ReplaceFirst(MocnvPath, "Moc.exe", "Moc0.exe");
    if (MocnvPath.empty())
        return;
    std::error_code ignored; // an existing copy is kept; a failed copy shows later as a failed conversion
    std::filesystem::copy_file(App->ExeDir + "Moc0.exe", MocnvPath, std::filesystem::copy_options::none, ignored);
}

void MocnvConvert(const std::string& Source, TztTargetFile& Target)
{
    if (MocnvPath.empty())
        throw std::runtime_error("Mocnv Failed! Have you installed the software completely?");
    const std::lock_guard<std::mutex> lock(MocnvLock);
    RunTool(
        MocnvPath, [&](const std::string& temp) { return std::vector<std::string>{"-f", Source, temp}; }, Target,
        "Convert Failed!");
}

namespace {

std::string Cnv2xProgram(const std::string& Tool)
{
    return App->ExeDir + Tool + "/" + Tool;
}

} // namespace

void Cnv2xConvert(const std::string& Source, TztTargetFile& Target, const std::string& Tool)
{
    RunTool(
        Cnv2xProgram(Tool),
        [&](const std::string& temp) { return std::vector<std::string>{Source, "-v", "0", "-o", temp}; }, Target,
        "Cnv2x Failed! Did you install .NET 2.0?");
}

void Ppt2xConvert(const std::string& Source, TztTargetFile& Target)
{
    Cnv2xConvert(Source, Target, "ppt2x");
}

bool Ppt2xInstalled()
{
    return access(Cnv2xProgram("ppt2x").c_str(), X_OK) == 0;
}
