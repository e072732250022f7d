#include "deckcvt/convert/ztTargetFile.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room left for the name in a temporary name, so the whole stays below the file-name limit.
constexpr size_t MaxKeptName = 200;

std::string RandomTag()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

// The target's name with a very long stem cut short; the extension stays.
std::string KeptName(const std::string& name)
{
    if (name.size() <= MaxKeptName)
        return name;
    const std::string ext = ExtractFileExt(name);
    return name.substr(0, MaxKeptName - std::min(ext.size(), MaxKeptName)) + ext.substr(0, MaxKeptName);
}

} // namespace

TztTargetFile::TztTargetFile(std::string Target) : target_(std::move(Target))
{
    const std::string folder = ExtractFilePath(target_);
    const std::string prefix = ".~" + (Project ? Project->ProductId : std::string()) + "-";
    const std::string name = KeptName(target_.substr(folder.size()));
    struct stat st {};
    do
        temp_ = folder + prefix + RandomTag() + "-" + name;
    while (lstat(temp_.c_str(), &st) == 0);
}

TztTargetFile::~TztTargetFile()
{
    if (!committed_)
        unlink(temp_.c_str());
}

bool TztTargetFile::Written() const
{
    struct stat st {};
    return stat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

void TztTargetFile::Commit()
{
    if (std::rename(temp_.c_str(), target_.c_str()) != 0)
        throw std::runtime_error("Cannot put the converted file in place as \"" + target_ + "\": " +
                                 std::strerror(errno));
    committed_ = true;
}

void TztTargetFile::Write(const std::string& Target,
                          const std::function<void(const std::string& TempName)>& Writer,
                          const std::string& FailText)
{
    TztTargetFile file(Target);
    Writer(file.TempName());
    if (!file.Written())
        throw std::runtime_error(FailText);
    file.Commit();
}
