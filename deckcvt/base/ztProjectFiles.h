#pragma once
// Project files, read into and written from the option store by path, and the list of recent
// projects. Whoever asks the user for a name (the window's file dialogs) passes it in.
#include <string>
#include <vector>

class TztOptionStore;
struct TztCommandLine;
struct TztProductProfile;

class TztProjectFiles {
public:
    // Reads the recent list; Profile is read when a project is opened, so it may be filled later.
    TztProjectFiles(TztOptionStore& Store, const TztProductProfile& Profile);
    ~TztProjectFiles(); // writes the recent list

    // The start-up options: the command line's project, presentation, folder or options, else
    // the default project beside the program (or in the user's folder). A project that does not
    // exist yet becomes the project, with an empty store; one that cannot be read is refused as
    // OpenProject refuses it.
    void LoadStartupOptions(const TztCommandLine& CommandLine);
    // Name is a project file, a presentation or a folder (the store then holds it as the Source,
    // or the command line's options with their Source). A project that is missing, no regular
    // file or unreadable throws std::runtime_error naming it, and the store and the project stay.
    void OpenProject(const std::string& Name);
    void NewProject();
    // Writes the store's text to Name, which becomes the project; throws std::runtime_error
    // naming the file when it cannot be written.
    void SaveProject(const std::string& Name);
    void AddToRecent();
    std::string RecentListPath() const;

    std::string ProjectFile; // the open project; empty when none
    std::string CmdOptions;  // the command line's "/P:" options as store text
    std::vector<std::string> RecentProjects;

private:
    void ReadProject(const std::string& Name);
    void ApplyTargetFromSource(const std::string& source);

    TztOptionStore& store_;
    const TztProductProfile& profile_;
};
