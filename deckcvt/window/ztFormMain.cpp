#include "deckcvt/window/ztFormMain.h"

#include "deckcvt/base/ztDialogs.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztBatch.h"
#include "deckcvt/convert/ztConvertor.h"
#include "deckcvt/window/ztFormAbout.h"
#include "deckcvt/window/ztFormCfg.h"
#include "deckcvt/window/ztIcons.h"
#include "deckcvt/window/ztInfo.h"
#include "deckcvt/window/ztQtControl.h"
#include "deckcvt/window/ztResultList.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;

// A push button that shows and triggers whichever action it currently carries.
class TztActionButton : public QPushButton {
public:
    explicit TztActionButton(QWidget* parent) : QPushButton(parent)
    {
        connect(this, &QPushButton::clicked, this, [this] {
            if (action_)
                action_->trigger();
        });
    }

    void SetAction(QAction* action)
    {
        if (action_)
            disconnect(action_, nullptr, this, nullptr);
        action_ = action;
        connect(action_, &QAction::changed, this, [this] { Sync(); });
        Sync();
    }

private:
    void Sync()
    {
        setText(action_->text());
        // An action without a hint reports its caption as its tooltip; the button then has none.
        setToolTip(action_->toolTip() == QString(action_->text()).remove('&') ? QString() : action_->toolTip());
        setEnabled(action_->isEnabled());
        setVisible(action_->isVisible());
    }

    QPointer<QAction> action_;
};

namespace {

std::string WithoutTrailingDelim(std::string path)
{
    if (!path.empty() && path.back() == Project->PathDelim)
        path.pop_back();
    return path;
}

bool IsExistingFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::exists(path, error) && !fs::is_directory(path, error);
}

bool IsExistingFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Opens a document, folder or web address with the desktop's default handler.
void OpenWithDesktop(const std::string& target)
{
    const QString text = QtText(target);
    QDesktopServices::openUrl(target.rfind("http", 0) == 0 ? QUrl(text) : QUrl::fromLocalFile(text));
}

QStringList LocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (mime && mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

TztFrmMain::TztFrmMain(QWidget* parent) : TztFrmBase(parent)
{
    setObjectName("frmMain");
    ShowError = [this](const std::string& text) {
        if (Project->AutoRun())
            std::fprintf(stderr, "%s: %s\n", Project->ProductId.c_str(), text.c_str());
        else
            QMessageBox::warning(this, QtText(Project->ProductTitle), QtText(text));
    };

    CreateActions();
    CreateToolBar();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* pAction = new QFrame(central);
    pAction->setObjectName("pAction");
    pAction->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* actionLayout = new QVBoxLayout(pAction);
    actionLayout->setContentsMargins(4, 4, 4, 4);
    actionLayout->setSpacing(4);
    actionLayout->addWidget(CreateSourceRow());
    actionLayout->addWidget(CreateTargetRow());
    layout->addWidget(pAction);

    auto* pSpacer = new QWidget(central);
    pSpacer->setObjectName("pSpacer");
    pSpacer->setFixedHeight(2);
    layout->addWidget(pSpacer);

    auto* pViewer = new QFrame(central);
    pViewer->setObjectName("pViewer");
    pViewer->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* viewerLayout = new QVBoxLayout(pViewer);
    viewerLayout->setContentsMargins(0, 0, 0, 0);
    lViewer = new TztResultList(pViewer);
    lViewer->setObjectName("lViewer");
    connect(lViewer, &TztResultList::filesDropped, this,
            [this](const QStringList& files) { Guarded([this, &files] { DropFiles(lViewer, files); }); });
    viewerLayout->addWidget(lViewer);
    layout->addWidget(pViewer, 1);
    setCentralWidget(central);

    // The controls of the two rows share their columns.
    const std::pair<QWidget*, QWidget*> columns[] = {
        {sourceLabel_, targetLabel_},
        {bSource, bTarget}, {bSourceFile, bView}, {cSubdir, bSearchConvert}, {bSearch, bCreate}};
    for (const auto& [upper, lower] : columns) {
        const int width = std::max(upper->sizeHint().width(), lower->sizeHint().width());
        upper->setFixedWidth(width);
        lower->setFixedWidth(width);
    }

    CreateListMenu();
    // Wide enough for every toolbar button.
    const auto* toolBar = findChild<QToolBar*>("ToolBar");
    resize(std::max(width(), toolBar->sizeHint().width() + 8), height());

    // Creation: bindings, start-up options, caption; drops are taken by the edits and the list.
    BindOptionControls();
    Project->LoadStartupOptions();
    UpdateTitle();
    SetIdle();
}

TztFrmMain::~TztFrmMain()
{
    // Workers use the queue and call back into the window: let them end first.
    if (Running()) {
        Stop();
        while (Running())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    shownBatch_ = nullptr;
    batch_.reset();
}

void TztFrmMain::CreateActions()
{
    const auto make = [this](QAction*& action, const char* name, const char* caption, const char* hint,
                             int image, void (TztFrmMain::*handler)()) {
        action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(name);
        if (*hint)
            action->setToolTip(QString::fromUtf8(hint));
        if (image >= 0)
            action->setIcon(TztIcons::Icon(image));
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
    };
    make(aOpen, "aOpen", "&Open", "Open a batch project", 3, nullptr);
    make(aNew, "aNew", "&New", "New a batch project", 4, nullptr);
    make(aConfig, "aConfig", "Config", "Config the options of the batch project", 14, &TztFrmMain::ShowConfig);
    make(aSave, "aSave", "Sa&ve", "Save the batch project", 5, nullptr);
    make(aSaveAs, "aSaveAs", "Save &As", "Save the batch project as ...", 6, nullptr);
    make(aUpdate, "aUpdate", "Check &Update", "", 7, nullptr);
    make(aHelp, "aHelp", "&Help", "", 8, nullptr);
    make(aHomePage, "aHomePage", "Home", "", 9, nullptr);
    make(aSupports, "aSupports", "Support", "Send us e-mail for support", 10, nullptr);
    make(aAbout, "aAbout", "About", "", 11, nullptr);
    make(aSearch, "aSearch", "Search", "Search files from the source folder", -1, &TztFrmMain::Search);
    make(aView, "aView", "View", "View the convert result", -1, &TztFrmMain::View);
    make(aConvert, "aConvert", "&Convert", "Convert the file(s) instantly", -1, &TztFrmMain::Convert);
    make(aSearchConvert, "aSearchConvert", "Start", "", -1, &TztFrmMain::Start);
    make(aPause, "aPause", "Pause", "", -1, &TztFrmMain::Pause);
    make(aStop, "aStop", "Sto&p", "", -1, &TztFrmMain::Stop);
    aSearchConvert->setVisible(false);

    connect(aOpen, &QAction::triggered, this, [this] { ProjectCommand([] { Project->OpenProject(true); }); });
    connect(aNew, &QAction::triggered, this, [this] { ProjectCommand([] { Project->NewProject(); }); });
    connect(aSave, &QAction::triggered, this, [this] { ProjectCommand([] { Project->SaveProject(); }); });
    connect(aSaveAs, &QAction::triggered, this, [this] { ProjectCommand([] { Project->SaveProjectAs(); }); });
    ConnectInfoActions();
}

void TztFrmMain::ConnectInfoActions()
{
    const std::tuple<QAction*, const char*, const char*> links[] = {
        {aUpdate, "download", "No web site is configured for this build"},
        {aHomePage, "", "No web site is configured for this build"},
        {aSupports, "supports", "No support mailbox is configured for this build"}};
    for (const auto& [action, topic, missing] : links) {
        const std::string linkTopic = topic;
        connect(action, &QAction::triggered, this, [this, linkTopic] {
            Guarded([&linkTopic] { Info->OpenLink(linkTopic, std::string()); });
        });
        if (!Info->CanOpen(linkTopic)) {
            action->setEnabled(false);
            action->setToolTip(QString::fromUtf8(missing));
        }
    }
    connect(aHelp, &QAction::triggered, this, [this] {
        Guarded([this] {
            OpenManual();
            Info->AddCount("H", 0, 1);
        });
    });
    connect(aAbout, &QAction::triggered, this, [this] { Guarded([] { ShowAbout(); }); });
}

void TztFrmMain::OpenManual()
{
    if (!Info->OpenLink("h", std::string()))
        ShowError(Info->MissingHelpText());
}

void TztFrmMain::CreateToolBar()
{
    auto* toolBar = addToolBar(QStringLiteral("ToolBar"));
    toolBar->setObjectName("ToolBar");
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    const std::pair<QAction*, const char*> buttons[] = {
        {aOpen, "tbOpen"},       {aNew, "tbNew"},       {aConfig, "tbConfig"}, {aSave, "tbSave"},
        {aSaveAs, "tbSaveAs"},   {nullptr, nullptr},    {aUpdate, "tbUpdate"}, {nullptr, nullptr},
        {aHelp, "tbHelp"},       {aHomePage, "tbHomePage"}, {aSupports, "tbSupports"}, {aAbout, "tbAbout"}};
    for (const auto& [action, name] : buttons) {
        if (!action) {
            toolBar->addSeparator();
            continue;
        }
        toolBar->addAction(action);
        toolBar->widgetForAction(action)->setObjectName(name);
    }
    pm2 = new QMenu(this);
    pm2->setObjectName("pm2");
    connect(pm2, &QMenu::aboutToShow, this, &TztFrmMain::FillRecentMenu);
    auto* tbOpen = static_cast<QToolButton*>(toolBar->widgetForAction(aOpen));
    tbOpen->setMenu(pm2);
    tbOpen->setPopupMode(QToolButton::MenuButtonPopup);
}

QWidget* TztFrmMain::CreateSourceRow()
{
    auto* pSource = new QWidget;
    pSource->setObjectName("pSource");
    pSource->setToolTip("Choose or drag & drop source folder or file(s)");
    auto* row = new QHBoxLayout(pSource);
    row->setContentsMargins(0, 0, 0, 0);

    sourceLabel_ = new QLabel("&Source", pSource);
    eSource = new QLineEdit(pSource);
    eSource->setObjectName("eSource");
    sourceLabel_->setBuddy(eSource);
    bSource = new QPushButton("Folder", pSource);
    bSource->setObjectName("bSource");
    bSource->setToolTip("Choose a folder and click \"Search\" to list files");
    bSourceFile = new QPushButton("Files", pSource);
    bSourceFile->setObjectName("bSourceFile");
    bSourceFile->setToolTip("Choose file(s) and click \"Convert\" to convert them");
    cSubdir = new QCheckBox("Su&b folders", pSource);
    cSubdir->setObjectName("cSubdir");
    cSubdir->setLayoutDirection(Qt::RightToLeft);
    bSearch = new TztActionButton(pSource);
    bSearch->setObjectName("bSearch");
    bSearch->SetAction(aSearch);

    connect(bSource, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseSourceFolder(); }); });
    connect(bSourceFile, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseSourceFiles(); }); });
    eSource->installEventFilter(this);

    row->addWidget(sourceLabel_);
    row->addWidget(eSource, 1);
    for (QWidget* widget : {static_cast<QWidget*>(bSource), static_cast<QWidget*>(bSourceFile),
                            static_cast<QWidget*>(cSubdir), static_cast<QWidget*>(bSearch)})
        row->addWidget(widget);
    return pSource;
}

QWidget* TztFrmMain::CreateTargetRow()
{
    auto* pTarget = new QWidget;
    pTarget->setObjectName("pTarget");
    pTarget->setToolTip("Choose or drag & drop target folder");
    auto* row = new QHBoxLayout(pTarget);
    row->setContentsMargins(0, 0, 0, 0);

    targetLabel_ = new QLabel("&Target", pTarget);
    eTarget = new QLineEdit(pTarget);
    eTarget->setObjectName("eTarget");
    targetLabel_->setBuddy(eTarget);
    bTarget = new QPushButton("Folder", pTarget);
    bTarget->setObjectName("bTarget");
    bTarget->setToolTip("Choose a target folder to save the converted file(s)");
    bView = new TztActionButton(pTarget);
    bView->setObjectName("bView");
    bView->SetAction(aView);
    bSearchConvert = new TztActionButton(pTarget);
    bSearchConvert->setObjectName("bSearchConvert");
    QSizePolicy keepPlace = bSearchConvert->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    bSearchConvert->setSizePolicy(keepPlace);
    bCreate = new TztActionButton(pTarget);
    bCreate->setObjectName("bCreate");
    bCreate->setDefault(true);

    connect(bTarget, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseTargetFolder(); }); });
    eTarget->installEventFilter(this);

    row->addWidget(targetLabel_);
    row->addWidget(eTarget, 1);
    for (QWidget* widget : {static_cast<QWidget*>(bTarget), static_cast<QWidget*>(bView),
                            static_cast<QWidget*>(bSearchConvert), static_cast<QWidget*>(bCreate)})
        row->addWidget(widget);
    return pTarget;
}

void TztFrmMain::CreateListMenu()
{
    pm1 = new QMenu(this);
    pm1->setObjectName("pm1");
    QAction* browseFiles = pm1->addAction("Browse Files");
    browseFiles->setObjectName("BrowseFiles1");
    connect(browseFiles, &QAction::triggered, this, [this] { Guarded([this] { BrowseSourceFiles(); }); });
    pm1->addSeparator();
    viewSource_ = pm1->addAction("View  Source");
    viewSource_->setObjectName("ViewSource1");
    connect(viewSource_, &QAction::triggered, this, [this] { Guarded([this] { OpenSelectedSource(true); }); });
    openSource_ = pm1->addAction("Open Source");
    openSource_->setObjectName("OpenSource1");
    connect(openSource_, &QAction::triggered, this, [this] { Guarded([this] { OpenSelectedSource(false); }); });
    pm1->addSeparator();
    QAction* viewOutput = pm1->addAction("View  Output");
    viewOutput->setObjectName("ViewOutput1");
    connect(viewOutput, &QAction::triggered, aView, &QAction::trigger);
    pm1->addSeparator();
    QAction* exportList = pm1->addAction("Export the List");
    exportList->setObjectName("ExportList1");
    connect(exportList, &QAction::triggered, this, [this] { Guarded([this] { ExportList(); }); });
    connect(pm1, &QMenu::aboutToShow, this, [this] {
        const bool selected = !lViewer->SelectedSourceFile().empty();
        viewSource_->setEnabled(selected);
        openSource_->setEnabled(selected);
    });
    lViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lViewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pm1->popup(lViewer->viewport()->mapToGlobal(at)); });
}

void TztFrmMain::BindOptionControls()
{
    sourceControl_ = std::make_unique<TztQtControl>(eSource, "Text");
    subdirControl_ = std::make_unique<TztQtControl>(cSubdir, "Checked");
    targetControl_ = std::make_unique<TztQtControl>(eTarget, "Text");
    for (TztQtControl* control : {sourceControl_.get(), subdirControl_.get(), targetControl_.get()}) {
        control->SetTag(-1);
        Project->BindControl(*control);
    }
}

void TztFrmMain::UpdateTitle()
{
    const std::string file = Project->ProjectFile.empty() ? std::string("None") : Project->ProjectFile;
    setWindowTitle(QtText(Project->ProductTitle + " - " + file));
}

void TztFrmMain::Guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        ReportError(error.what());
    }
}

void TztFrmMain::ReportError(const std::string& text)
{
    errorInRun_ = true;
    ShowError(text);
    Info->AppException(text);
}

std::string TztFrmMain::SourceText() const
{
    return StdText(eSource->text());
}

std::string TztFrmMain::TargetText() const
{
    return StdText(eTarget->text());
}

// ---- Runs -------------------------------------------------------------------------------

void TztFrmMain::Search()
{
    SearchInto();
}

bool TztFrmMain::SearchInto()
{
    const std::string source = SourceText();
    if (source.empty()) {
        eSource->setFocus();
        RunEnded();
        return false;
    }
    NewBatch();
    if (source.rfind("http", 0) == 0)
        AddSourceFile(source);
    else
        batch_->StartSearch(ExtractFilePath(source), TargetText(), ExtractFileName(source), cSubdir->isChecked());
    return true;
}

void TztFrmMain::CleanUpTarget()
{
    for (;;) {
        const std::string target = TargetText();
        const std::string bare = WithoutTrailingDelim(target);
        if (target.find_first_of("?*") == std::string::npos && !IsExistingFile(bare))
            break;
        eTarget->setText(QtText(ExtractFilePath(bare)));
    }
    const std::string target = TargetText();
    if (Project->PathDelim == '/' && !IsExistingFolder(target)) {
        std::error_code error;
        if (target.empty() || (!fs::create_directories(target, error) && !IsExistingFolder(target)))
            throw std::runtime_error("Unable to create directory \"" + target + "\": " +
                                     (error ? error.message() : std::string("no target folder is named")));
    }
    if (target.back() != Project->PathDelim)
        eTarget->setText(QtText(target + Project->PathDelim));
}

void TztFrmMain::Convert()
{
    if (TargetText().empty()) {
        eTarget->setFocus();
        RunEnded();
        return;
    }
    try {
        CleanUpTarget();
        Project->UpdateOptions(false);
        if (!batch_ && !SearchInto())
            return;
        if (batch_->Exhausted() && !SearchInto())
            return;
    } catch (const std::exception& error) {
        AbortRun(error.what());
        return;
    }

    aConvert->setEnabled(false);
    aSearchConvert->setEnabled(false);
    aSearch->setEnabled(false);

    runBatch_ = batch_;
    std::shared_ptr<TztConvertor> convertor;
    try {
        convertor = TztConvertor::CreateForBatch(
            *runBatch_, TargetText(), [this](TztBatch& queue, TztNode& node) { FileConverted(queue, node); });
    } catch (const std::exception& error) {
        runBatch_.reset();
        AbortRun(error.what());
        return;
    }
    convertor_ = convertor;
    outstandingFinishes_ = convertor->WorkerCount;
    convertor->SetFinishHandler([this] { OnFinish(); });

    aStop->setEnabled(true);
    aPause->setEnabled(true);
    bCreate->SetAction(aPause);
    bSearchConvert->SetAction(aStop);

    convertor->Start();
    Info->RunStarted();
    StopRequested = false;
}

void TztFrmMain::AbortRun(const std::string& error)
{
    SetIdle();
    ReportError(error);
    RunEnded();
}

void TztFrmMain::Start()
{
    if (SearchInto())
        Convert();
}

void TztFrmMain::Pause()
{
    aPause->setEnabled(false);
    aStop->setEnabled(false);
    if (auto convertor = convertor_.lock())
        convertor->Stop();
    DiscardQueueAtFinish = false;
}

void TztFrmMain::Stop()
{
    StopRequested = true;
    aPause->setEnabled(false);
    aStop->setEnabled(false);
    if (runBatch_)
        runBatch_->Terminate();
    if (auto convertor = convertor_.lock())
        convertor->Stop();
    DiscardQueueAtFinish = true;
}

void TztFrmMain::SetIdle()
{
    aConvert->setEnabled(true);
    bCreate->SetAction(aConvert);
    aSearchConvert->setEnabled(true);
    bSearchConvert->SetAction(aSearchConvert);
    aSearch->setEnabled(true);
}

void TztFrmMain::OnFinish()
{
    if (--outstandingFinishes_ > 0)
        return;
    SetIdle();
    Info->RunFinished(runBatch_->Count(), runBatch_->SucceededCount(), runBatch_->FailedCount(), runBatch_->Errors());
    if (DiscardQueueAtFinish) {
        if (batch_ == runBatch_) {
            shownBatch_ = nullptr;
            batch_.reset();
        }
        DiscardQueueAtFinish = false;
    }
    runBatch_.reset();
    RunEnded();
    if (closeAfterRun_)
        close();
}

void TztFrmMain::FillEmptyTarget(const std::string& folder)
{
    if (Project->TargetFromSource && eTarget->text().isEmpty())
        eTarget->setText(QtText(folder));
}

void TztFrmMain::NewBatch()
{
    shownBatch_ = nullptr;
    batch_.reset();
    batch_ = std::make_shared<TztBatch>();
    lViewer->Clear();
    shownBatch_ = batch_.get();
    batch_->OnNodeAdded = [this](TztBatch& queue, TztNode& node) { BatchItemAdded(queue, node); };
}

void TztFrmMain::AddSourceFile(const std::string& file)
{
    FillEmptyTarget(ExtractFilePath(file));
    batch_->AddFile(file);
}

void TztFrmMain::BatchItemAdded(TztBatch& queue, TztNode& node)
{
    if (&queue == shownBatch_.load())
        lViewer->BatchItemAdded(queue, node);
}

void TztFrmMain::FileConverted(TztBatch& queue, TztNode& node)
{
    if (&queue != shownBatch_.load())
        return;
    lViewer->FileConverted(queue, node);
    std::atomic<int>& counter = node.Status == 2 ? failed_ : node.Message.empty() ? skipped_ : converted_;
    ++counter;
    if (printJobs_)
        PrintJob(node);
}

// ---- Unattended runs --------------------------------------------------------------------

void TztFrmMain::StartIfUnattended()
{
    if (!Project->AutoRun())
        return;
    printJobs_ = isatty(STDOUT_FILENO) || Project->OptionValue("LogFile").empty();
    errorInRun_ = false;
    converted_ = skipped_ = failed_ = 0;
    runClock_.start();
    Convert();
}

void TztFrmMain::RunEnded()
{
    emit RunFinished();
    if (!Project->AutoRun())
        return;
    lViewer->Flush();
    lastRunFailed_ = errorInRun_ || failed_ > 0;
    if (printJobs_)
        PrintSummary();
    const std::string logFile = Project->OptionValue("LogFile");
    if (!logFile.empty()) {
        try {
            lViewer->SaveResultList(logFile);
        } catch (const std::exception& error) {
            // Nobody is there to see the window: report, count it, and carry on.
            lastRunFailed_ = true;
            ShowError(error.what());
        }
    }
    if (Project->Daemon() < 1) {
        // Closed from the event loop, once the step that ended the run has returned.
        QTimer::singleShot(0, this, &QWidget::close);
        return;
    }
    if (!StopRequested)
        QTimer::singleShot(Project->Daemon(), this, [this] { Guarded([this] { StartIfUnattended(); }); });
}

void TztFrmMain::PrintJob(const TztNode& node)
{
    std::printf("%s\n", TztResultList::LogLine(node.Status, node.FileName, node.Message).c_str());
    std::fflush(stdout);
}

void TztFrmMain::PrintSummary()
{
    std::printf("Found %d, converted %d, skipped %d, failed %d, in %.1f seconds\n", lViewer->RowCount(),
                converted_.load(), skipped_.load(), failed_.load(),
                runClock_.isValid() ? runClock_.elapsed() / 1000.0 : 0.0);
    std::fflush(stdout);
}

// ---- Window events ----------------------------------------------------------------------

void TztFrmMain::showEvent(QShowEvent* event)
{
    TztFrmBase::showEvent(event);
    if (!FirstShowDone) {
        FirstShowDone = true;
        // Started from the event loop, once the window is up.
        QTimer::singleShot(0, this, [this] { Guarded([this] { StartIfUnattended(); }); });
    }
}

void TztFrmMain::closeEvent(QCloseEvent* event)
{
    if (Running()) {
        // The workers use the queue and this window: stop them and close once they are done.
        closeAfterRun_ = true;
        Stop();
        event->ignore();
        return;
    }
    TztFrmBase::closeEvent(event);
}

bool TztFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonDblClick && (watched == eSource || watched == eTarget)) {
        Guarded([this, watched] { watched == eSource ? BrowseSourceFiles() : BrowseTargetFolder(); });
        return true;
    }
    const bool dropTarget = watched == eSource || watched == eTarget;
    if (dropTarget && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (LocalFiles(drag->mimeData()).isEmpty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    if (dropTarget && event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList files = LocalFiles(drop->mimeData());
        if (files.isEmpty())
            return false;
        drop->acceptProposedAction();
        Guarded([this, widget, &files] { DropFiles(widget, files); });
        return true;
    }
    return TztFrmBase::eventFilter(watched, event);
}

void TztFrmMain::DropFiles(QWidget* onto, const QStringList& files)
{
    if (files.size() == 1 && Project->IsProjectFile(StdText(files.first()))) {
        Project->ProjectFile = StdText(files.first());
        Project->OpenProject(false);
        UpdateTitle();
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(onto)) {
        const std::string file = StdText(files.first());
        edit->setText(QtText(file));
        FillEmptyTarget(ExtractFilePath(file));
        return;
    }
    NewBatch();
    for (const QString& file : files)
        AddSourceFile(StdText(file));
}

// ---- Pickers, menus, projects -----------------------------------------------------------

void TztFrmMain::BrowseSourceFolder()
{
    std::string folder = BrowseForFolder(ExtractFilePath(SourceText()));
    if (!folder.empty() && folder.back() != Project->PathDelim)
        folder += Project->PathDelim;
    eSource->setText(QtText(folder + Project->SourceMask));
    FillEmptyTarget(folder);
}

void TztFrmMain::BrowseSourceFiles()
{
    std::string names = SourceText();
    if (!OpenFilesDialog(Project->SourceFilter, names, true))
        return;
    names = Trim(names);
    if (names.find('\n') == std::string::npos)
        eSource->setText(QtText(names));
    NewBatch();
    std::istringstream lines(names);
    for (std::string line; std::getline(lines, line);)
        if (!Trim(line).empty())
            AddSourceFile(Trim(line));
}

void TztFrmMain::BrowseTargetFolder()
{
    std::string folder = BrowseForFolder(TargetText());
    if (!folder.empty() && folder.back() != Project->PathDelim)
        folder += Project->PathDelim;
    eTarget->setText(QtText(folder));
}

void TztFrmMain::View()
{
    if (TargetText().empty())
        eTarget->setFocus();
    else
        OpenWithDesktop(TargetText());
}

void TztFrmMain::OpenSelectedSource(bool folderOnly)
{
    const std::string source = lViewer->SelectedSourceFile();
    if (source.empty())
        return;
    OpenWithDesktop(folderOnly ? ExtractFilePath(source) : source);
}

void TztFrmMain::ExportList()
{
    std::string name;
    if (SaveFileDialog("Log File|*.log", ".log", name))
        lViewer->SaveResultList(name);
}

void TztFrmMain::FillRecentMenu()
{
    pm2->clear();
    for (const std::string& file : Project->RecentProjects) {
        QAction* item = pm2->addAction(QtText(file).replace('&', QStringLiteral("&&")));
        item->setEnabled(QFileInfo::exists(QtText(file)));
        connect(item, &QAction::triggered, this, [this, file] { Guarded([this, file] { OpenRecent(file); }); });
    }
}

void TztFrmMain::OpenRecent(const std::string& file)
{
    Project->ProjectFile = file;
    Project->OpenProject(false);
    UpdateTitle();
}

void TztFrmMain::ProjectCommand(const std::function<void()>& command)
{
    Guarded([this, &command] {
        command();
        UpdateTitle();
    });
}

void TztFrmMain::ShowConfig()
{
    if (!frmCfg_) {
        frmCfg_ = new TztFrmCfg(*Project, this);
        frmCfg_->HelpOpener = [this] { OpenManual(); };
    }
    frmCfg_->ShowModal();
    UpdateTitle();
}
