#pragma once
// The program's contacts outside a batch: the usage store, whose counts travel with every web
// link; the links to the maker's pages, the support mail and the manual; the failure and error
// reports.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The bases of the links; a link whose base is empty is built but not opened.
struct TztInfoSites {
    std::string SiteRoot;    // the maker's web site
    std::string SupportMail; // the support mailbox
};

// Hands a finished link (a web address, a "mailto:" link or a file path) to the desktop.
using TztLinkOpener = std::function<void(const std::string& Link)>;

class TztInfo {
public:
    // Loads the store from StoreFile and counts this start ("R"). The creation time of
    // InstallFolder is the installation number.
    TztInfo(std::string StoreFile, const std::string& InstallFolder, TztInfoSites Sites, TztLinkOpener Opener);
    ~TztInfo(); // writes the store a last time

    const int32_t InstallId; // packed DOS date and time in UTC; -1 when unknown
    const TztInfoSites Sites;

    // The store's entries, "Name=Value" in insertion order, and one entry's value.
    std::vector<std::string> Store() const;
    std::string Value(const std::string& Name) const;

    // With Number above 0 the entry becomes Number, else its value plus Delta. The file is
    // written only when the entry changes. Safe from any thread.
    void AddCount(const std::string& Name, int32_t Number, int32_t Delta);
    void LoadStore(); // an unreadable or undecodable file gives an empty store; then "v" is 2
    // Writes the store, encoded, leaving the file without write permission. A file that cannot
    // be written leaves the counts in memory only; returns whether it was written.
    bool SaveStore();

    // The link for a topic ("download", "supports", "h" for the manual, or none) and argument.
    std::string BuildLink(const std::string& Topic, const std::string& Argument) const;
    // Whether a link for Topic would be opened: its site or mailbox is configured, or the
    // manual is installed.
    bool CanOpen(const std::string& Topic) const;
    // Builds the link and hands it to the opener; returns false when it is not opened.
    bool OpenLink(const std::string& Topic, const std::string& Argument);

    // The manual: beside the program, else in the installed documentation folder; empty when
    // it is in neither place. MissingHelpText says so in a sentence.
    std::string HelpFile() const;
    std::string MissingHelpText() const;

    // The counts a run's owner records: "C" once the converter has started; "A", "S" and "F"
    // when its last worker has ended, then the failure report when files failed.
    void RunStarted();
    void RunFinished(int Count, int32_t Succeeded, int32_t Failed, const std::vector<std::string>& Errors);
    // An error that escaped an action: counted ("E") and reported.
    void AppException(const std::string& Message);

    // Entries joined by commas; one holding a blank, control character, comma or quote is
    // quoted, its quotes doubled.
    static std::string CommaText(const std::vector<std::string>& Entries);

private:
    std::string UsageText() const; // "r5c3a12": the capital-letter entries, in store order
    // These three expect lock_ held.
    std::string ValueOf(const std::string& Name) const;
    void SetValue(const std::string& Name, const std::string& Value);
    bool WriteStore();

    const std::string storeFile_;
    const TztLinkOpener opener_;
    mutable std::mutex lock_; // the store: the engine's version arrives from worker threads
    std::vector<std::string> store_;
};

// Created at start-up after Project, freed after Match; also serves the command line's
// web-link switches and the engine's version count.
extern TztInfo* Info;
void CreateInfo();
void FreeInfo();

// Opens a link with the desktop's handler: through Qt once the window application exists,
// else with xdg-open.
void OpenLinkWithDesktop(const std::string& Link);
