#pragma once
// The main window: source and target of a batch, the project and help commands, the result
// list, and the runs started from it, by hand or unattended.
#include "deckcvt/window/ztFormBase.h"

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class TztActionButton;
class TztBatch;
class TztConvertor;
class TztFrmCfg;
class TztQtControl;
class TztResultList;
struct TztNode;

class TztFrmMain : public TztFrmBase {
    Q_OBJECT
public:
    explicit TztFrmMain(QWidget* parent = nullptr);
    ~TztFrmMain() override;

    void UpdateTitle();
    void Search();
    void Convert();
    void Start();
    void Pause();
    void Stop();
    void OnFinish();
    void StartIfUnattended();
    void RunEnded();
    void FillEmptyTarget(const std::string& folder);
    void NewBatch();
    void AddSourceFile(const std::string& file);
    void BatchItemAdded(TztBatch& queue, TztNode& node);
    void FileConverted(TztBatch& queue, TztNode& node);

    TztBatch* Batch() const { return batch_.get(); }
    bool Running() const { return outstandingFinishes_ > 0; }
    // The process's exit status: 1 after an unattended run with a failed file or an error
    // that kept it from running, else 0.
    int ExitStatus() const { return lastRunFailed_ ? 1 : 0; }
    // Shows an error that escaped an action; replaceable so that tests can read it.
    std::function<void(const std::string& text)> ShowError;

signals:
    void RunFinished(); // at the start of every end-of-run step, for anybody waiting on a run

protected:
    virtual void BindOptionControls();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void ConnectInfoActions(); // the web, help and about actions
    void OpenManual();         // the manual, or a message that it is missing
    void CreateToolBar();
    QWidget* CreateSourceRow();
    QWidget* CreateTargetRow();
    void CreateListMenu();
    void Guarded(const std::function<void()>& action);
    void ReportError(const std::string& text);
    bool SearchInto(); // Search; false when the source was empty and no queue was made
    void AbortRun(const std::string& error); // a run that cannot start: Idle, report, end of run
    void CleanUpTarget();
    void SetIdle();
    void FillRecentMenu();
    void OpenRecent(const std::string& file);
    void ProjectCommand(const std::function<void()>& command);
    void ShowConfig();
    void BrowseSourceFolder();
    void BrowseSourceFiles();
    void BrowseTargetFolder();
    void View();
    void OpenSelectedSource(bool folderOnly);
    void ExportList();
    void DropFiles(QWidget* onto, const QStringList& files);
    void PrintJob(const TztNode& node);
    void PrintSummary();
    std::string SourceText() const;
    std::string TargetText() const;

    // Controls
    QAction *aOpen, *aNew, *aConfig, *aSave, *aSaveAs, *aUpdate, *aHelp, *aHomePage, *aSupports, *aAbout;
    QAction *aSearch, *aView, *aConvert, *aSearchConvert, *aPause, *aStop;
    QMenu* pm1 = nullptr;
    QMenu* pm2 = nullptr;
    QAction* viewSource_ = nullptr;
    QAction* openSource_ = nullptr;
    QLabel* sourceLabel_ = nullptr; // the captions of the two edits
    QLabel* targetLabel_ = nullptr;
    QLineEdit* eSource = nullptr;
    QLineEdit* eTarget = nullptr;
    QCheckBox* cSubdir = nullptr;
    QPushButton *bSource = nullptr, *bSourceFile = nullptr, *bTarget = nullptr;
    TztActionButton *bSearch = nullptr, *bView = nullptr, *bSearchConvert = nullptr, *bCreate = nullptr;
    TztResultList* lViewer = nullptr;
    TztFrmCfg* frmCfg_ = nullptr;
    std::unique_ptr<TztQtControl> sourceControl_, subdirControl_, targetControl_;

    // Run state
    std::shared_ptr<TztBatch> batch_;    // the current queue
    std::shared_ptr<TztBatch> runBatch_; // the queue the workers of the current run use
    std::atomic<TztBatch*> shownBatch_{nullptr}; // the queue whose rows the list shows
    std::weak_ptr<TztConvertor> convertor_;
    int outstandingFinishes_ = 0;
    bool StopRequested = false;
    bool DiscardQueueAtFinish = false;
    bool FirstShowDone = false;
    bool closeAfterRun_ = false;

    // Unattended runs
    bool printJobs_ = false;
    bool errorInRun_ = false;
    bool lastRunFailed_ = false;
    std::atomic<int> converted_{0}, skipped_{0}, failed_{0}; // jobs of the run, by outcome
    QElapsedTimer runClock_;
};
