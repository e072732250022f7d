#pragma once
// The main window: source and target of a batch, the project and help commands, the result
// list, and the runs started from it, by hand or unattended.
#include "deckcvt/run/ztRunView.h"
#include "deckcvt/window/ztFormBase.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QUrl;
class TztActionButton;
class TztFrmCfg;
class TztPathEdit;
class TztRunClock;
class TztResultList;
class TztRunController;

// The window shows the runs of its run controller and forwards its actions to it; the
// controller reads the source and target from the option store, which the window's three
// fields (Source, Subdir, Target) are written into before every action that reads it.
class TztFrmMain : public TztFrmBase, private TztRunView {
    Q_OBJECT
public:
    // Clock times the runs (the daemon's pauses, the progress) and the run buttons; none: Qt's
    // timer. Tests give a clock they move by hand.
    explicit TztFrmMain(QWidget* parent = nullptr, TztRunClock* Clock = nullptr);
    ~TztFrmMain() override;

    void UpdateTitle();
    void StartIfUnattended();
    // Ends the program as closing the window does, naming Cause ("SIGTERM") as what stopped
    // an unattended run that was still going.
    void Interrupt(const std::string& Cause);

    TztRunController& Controller() const { return *controller_; }
    bool Running() const;
    int ExitStatus() const; // see TztRunController::ExitStatus
    // Shows an error that escaped an action; replaceable so that tests can read it.
    std::function<void(const std::string& text)> ShowError;
    // Asks a yes/no question; replaceable so that tests can answer it.
    std::function<bool(const std::string& question)> Confirm;
    // Hands a file, folder or web address to the desktop; false when nothing can open it.
    std::function<bool(const QUrl& url)> OpenUrl;

signals:
    void RunFinished(); // at the start of every end-of-run step, for anybody waiting on a run

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // TztRunView
    void RunStateChanged(TztRunState State) override;
    void BatchCreated() override;
    void JobAdded(TztBatch& Batch, TztNode& Node) override;
    void JobDone(TztBatch& Batch, TztNode& Node) override;
    void MissingInput(const std::string& Key) override;
    void ShowRunError(const std::string& Text) override;
    void WorkersStarted() override;
    void WorkersEnded(const TztRunStatus& Status) override;
    void RunEnded() override;
    void NextRunIn(std::chrono::milliseconds Delay) override;
    void CloseProgram() override;

    void CreateActions();
    void ConnectInfoActions(); // the web, help and about actions
    void OpenManual();         // the manual, or a message that it is missing
    void CreateToolBar();
    QWidget* CreateSourceRow();
    QWidget* CreateTargetRow();
    void CreateListMenu();
    void Guarded(const std::function<void()>& action);
    // Shows the store's Source, Subdir and Target in the fields. A key that is missing or empty
    // is read from its long form ("eSource.Text"), which is then dropped from the store.
    void ReadFields();
    // Writes the fields into the store: an empty path removes its line, Subdir is True or False.
    void WriteFields();
    // Writes the fields into the option store, then runs the controller's action.
    void RunAction(void (TztRunController::*action)());
    void SetIdle();
    void SetQueueActionsEnabled(bool Enabled);
    void ShowProgress(); // on a timer while a run goes on
    void FollowConverting(int HandedOut);
    void UpdateFailedActions();
    void ConvertFailedAgain();
    void OpenWithDesktop(const std::string& target); // says so when nothing can open it
    void FillEmptyTarget(const std::string& folder);
    void AddSourceFiles(const std::vector<std::string>& files);
    void FillRecentMenu();
    void OpenRecent(const std::string& file);
    // Runs a command on the project files and shows the project's name; a command that returns
    // true has changed the store, and the fields then show it.
    void ProjectCommand(const std::function<bool()>& command);
    bool OpenProject(); // false when the user cancels
    void SaveProject(bool AskName);
    void ShowConfig();
    void SayChangesWaitForTheNextRun();
    void BrowseSourceFolder();
    void BrowseSourceFiles();
    void BrowseTargetFolder();
    void View();
    void OpenSelectedSource(bool folderOnly);
    void ExportList();
    void DropFiles(QWidget* onto, const QStringList& files);
    std::string SourceText() const;
    std::string TargetText() const;

    // Controls
    QAction *aOpen, *aNew, *aConfig, *aSave, *aSaveAs, *aUpdate, *aHelp, *aHomePage, *aSupports, *aAbout;
    QAction *aSearch, *aView, *aConvert, *aSearchConvert, *aPause, *aStop;
    QMenu* pm1 = nullptr;
    QMenu* pm2 = nullptr;
    QAction* viewSource_ = nullptr;
    QAction* openSource_ = nullptr;
    QAction* browseFiles_ = nullptr;
    QTimer* progress_ = nullptr;
    int markedUpTo_ = 0; // rows below this index have been shown as handed out
    QAction* convertFailed_ = nullptr;
    QAction* failedOnly_ = nullptr;
    std::string summary_;     // of the last run, for the status line
    bool changedDuringRun_ = false; // options were changed while the last run went on
    bool userScrolled_ = false;
    QLabel* sourceLabel_ = nullptr; // the captions of the two edits
    QLabel* targetLabel_ = nullptr;
    TztPathEdit* eSource = nullptr;
    TztPathEdit* eTarget = nullptr;
    QCheckBox* cSubdir = nullptr;
    QPushButton *bSource = nullptr, *bSourceFile = nullptr, *bTarget = nullptr;
    TztActionButton *bSearch = nullptr, *bView = nullptr, *bSearchConvert = nullptr, *bCreate = nullptr;
    TztResultList* lViewer = nullptr;
    TztFrmCfg* frmCfg_ = nullptr;

    std::unique_ptr<TztRunClock> ownClock_; // Qt's timer, when no clock was given
    TztRunClock& clock_;
    std::unique_ptr<TztRunController> controller_;
    bool FirstShowDone = false;
    bool closing_ = false;
    static constexpr const char* kClosingTheWindow = "closing the window";
    static constexpr const char* kChangesWait = "the changed options apply to the next run";
    std::string stopCause_ = kClosingTheWindow;
};
