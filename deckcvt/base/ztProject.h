#pragma once
// The product profile and the option store: every setting of a batch, kept as ordered
// Key=Value lines, bound to three window controls, read from and written to project files.
#include "deckcvt/base/ztControl.h"
#include "deckcvt/base/ztTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Reads and writes one bound control's properties by name.
class TztPropList {
public:
    explicit TztPropList(TztBoundControl& control);
    std::string GetPropText(const std::string& PropName) const;
    void SetPropText(const std::string& PropName, const std::string& Text);

private:
    TztBoundControl& control_;
    std::vector<TztPropInfo> props_;
};

class TztProject {
public:
    TztProject();
    ~TztProject(); // releases the bindings and writes the recent-projects list

    // Product profile: written during start-up only, read-only afterwards.
    TztConvertorClass ConvertorClass;
    std::string SourceMask;
    std::string SourceFilter;
    std::string TargetExt;
    std::string OpenXmlExt;
    std::string MacroExt;
    std::string ProductId;
    std::string ProjectExt;
    std::string ProjectFilter;
    std::string ProductTitle;
    std::string ProductVersion;
    char PathDelim = '/';
    bool TargetFromSource = true;
    bool DefaultOverwrite = true;

    // Store access; each call holds the store's lock for that one operation.
    std::string OptionValue(const std::string& Name) const;
    void SetOptionValue(const std::string& Name, const std::string& Value);
    std::string Text() const;                 // every line followed by CR LF
    void SetText(const std::string& Text);    // replaces the store, split at CR LF, CR, LF; NUL ends it
    std::vector<std::string> Lines() const;

    // Typed accessors with their defaults.
    TztOverwriteMode IsOverwrite() const;
    bool Subdir() const;
    bool KeepFileTime() const;
    bool KeepTargetSubdirs() const;
    bool DeleteSource() const;
    bool MacroEnabled() const;
    int ThreadsCount() const;
    bool PureConsole() const;
    int Daemon() const;
    // Milliseconds a found source must have been left unchanged; default 2000 with Daemon, else 0.
    int SettleTime() const;
    bool Verify() const; // open each written file again and compare its slide count with the source's
    // Megabytes a web source may have; a larger download stops and fails its file. Default 4096.
    int DownloadLimit() const;
    bool AutoRun() const;

    // Command line and projects (main thread).
    // Reads App->FirstParam. Returns false, and sets EndProcess, when a switch asks the
    // process to end (I, U): the caller then runs the shut-down steps and exits with 0.
    bool ParseCommandLine();
    bool EndProcess = false;
    void BindControl(TztBoundControl& Control);
    void LoadStartupOptions();
    void OpenProject(bool AskUser);
    void NewProject();
    void SaveProject();
    void SaveProjectAs();
    void UpdateOptions(bool WriteFile);
    void PushToControls();
    void PullFromControls();
    bool IsProjectFile(const std::string& Name) const;
    void AddToRecent();
    std::string RecentListPath() const;
    void ReleaseBindings();

    std::string ProjectFile;
    std::string CmdOptions;
    std::vector<std::string> RecentProjects;

    // Called by ParseCommandLine for the I ("ins") and U ("uni") switches before the process
    // ends; the web-link module installs it. Unset: nothing is opened.
    std::function<void(const std::string& topic, const std::string& arg)> OpenLink;

private:
    TztPropList& Adapter(TztBoundControl& control);
    static std::string ControlKey(const TztBoundControl& control);
    void ApplyTargetFromSource(const std::string& source);

    mutable std::mutex lock_;
    std::vector<std::string> options_;
    std::vector<TztBoundControl*> boundControls_;
    std::map<int, std::unique_ptr<TztPropList>> adapters_; // by the control's Tag
    int nextTag_ = 1;
};

// Created after App at start-up, freed before it.
extern TztProject* Project;
