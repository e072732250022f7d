#include "deckcvt/base/ztProject.h"

#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztDialogs.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/base/ztWebAddress.h"
#include "platform/ztNames.h"

#include <algorithm>
#include <climits>
#include <locale>
#include <optional>
#include <sstream>
#include <sys/stat.h>

TztProject* Project = nullptr;

namespace {

// Index of the first line whose text before its first "=" is key (any letter case); -1 when none.
int FindKey(const std::vector<std::string>& lines, const std::string& key)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto eq = lines[i].find('=');
        if (eq != std::string::npos && SameText(lines[i].substr(0, eq), key))
            return static_cast<int>(i);
    }
    return -1;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TztPropList

TztPropList::TztPropList(TztBoundControl& control) : control_(control), props_(control.PublishedProperties()) {}

std::string TztPropList::GetPropText(const std::string& PropName) const
{
    const auto prop = std::find_if(props_.begin(), props_.end(),
                                   [&](const TztPropInfo& p) { return SameText(p.Name, PropName); });
    if (prop == props_.end())
        return std::string();
    try {
        return control_.ReadProperty(prop->Name);
    } catch (...) {
        return std::string();
    }
}

void TztPropList::SetPropText(const std::string& PropName, const std::string& Text)
{
    const auto prop = std::find_if(props_.begin(), props_.end(),
                                   [&](const TztPropInfo& p) { return SameText(p.Name, PropName); });
    if (prop == props_.end())
        return;
    try {
        if (prop->Kind != TztPropKind::Enumeration) {
            control_.WriteProperty(prop->Name, Text);
            return;
        }
        const std::string wanted = Text.empty() ? "False" : Text;
        const auto value = std::find_if(prop->ValueNames.begin(), prop->ValueNames.end(),
                                        [&](const std::string& name) { return SameText(name, wanted); });
        if (value != prop->ValueNames.end())
            control_.WriteProperty(prop->Name, *value);
    } catch (...) {
        // A value that does not fit leaves the control unchanged.
    }
}

// ---------------------------------------------------------------------------------------------
// TztProject: creation and destruction

TztProject::TztProject()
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

TztProject::~TztProject()
{
    ReleaseBindings();
    try {
        if (App)
            TztFileUtils::WriteFileText(RecentListPath(), JoinTextLines(RecentProjects), false);
    } catch (...) {
        // The list is a convenience; a folder without write access only loses it.
    }
}

// ---------------------------------------------------------------------------------------------
// The store

std::string TztProject::OptionValue(const std::string& Name) const
{
    std::lock_guard<std::mutex> hold(lock_);
    const int at = FindKey(options_, Name);
    return at < 0 ? std::string() : options_[at].substr(options_[at].find('=') + 1);
}

void TztProject::SetOptionValue(const std::string& Name, const std::string& Value)
{
    std::lock_guard<std::mutex> hold(lock_);
    const int at = FindKey(options_, Name);
    if (Value.empty()) {
        if (at >= 0)
            options_.erase(options_.begin() + at);
    } else if (at >= 0) {
        options_[at] = Name + "=" + Value;
    } else {
        options_.push_back(Name + "=" + Value);
    }
}

std::string TztProject::Text() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return JoinTextLines(options_);
}

void TztProject::SetText(const std::string& Text)
{
    auto lines = SplitTextLines(Text, true); // a NUL stays, and the run plan refuses the options
    std::lock_guard<std::mutex> hold(lock_);
    options_.swap(lines);
}

std::vector<std::string> TztProject::Lines() const
{
    std::lock_guard<std::mutex> hold(lock_);
    return options_;
}

// ---------------------------------------------------------------------------------------------
// Command line and projects

bool TztProject::ParseCommandLine()
{
    const std::string arg = App ? App->FirstParam : std::string();
    if (arg.size() < 2)
        return true;
    // "-" always starts a switch; "/" only where it cannot be the start of an absolute path.
    const bool isSwitch = arg[0] == '-' || (arg[0] == '/' && (arg.size() == 2 || arg[2] == ':'));
    if (!isSwitch) {
        ProjectFile = arg;
        return true;
    }
    const char letter = FoldCase(arg[1]);
    switch (letter) {
    case 'i':
    case 'u':
        if (OpenLink)
            OpenLink(std::string(), letter == 'i' ? "ins" : "uni");
        EndProcess = true;
        return false;
    case 'p': {
        std::string options = arg.substr(2);
        if (!options.empty() && options[0] == ':')
            options.erase(0, 1);
        CmdOptions = ReplaceAll(ReplaceAll(options, ",", ";"), ";", "\r\n");
        return true;
    }
    default:
        // A switch this program does not know ("-h", "/?", "--Help") is refused: taken as no
        // argument, it would open the default project and might run it unattended.
        UsageError = "unknown switch \"" + arg + "\"";
        EndProcess = true;
        return false;
    }
}

void TztProject::BindControl(TztBoundControl& Control)
{
    boundControls_.push_back(&Control);
}

void TztProject::LoadStartupOptions()
{
    if (ProjectFile.empty() && CmdOptions.empty())
        ProjectFile = App->UserFile(ChangeFileExt(App->ExeName, ProjectExt), TztApp::TztUserFolder::Config);
    OpenProject(false);
}

void TztProject::OpenProject(bool AskUser)
{
    if (AskUser) {
        std::string name = ProjectFile;
        if (!OpenFilesDialog(ProjectFilter + "|" + SourceFilter, name, false))
            return;
        ProjectFile = name;
    }
    const std::string name = ProjectFile;
    struct stat info {};
    const bool isFolder = stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (IsProjectFile(name)) {
        // Only a regular file is read: a FIFO would block, a device might never end.
        if (stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            try {
                std::string text = TztFileUtils::ReadFileText(name);
                if (text.rfind("\xEF\xBB\xBF", 0) == 0) // a UTF-8 byte-order mark is not part of the first key
                    text.erase(0, 3);
                SetText(text);
                AddToRecent();
            } catch (const std::exception&) {
                // An unreadable project leaves the store as it was.
            }
        }
    } else if (!CmdOptions.empty()) {
        ProjectFile.clear();
        SetText(CmdOptions);
        ApplyTargetFromSource(OptionValue("Source"));
    } else if (isFolder) {
        // A folder is searched for presentations, into itself.
        ProjectFile.clear();
        std::string folder = name;
        if (folder.back() != PathDelim)
            folder += PathDelim;
        SetOptionValue("Source", folder + SourceMask);
        ApplyTargetFromSource(folder);
    } else {
        ProjectFile.clear();
        SetOptionValue("Source", name);
        ApplyTargetFromSource(name);
    }
    PushToControls();
}

void TztProject::ApplyTargetFromSource(const std::string& source)
{
    // A web address has no folder on this machine: its target must be named. A Source that names
    // an existing folder is that folder, so its results go there, not to its parent.
    if (!TargetFromSource || !OptionValue("Target").empty() || IsWebAddress(source))
        return;
    const std::string trimmed = source.substr(0, source.find_last_not_of(" \t") + 1);
    SetOptionValue("Target", IsFolder(trimmed) && trimmed.back() != PathDelim ? trimmed + PathDelim
                                                                               : ExtractFilePath(trimmed));
}

void TztProject::NewProject()
{
    ProjectFile.clear();
    SetText(std::string());
    PushToControls();
}

void TztProject::SaveProject()
{
    if (ProjectFile.empty())
        SaveProjectAs();
    else
        UpdateOptions(true);
}

void TztProject::SaveProjectAs()
{
    std::string name = ProjectFile;
    if (!SaveFileDialog(ProjectFilter, ProjectExt, name))
        return;
    ProjectFile = name;
    UpdateOptions(true);
}

void TztProject::UpdateOptions(bool WriteFile)
{
    PullFromControls();
    if (!WriteFile)
        return;
    TztFileUtils::WriteFileText(ProjectFile, Text(), false);
    AddToRecent();
}

std::string TztProject::ControlKey(const TztBoundControl& control)
{
    const std::string name = control.Name();
    return name.empty() ? name : name.substr(1);
}

void TztProject::PushToControls()
{
    for (TztBoundControl* control : boundControls_) {
        TztPropList& adapter = Adapter(*control);
        const std::string property = control->Hint();
        std::string value = OptionValue(ControlKey(*control));
        if (value.empty()) {
            const std::string longKey = control->Name() + "." + property;
            value = OptionValue(longKey);
            SetOptionValue(longKey, std::string());
        }
        adapter.SetPropText(property, value);
    }
}

void TztProject::PullFromControls()
{
    for (TztBoundControl* control : boundControls_)
        SetOptionValue(ControlKey(*control), Adapter(*control).GetPropText(control->Hint()));
}

bool TztProject::IsProjectFile(const std::string& Name) const
{
    return !ProjectExt.empty() && Name.size() >= ProjectExt.size() &&
           Name.compare(Name.size() - ProjectExt.size(), ProjectExt.size(), ProjectExt) == 0;
}

void TztProject::AddToRecent()
{
    const bool known = std::any_of(RecentProjects.begin(), RecentProjects.end(),
                                   [&](const std::string& entry) { return SameText(entry, ProjectFile); });
    if (!known)
        RecentProjects.insert(RecentProjects.begin(), ProjectFile);
}

std::string TztProject::RecentListPath() const
{
    return App->UserFile(App->ExeName + ".log", TztApp::TztUserFolder::Config);
}

TztPropList& TztProject::Adapter(TztBoundControl& control)
{
    if (control.Tag() > 0) {
        const auto found = adapters_.find(control.Tag());
        if (found != adapters_.end())
            return *found->second;
    }
    const int tag = nextTag_++;
    auto& adapter = adapters_[tag];
    adapter = std::make_unique<TztPropList>(control);
    control.SetTag(tag);
    return *adapter;
}

void TztProject::ReleaseBindings()
{
    for (TztBoundControl* control : boundControls_) {
        if (control->Tag() > 0) {
            adapters_.erase(control->Tag());
            control->SetTag(-1);
        }
    }
}
