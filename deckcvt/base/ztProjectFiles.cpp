#include "deckcvt/base/ztProjectFiles.h"

#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztCommandLine.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztOptionStore.h"
#include "deckcvt/base/ztProductProfile.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/base/ztWebAddress.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

TztProjectFiles::TztProjectFiles(TztOptionStore& Store, const TztProductProfile& Profile)
    : store_(Store), profile_(Profile)
{
    try {
        if (App)
            for (const auto& line : SplitTextLines(TztFileUtils::ReadFileText(RecentListPath())))
                if (!line.empty())
                    RecentProjects.push_back(line);
    } catch (...) {
        // No readable list: start with an empty one.
    }
}

TztProjectFiles::~TztProjectFiles()
{
    try {
        if (App)
            TztFileUtils::WriteFileText(RecentListPath(), JoinTextLines(RecentProjects), false);
    } catch (...) {
        // The list is a convenience; a folder without write access only loses it.
    }
}

void TztProjectFiles::LoadStartupOptions(const TztCommandLine& CommandLine)
{
    CmdOptions = CommandLine.Options;
    std::string name = CommandLine.ProjectFile;
    if (name.empty() && CmdOptions.empty())
        name = App->UserFile(ChangeFileExt(App->ExeName, profile_.ProjectExt), TztApp::TztUserFolder::Config);
    // A project that does not exist yet is a new one, which Save creates.
    struct stat info {};
    if (profile_.IsProjectFile(name) && lstat(name.c_str(), &info) != 0 && errno == ENOENT)
        ProjectFile = name;
    else
        OpenProject(name);
}

void TztProjectFiles::ReadProject(const std::string& Name)
{
    // Only a regular file is read: a FIFO would block, a device might never end.
    struct stat info {};
    if (stat(Name.c_str(), &info) != 0)
        throw std::runtime_error("Cannot open the project \"" + Name + "\": " + std::strerror(errno) + ".");
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("Cannot open the project \"" + Name + "\": it is not a regular file.");
    std::string text = TztFileUtils::ReadFileText(Name);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) // a UTF-8 byte-order mark is not part of the first key
        text.erase(0, 3);
    store_.SetText(text);
    ProjectFile = Name;
    AddToRecent();
}

void TztProjectFiles::OpenProject(const std::string& Name)
{
    const bool isFolder = IsFolder(Name);
    if (profile_.IsProjectFile(Name)) {
        ReadProject(Name);
    } else if (!CmdOptions.empty()) {
        ProjectFile.clear();
        store_.SetText(CmdOptions);
        ApplyTargetFromSource(store_.OptionValue("Source"));
    } else if (isFolder) {
        // A folder is searched for presentations, into itself.
        ProjectFile.clear();
        std::string folder = Name;
        if (folder.back() != profile_.PathDelim)
            folder += profile_.PathDelim;
        store_.SetOptionValue("Source", folder + profile_.SourceMask);
        ApplyTargetFromSource(folder);
    } else {
        ProjectFile.clear();
        store_.SetOptionValue("Source", Name);
        ApplyTargetFromSource(Name);
    }
}

void TztProjectFiles::ApplyTargetFromSource(const std::string& source)
{
    // A web address has no folder on this machine: its target must be named. A Source that names
    // an existing folder is that folder, so its results go there, not to its parent.
    if (!profile_.TargetFromSource || !store_.OptionValue("Target").empty() || IsWebAddress(source))
        return;
    const std::string trimmed = source.substr(0, source.find_last_not_of(" \t") + 1);
    store_.SetOptionValue("Target", IsFolder(trimmed) && trimmed.back() != profile_.PathDelim
                                        ? trimmed + profile_.PathDelim
                                        : ExtractFilePath(trimmed));
}

void TztProjectFiles::NewProject()
{
    ProjectFile.clear();
    store_.SetText(std::string());
}

void TztProjectFiles::SaveProject(const std::string& Name)
{
    TztFileUtils::WriteFileText(Name, store_.Text(), false);
    ProjectFile = Name;
    AddToRecent();
}

void TztProjectFiles::AddToRecent()
{
    const bool known = std::any_of(RecentProjects.begin(), RecentProjects.end(),
                                   [&](const std::string& entry) { return SameText(entry, ProjectFile); });
    if (!known)
        RecentProjects.insert(RecentProjects.begin(), ProjectFile);
}

std::string TztProjectFiles::RecentListPath() const
{
    return App->UserFile(App->ExeName + ".log", TztApp::TztUserFolder::Config);
}
