/*
 * Presents the run controller in a window and turns the user's actions into calls on it. The
 * fields and the option store hold the same settings twice: WriteFields brings the store up to
 * date before a run, a save or the options dialog, and ReadFields refreshes the fields after a
 * project or the options have changed. The controller answers through the view methods, which swap
 * the buttons' actions, feed the list and keep the summary, while a timer refreshes the progress
 * line. Handlers run through Guarded, which turns an exception into a reported error.
 */
#include "deckcvt/window/ztFormMain.h"

#include "deckcvt/base/ztDialogs.h"
#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/base/ztOptions.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/base/ztTextLines.h"
#include "deckcvt/base/ztWebAddress.h"
#include "deckcvt/run/ztRunController.h"
#include "deckcvt/window/ztActionButton.h"
#include "deckcvt/window/ztFormAbout.h"
#include "deckcvt/window/ztFormCfg.h"
#include "deckcvt/window/ztIcons.h"
#include "deckcvt/window/ztInfo.h"
#include "deckcvt/window/ztPathEdit.h"
#include "deckcvt/window/ztQtText.h"
#include "deckcvt/window/ztQtRunClock.h"
#include "deckcvt/window/ztResultList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdio>
#include <sstream>

namespace {

std::string Trim(const std::string& text)
{
    return Trimmed(text, " \t\r\n");
}

// Links that are not local files are left out. A drag with nothing else in it gives an empty list,
// which eventFilter takes as a drag that is not its own.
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

// The order of the steps matters: the actions come before the toolbar and the rows that show them,
// the list before its menu and the scroll bar connection, and the controller after the widgets it
// reports to. SetIdle comes last, as it uses things from all these steps.
TztFrmMain::TztFrmMain(QWidget* parent, TztRunClock* Clock)
    : TztFrmBase(parent), ownClock_(Clock ? nullptr : std::make_unique<TztQtRunClock>()),
      clock_(Clock ? *Clock : *ownClock_)
{
    setObjectName("frmMain");
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    Confirm = [this](const std::string& question) {
        return QMessageBox::question(this, QtText(Project->ProductTitle), QtText(question)) == QMessageBox::Yes;
    };
    // An unattended run writes to the error stream, since a message box would wait for a click
    // that may not come. The test of controller_ covers errors shown before the controller exists.
    ShowError = [this](const std::string& text) {
        if (controller_ && controller_->AutoRun())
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
    // Both controls of a column take the wider hint: 60 above 75 makes both 75. The width is
    // fixed, so a button does not change size when it takes another action with a longer or
    // shorter caption.
    for (const auto& [upper, lower] : columns) {
        const int width = std::max(upper->sizeHint().width(), lower->sizeHint().width());
        upper->setFixedWidth(width);
        lower->setFixedWidth(width);
    }

    CreateListMenu();
    // Wide enough for every toolbar button.
    const auto* toolBar = findChild<QToolBar*>("ToolBar");
    resize(std::max(width(), toolBar->sizeHint().width() + 8), height());

    progress_ = new QTimer(this);
    // Five updates a second; the timer runs from the Running state until SetIdle stops it.
    progress_->setInterval(200);
    connect(progress_, &QTimer::timeout, this, [this] { ShowProgress(); });
    // Qt emits this signal for slider actions such as dragging or the wheel, not when a program
    // sets the value. The scrolling FollowConverting does is therefore not taken for the user's.
    connect(lViewer->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { userScrolled_ = true; });

    controller_ = std::make_unique<TztRunController>(static_cast<TztRunView&>(*this), clock_);

    // Creation: the start-up options already read into the store, caption; drops are taken by
    // the edits and the list.
    ReadFields();
    UpdateTitle();
    // Also gives bCreate and bSearchConvert their first actions; until here they carry none.
    SetIdle();
}

TztFrmMain::~TztFrmMain()
{
    // Done in the body, so that the controller shuts its run down while the window's other members
    // still exist for the calls that come in meanwhile.
    controller_.reset(); // its workers and search call back into this window
}

void TztFrmMain::CreateActions()
{
    // A null handler means the action is connected further down. An empty hint or a negative image
    // is left unset; without a hint Qt reports the caption as tooltip, which TztActionButton then
    // hides.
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
    make(aSearch, "aSearch", "Search", "Search files from the source folder", -1, nullptr);
    make(aView, "aView", "View", "View the convert result", -1, &TztFrmMain::View);
    make(aConvert, "aConvert", "&Convert", "Convert the file(s) instantly", -1, nullptr);
    make(aSearchConvert, "aSearchConvert", "Start", "", -1, nullptr);
    make(aPause, "aPause", "Pause", "", -1, nullptr);
    make(aStop, "aStop", "Sto&p", "", -1, nullptr);
    // bSearchConvert copies the visibility of its action, so its place is empty while idle and
    // shows Stop during a run.
    aSearchConvert->setVisible(false);
    // The toolbar's commands from the keyboard: their mnemonics and the standard shortcuts.
    // Held by the window, they work wherever its focus is, also in the path boxes.
    const std::pair<QAction*, QKeySequence> shortcuts[] = {
        {aOpen, QKeySequence(Qt::CTRL | Qt::Key_O)}, {aNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {aConfig, QKeySequence()},                  {aSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {aSaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, {aUpdate, QKeySequence()},
        {aHelp, QKeySequence(Qt::Key_F1)}};
    for (const auto& [action, standard] : shortcuts) {
        QList<QKeySequence> keys;
        if (!standard.isEmpty())
            keys << standard;
        // setShortcuts replaces the whole list, so both kinds are collected first: "&Open" ends up
        // with Ctrl+O and Alt+O, while "Config" has no marked letter and gets none.
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        if (!mnemonic.isEmpty())
            keys << mnemonic;
        action->setShortcuts(keys);
        addAction(action);
    }
    const std::pair<QAction*, void (TztRunController::*)()> runActions[] = {
        {aSearch, &TztRunController::Search}, {aConvert, &TztRunController::Convert},
        {aSearchConvert, &TztRunController::SearchAndConvert}, {aPause, &TztRunController::Pause},
        {aStop, &TztRunController::Stop}};
    // The binding is copied into a capture of its own, because C++17 does not let a lambda capture
    // a structured binding by name.
    for (const auto& [action, run] : runActions)
        connect(action, &QAction::triggered, this, [this, run = run] { RunAction(run); });

    // OpenProject returns false when its dialog is cancelled; the fields are then not read again,
    // and what the user typed stays.
    connect(aOpen, &QAction::triggered, this, [this] { ProjectCommand([this] { return OpenProject(); }); });
    connect(aNew, &QAction::triggered, this, [this] {
        ProjectCommand([] {
            Project->NewProject();
            return true;
        });
    });
    // Saving writes the fields into the store, so they already show it.
    const std::pair<QAction*, bool> saves[] = {{aSave, false}, {aSaveAs, true}};
    for (const auto& [action, askName] : saves)
        connect(action, &QAction::triggered, this, [this, askName = askName] {
            ProjectCommand([this, askName] {
                SaveProject(askName);
                return false;
            });
        });
    ConnectInfoActions();
}

void TztFrmMain::ConnectInfoActions()
{
    const std::tuple<QAction*, const char*, const char*> links[] = {
        {aUpdate, "download", "No web site is configured for this build"},
        {aHomePage, "", "No web site is configured for this build"},
        {aSupports, "supports", "No support mailbox is configured for this build"}};
    for (const auto& [action, topic, missing] : links) {
        // A string of its own for each link, which the connected handler copies, as it runs long
        // after this loop. The inner lambda may take a reference because Guarded calls it at once.
        const std::string linkTopic = topic;
        connect(action, &QAction::triggered, this, [this, linkTopic] {
            Guarded([&linkTopic] { Info->OpenLink(linkTopic, std::string()); });
        });
        // The handler stays connected, but a disabled action does not trigger; the tooltip says
        // why it is grey.
        if (!Info->CanOpen(linkTopic)) {
            action->setEnabled(false);
            action->setToolTip(QString::fromUtf8(missing));
        }
    }
    connect(aHelp, &QAction::triggered, this, [this] {
        Guarded([this] {
            // If this throws, the count after it is skipped. A desktop without a program for the
            // manual is reported inside and does not throw, so that case still counts.
            OpenManual();
            Info->AddCount("H", 0, 1);
        });
    });
    connect(aAbout, &QAction::triggered, this, [this] { Guarded([] { ShowAbout(); }); });
}

// Serves both the Help action and the Help button of the options dialog, which calls it through
// HelpOpener.
void TztFrmMain::OpenManual()
{
    // As View does, it says so when no program on this desktop opens the manual.
    if (Info->CanOpen("h"))
        OpenWithDesktop(Info->BuildLink("h", std::string()));
    else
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
    // Otherwise a right click would bring up the main window's own menu, with which the user can
    // hide the toolbar.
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
        // The toolbar makes the button when the action is added, so it can be looked up and named
        // only afterwards.
        toolBar->widgetForAction(action)->setObjectName(name);
    }
    pm2 = new QMenu(this);
    pm2->setObjectName("pm2");
    // Filled at each opening, so the list and the check for missing files are current.
    connect(pm2, &QMenu::aboutToShow, this, &TztFrmMain::FillRecentMenu);
    auto* tbOpen = static_cast<QToolButton*>(toolBar->widgetForAction(aOpen));
    tbOpen->setMenu(pm2);
    // The button itself opens the file dialog; its arrow opens the recent projects.
    tbOpen->setPopupMode(QToolButton::MenuButtonPopup);
}

// The row is made without a parent; the layout it is added to in the constructor gives it one, and
// with that its owner. The same goes for the target row.
QWidget* TztFrmMain::CreateSourceRow()
{
    auto* pSource = new QWidget;
    pSource->setObjectName("pSource");
    pSource->setToolTip("Choose or drag & drop source folder or file(s)");
    auto* row = new QHBoxLayout(pSource);
    row->setContentsMargins(0, 0, 0, 0);

    sourceLabel_ = new QLabel("&Source", pSource);
    eSource = new TztPathEdit(pSource);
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
    // Puts the box to the right of its caption.
    cSubdir->setLayoutDirection(Qt::RightToLeft);
    bSearch = new TztActionButton(pSource, clock_);
    bSearch->setObjectName("bSearch");
    bSearch->SetAction(aSearch);

    connect(bSource, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseSourceFolder(); }); });
    connect(bSourceFile, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseSourceFiles(); }); });
    // Double clicks and file drops on the edit are handled in eventFilter.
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
    eTarget = new TztPathEdit(pTarget);
    eTarget->setObjectName("eTarget");
    targetLabel_->setBuddy(eTarget);
    bTarget = new QPushButton("Folder", pTarget);
    bTarget->setObjectName("bTarget");
    bTarget->setToolTip("Choose a target folder to save the converted file(s)");
    bView = new TztActionButton(pTarget, clock_);
    bView->setObjectName("bView");
    bView->SetAction(aView);
    bSearchConvert = new TztActionButton(pTarget, clock_);
    bSearchConvert->setObjectName("bSearchConvert");
    // The hidden button keeps its space, so View and Convert do not move when Stop appears between
    // them at the start of a run.
    QSizePolicy keepPlace = bSearchConvert->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    bSearchConvert->setSizePolicy(keepPlace);
    bCreate = new TztActionButton(pTarget, clock_);
    bCreate->setObjectName("bCreate");
    // Outside a dialog this changes the button's look but does not bind Enter, which is why the
    // path boxes are connected below.
    bCreate->setDefault(true);

    connect(bTarget, &QPushButton::clicked, this, [this] { Guarded([this] { BrowseTargetFolder(); }); });
    eTarget->installEventFilter(this);
    // Enter in either path box runs the default button, as in a dialog.
    for (QLineEdit* edit : {eSource, eTarget})
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            // Going through click keeps the button's guard: Enter within 500 ms of a change from
            // Pause to Convert starts nothing.
            if (bCreate->isEnabled())
                bCreate->click();
        });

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
    browseFiles_ = pm1->addAction("Browse Files");
    QAction* browseFiles = browseFiles_;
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
    // Passing the trigger on to aView gives the menu item the same guarded handler as the View
    // button.
    connect(viewOutput, &QAction::triggered, aView, &QAction::trigger);
    pm1->addSeparator();
    QAction* copyResult = pm1->addAction("Copy Result");
    copyResult->setObjectName("CopyResult1");
    connect(copyResult, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(QtText(lViewer->SelectedLogLines())); });
    convertFailed_ = pm1->addAction("Convert Failed Again");
    convertFailed_->setObjectName("ConvertFailed1");
    connect(convertFailed_, &QAction::triggered, this, [this] { Guarded([this] { ConvertFailedAgain(); }); });
    failedOnly_ = pm1->addAction("Show Failed Only");
    failedOnly_->setObjectName("FailedOnly1");
    failedOnly_->setCheckable(true);
    // Connected to toggled rather than triggered, so that unticking the item from code, as at the
    // start of a run, lifts the filter in the list too.
    connect(failedOnly_, &QAction::toggled, this, [this](bool on) { lViewer->ShowFailedOnly(on); });
    pm1->addSeparator();
    QAction* exportList = pm1->addAction("Export the List");
    exportList->setObjectName("ExportList1");
    connect(exportList, &QAction::triggered, this, [this] { Guarded([this] { ExportList(); }); });
    // Whether the items apply depends on the selection and the failed rows at the moment the menu
    // opens.
    connect(pm1, &QMenu::aboutToShow, this, [this] {
        const bool selected = !lViewer->SelectedSourceFile().empty();
        viewSource_->setEnabled(selected);
        openSource_->setEnabled(selected);
        UpdateFailedActions();
    });
    lViewer->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position is relative to the viewport, not to the list with its header and frame, so it
    // is mapped from there.
    connect(lViewer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pm1->popup(lViewer->viewport()->mapToGlobal(at)); });
}

void TztFrmMain::ReadFields()
{
    // The short key wins. When it is empty the value comes from the long key, which is then
    // emptied: a Source found under "eSource.Text" is stored as "Source" by the next WriteFields,
    // and the long key cannot bring it back once the user clears the field.
    const auto value = [](const std::string& key, const std::string& longKey) {
        std::string text = Project->OptionValue(key);
        if (text.empty()) {
            text = Project->OptionValue(longKey);
            Project->SetOptionValue(longKey, std::string());
        }
        return text;
    };
    eSource->SetPath(value("Source", "eSource.Text"));
    // A value the options would not read as a boolean leaves the box as it is.
    const std::string subdir = Trim(value("Subdir", "cSubdir.Checked"));
    // No value counts as false and unticks the box, so a project without the key does not keep the
    // setting of the one opened before it.
    const std::optional<bool> checked = subdir.empty() ? false : ReadBoolean(subdir);
    if (checked)
        cSubdir->setChecked(*checked);
    eTarget->SetPath(value("Target", "eTarget.Text"));
}

// Must run before the store is read for a run, a save, a new batch or the options dialog; until
// then, edits in the window are not in the store.
void TztFrmMain::WriteFields()
{
    Project->SetOptionValue("Source", eSource->Path());
    Project->SetOptionValue("Subdir", cSubdir->isChecked() ? "True" : "False");
    Project->SetOptionValue("Target", eTarget->Path());
}

void TztFrmMain::UpdateTitle()
{
    const std::string file = Project->ProjectFile.empty() ? std::string("None") : Project->ProjectFile;
    setWindowTitle(QtText(Project->ProductTitle + " - " + file));
}

// An exception must not travel up into Qt's event loop. It ends the action at the point it was
// thrown, and ReportError shows it and counts it against an unattended run. Calls may nest: the
// innermost one catches, and the outer action carries on.
void TztFrmMain::Guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        controller_->ReportError(error.what());
    }
}

std::string TztFrmMain::SourceText() const
{
    return eSource->Path();
}

std::string TztFrmMain::TargetText() const
{
    return eTarget->Path();
}

bool TztFrmMain::Running() const
{
    return controller_->Running();
}

int TztFrmMain::ExitStatus() const
{
    return controller_->ExitStatus();
}

// ---- Runs -------------------------------------------------------------------------------

void TztFrmMain::RunAction(void (TztRunController::*action)())
{
    Guarded([this, action] {
        // The controller builds the run's plan from the store, so the fields go in first.
        WriteFields();
        ((*controller_).*action)();
    });
}

void TztFrmMain::StartIfUnattended()
{
    Guarded([this] { controller_->StartIfUnattended(); });
}

void TztFrmMain::SetIdle()
{
    progress_->stop();
    SetQueueActionsEnabled(true);
    aConvert->setEnabled(true);
    // SetAction starts the click guard only when the button takes a different action, so going
    // from idle to idle does not block Convert.
    bCreate->SetAction(aConvert);
    aSearchConvert->setEnabled(true);
    bSearchConvert->SetAction(aSearchConvert);
    aSearch->setEnabled(true);
}

void TztFrmMain::RunStateChanged(TztRunState State)
{
    statusBar()->clearMessage();
    switch (State) {
    case TztRunState::Idle:
    case TztRunState::Waiting:
        SetIdle();
        // A Running state empties the summary and WorkersEnded fills it, so the text describes the
        // last run whose workers have ended.
        if (!summary_.empty())
            statusBar()->showMessage(QtText(summary_));
        UpdateFailedActions();
        break;
    case TztRunState::Running:
        summary_.clear();
        changedDuringRun_ = false;
        userScrolled_ = false;
        // Unticking also removes the filter from the list, since the new run's rows would
        // otherwise be hidden until they fail.
        failedOnly_->setChecked(false);
        SetQueueActionsEnabled(false);
        // Hand-out indices count from the start of the batch. The first tick therefore goes over
        // all rows handed out so far, also after a pause.
        markedUpTo_ = 0;
        progress_->start();
        aConvert->setEnabled(false);
        aSearchConvert->setEnabled(false);
        aSearch->setEnabled(false);
        // The Stopping state of an earlier run may have left these two disabled, so they are
        // enabled again before the buttons take them.
        aStop->setEnabled(true);
        aPause->setEnabled(true);
        bCreate->SetAction(aPause);
        bSearchConvert->SetAction(aStop);
        break;
    case TztRunState::Stopping:
        // The buttons keep these actions and turn grey with them, because they follow the action's
        // changed signal. The next Idle or Waiting state puts Convert back.
        aPause->setEnabled(false);
        aStop->setEnabled(false);
        break;
    }
}

void TztFrmMain::UpdateFailedActions()
{
    const bool failed = !Running() && !lViewer->FailedFiles().empty();
    convertFailed_->setEnabled(failed);
    // A ticked filter can still be taken off when no failed row is left; otherwise the list would
    // stay filtered with no way back.
    failedOnly_->setEnabled(failed || failedOnly_->isChecked());
}

void TztFrmMain::ConvertFailedAgain()
{
    // Used just to see whether there is anything to retry: RetryFailed takes the rows from the
    // controller's own batch.
    const std::vector<std::string> files = lViewer->FailedFiles();
    if (Running() || files.empty())
        return;
    failedOnly_->setChecked(false);
    RunAction(&TztRunController::RetryFailed);
}

void TztFrmMain::SetQueueActionsEnabled(bool Enabled)
{
    // While a run goes on nothing may replace its queue (Search follows aSearch).
    bSourceFile->setEnabled(Enabled);
    browseFiles_->setEnabled(Enabled);
}

void TztFrmMain::ShowProgress()
{
    if (!controller_->Batch())
        return;
    // Each tick looks only at rows handed out since the last one. With markedUpTo_ at 5 and a
    // hand-out index of 8 these are rows 5, 6 and 7, and the next tick starts at 8. Rows already
    // done by then are not among those returned, so a finished row is not marked as converting
    // again.
    int handedOut = 0;
    for (const int index : controller_->JobsInHand(markedUpTo_, handedOut))
        lViewer->MarkConverting(index);
    markedUpTo_ = handedOut;

    std::string text = controller_->Status().ProgressText();
    if (changedDuringRun_)
        text += "; " + std::string(kChangesWait);
    statusBar()->showMessage(QtText(text));
    FollowConverting(handedOut);
}

// HandedOut is one past the newest row: 8 means row 7. An index beyond the list's row count is
// left for a later tick, as the list may not show that row yet.
void TztFrmMain::FollowConverting(int HandedOut)
{
    // The list follows the newest row in hand, until the user scrolls it.
    if (userScrolled_ || HandedOut <= 0 || HandedOut > lViewer->model()->rowCount())
        return;
    lViewer->scrollTo(lViewer->model()->index(HandedOut - 1, 0));
}

void TztFrmMain::NextRunIn(std::chrono::milliseconds Delay)
{
    // addMSecs takes an int, so the delay is capped at one day, 86400000 ms. QTime wraps at
    // midnight: 23:30 plus one hour shows as 00:30, without a word about the day.
    const QTime at = QTime::currentTime().addMSecs(static_cast<int>(std::min<long long>(Delay.count(), 86400000)));
    QString text = "The next run starts at " + at.toString("HH:mm:ss") + "; Convert starts it now.";
    // The status bar shows one message at a time, so the last run's summary is carried along in
    // this one.
    if (!summary_.empty())
        text += " Last run: " + QtText(summary_) + ".";
    statusBar()->showMessage(text);
}

void TztFrmMain::BatchCreated()
{
    lViewer->Clear();
}

// May come from any thread, and JobDone from a worker's, so both hand the row straight to the list
// and touch no other widget or member of the window.
void TztFrmMain::JobAdded(TztBatch& Batch, TztNode& Node)
{
    lViewer->BatchItemAdded(Batch, Node);
}

void TztFrmMain::JobDone(TztBatch& Batch, TztNode& Node)
{
    lViewer->FileConverted(Batch, Node);
}

void TztFrmMain::MissingInput(const std::string& Key)
{
    (Key == "Source" ? eSource : eTarget)->setFocus();
}

void TztFrmMain::ShowRunError(const std::string& Text)
{
    // The default message box returns only when the user has dismissed it, so Info gets the text
    // after that.
    ShowError(Text);
    Info->AppException(Text);
}

void TztFrmMain::WorkersStarted()
{
    Info->RunStarted();
}

void TztFrmMain::WorkersEnded(const TztRunStatus& Status)
{
    // Kept as text, because RunStateChanged and NextRunIn show it again after this status object
    // is gone.
    summary_ = Status.SummaryText();
    if (changedDuringRun_)
        summary_ += "; " + std::string(kChangesWait);
    Info->RunFinished(Status.Found, Status.Converted, Status.Failed, Status.Errors);
}

void TztFrmMain::RunEnded()
{
    emit RunFinished();
}

void TztFrmMain::CloseProgram()
{
    // Closed from the event loop, once the step that ended the run has returned.
    QTimer::singleShot(0, this, &QWidget::close);
}

void TztFrmMain::Interrupt(const std::string& Cause)
{
    // Any cause other than kClosingTheWindow makes closeEvent skip its question, and Shutdown
    // receives it as the reason for cutting the run short.
    stopCause_ = Cause;
    close();
}

// Every way of choosing a source calls this, so the test for an empty box is what keeps a target
// the user has set.
void TztFrmMain::FillEmptyTarget(const std::string& folder)
{
    if (Project->TargetFromSource && eTarget->text().isEmpty())
        eTarget->SetPath(folder);
}

void TztFrmMain::AddSourceFiles(const std::vector<std::string>& files)
{
    if (Running())
        return; // the run's queue stays
    // An empty Target becomes the folder of the first file that has one on this machine.
    const auto local = std::find_if(files.begin(), files.end(), [](const std::string& file) { return !IsWebAddress(file); });
    // When the list holds nothing but web addresses there is no local folder to offer, and Target
    // stays as it is.
    if (local != files.end())
        FillEmptyTarget(ExtractFilePath(*local));
    // The fields are written after Target may have been filled, so the store has the new folder
    // before the batch is made. If adding one file throws, the files after it are not added.
    Guarded([this, &files] {
        WriteFields();
        controller_->NewBatch();
        for (const std::string& file : files)
            controller_->AddSourceFile(file);
    });
}

// ---- Window events ----------------------------------------------------------------------

void TztFrmMain::showEvent(QShowEvent* event)
{
    TztFrmBase::showEvent(event);
    if (!FirstShowDone) {
        // A window is shown again after being hidden, for instance; without the flag each such
        // showing would try to start another unattended run.
        FirstShowDone = true;
        // Started from the event loop, once the window is up.
        QTimer::singleShot(0, this, [this] { StartIfUnattended(); });
    }
}

void TztFrmMain::closeEvent(QCloseEvent* event)
{
    if (closing_) {
        event->ignore(); // already closing: the first close waits for the run
        return;
    }
    // Closing by hand during a run asks first; an unattended run or a stop signal does not.
    if (Running() && !controller_->AutoRun() && stopCause_ == kClosingTheWindow &&
        !Confirm("A run is going on. Stop it after the files in hand and close the window?")) {
        // The window stays, and the run goes on undisturbed.
        event->ignore();
        return;
    }
    // An about box or a message box left open would keep the program alive after this window.
    CloseOtherWindows(*this);
    // The workers use the batch and this window: they end before the window may go. Workers
    // that outlive the wait are the program's to deal with (see main).
    closing_ = true;
    // Shutdown lets the end-of-run step run while it waits, and that step can ask for another
    // close through CloseProgram. closing_ is set just for this time, so that such a close does
    // not start a second Shutdown inside the first.
    controller_->Shutdown(stopCause_);
    closing_ = false;
    TztFrmBase::closeEvent(event);
}

bool TztFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseButtonDblClick && (watched == eSource || watched == eTarget)) {
        Guarded([this, watched] { watched == eSource ? BrowseSourceFiles() : BrowseTargetFolder(); });
        // The event ends here, so the edit does not also select a word on the double click.
        return true;
    }
    const bool dropTarget = watched == eSource || watched == eTarget;
    if (dropTarget && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // Drag-enter and drag-move events both derive from QDropEvent, so one cast serves for the
        // two.
        auto* drag = static_cast<QDropEvent*>(event);
        // Not consumed, so the edit can still treat it in its own way, such as a piece of text
        // dragged in.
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
    // A project file dropped alone is opened, wherever it lands. Among several files it gets no
    // special treatment and goes the way of the others.
    if (files.size() == 1 && Project->IsProjectFile(StdText(files.first()))) {
        OpenRecent(StdText(files.first()));
        return;
    }
    // A path box holds one path, so of several dropped files it takes the first.
    if (auto* edit = qobject_cast<TztPathEdit*>(onto)) {
        const std::string file = StdText(files.first());
        edit->SetPath(file);
        // Comes after SetPath: a folder dropped on an empty Target box has filled it by now and is
        // kept, while a file dropped on Source can still provide the target.
        FillEmptyTarget(ExtractFilePath(file));
        return;
    }
    std::vector<std::string> names;
    for (const QString& file : files)
        names.push_back(StdText(file));
    AddSourceFiles(names);
}

// ---- Pickers, menus, projects -----------------------------------------------------------

void TztFrmMain::BrowseSourceFolder()
{
    std::string folder = BrowseForFolder(ExtractFilePath(SourceText()));
    if (!folder.empty() && folder.back() != Project->PathDelim)
        folder += Project->PathDelim;
    // The delimiter has to be there before the mask is joined on; without it, a folder "/in" and
    // the mask would run together into one name.
    eSource->SetPath(folder + Project->SourceMask);
    FillEmptyTarget(folder);
}

void TztFrmMain::BrowseSourceFiles()
{
    if (Running())
        return; // the run's queue stays
    // The dialog starts from the current source and gives its choice back in the same string, one
    // file on each line.
    std::string names = SourceText();
    if (!OpenFilesDialog(Project->SourceFilter, names, true))
        return;
    names = Trim(names);
    // A single file is also shown in the Source box. Several do not fit there, so the box keeps
    // its text and the files appear in the list alone.
    if (names.find('\n') == std::string::npos)
        eSource->SetPath(names);
    std::vector<std::string> files;
    std::istringstream lines(names);
    for (std::string line; std::getline(lines, line);)
        if (!Trim(line).empty())
            files.push_back(Trim(line));
    AddSourceFiles(files);
}

void TztFrmMain::BrowseTargetFolder()
{
    std::string folder = BrowseForFolder(TargetText());
    if (!folder.empty() && folder.back() != Project->PathDelim)
        folder += Project->PathDelim;
    eTarget->SetPath(folder);
}

void TztFrmMain::View()
{
    // Looks at the box as it is now, which may differ from the target of a run that has already
    // started.
    if (TargetText().empty())
        eTarget->setFocus();
    else
        OpenWithDesktop(TargetText());
}

void TztFrmMain::OpenWithDesktop(const std::string& target)
{
    const QString text = QtText(target);
    // fromLocalFile keeps characters that mean something in an address: in "/in/a#1" a plain QUrl
    // would take "#1" for a fragment and open "/in/a".
    const QUrl url = IsWebAddress(target) ? QUrl(text) : QUrl::fromLocalFile(text);
    if (!OpenUrl(url))
        ShowError("No program is set up on this desktop to open \"" + target + "\".");
}

void TztFrmMain::OpenSelectedSource(bool folderOnly)
{
    // The menu's View Source asks for the folder the file is in, Open Source for the file itself.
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
    // Clearing also deletes the items of the last opening, together with their connections.
    pm2->clear();
    for (const std::string& file : Project->RecentProjects) {
        // A single "&" would vanish and underline the next letter: "R&D" has to be given as "R&&D"
        // to read as it is.
        QAction* item = pm2->addAction(QtText(file).replace('&', QStringLiteral("&&")));
        // A project that is gone stays in the list, greyed.
        item->setEnabled(QFileInfo::exists(QtText(file)));
        // The handler holds its own copy of the name, so it does not depend on the list of recent
        // projects staying unchanged until the click.
        connect(item, &QAction::triggered, this, [this, file] { Guarded([this, file] { OpenRecent(file); }); });
    }
}

void TztFrmMain::OpenRecent(const std::string& file)
{
    // The reference is good because ProjectCommand runs the command before it returns.
    ProjectCommand([&file] {
        Project->OpenProject(file);
        return true;
    });
}

// The command returns whether the store now holds values the fields do not show. If it throws, the
// fields, the title and the remark about a running run are all left as they were, and the error is
// reported instead.
void TztFrmMain::ProjectCommand(const std::function<bool()>& command)
{
    Guarded([this, &command] {
        if (command())
            ReadFields();
        UpdateTitle();
        SayChangesWaitForTheNextRun();
    });
}

bool TztFrmMain::OpenProject()
{
    // The dialog opens on the current project. Its filter offers source files as well as projects.
    std::string name = Project->ProjectFile;
    if (!OpenFilesDialog(Project->ProjectFilter + "|" + Project->SourceFilter, name, false))
        return false;
    Project->OpenProject(name);
    return true;
}

void TztFrmMain::SaveProject(bool AskName)
{
    std::string name = Project->ProjectFile;
    // A project that already has a name is saved without asking, unless AskName is set. Cancelling
    // returns before WriteFields, so neither the store nor a file is changed.
    if ((AskName || name.empty()) && !SaveFileDialog(Project->ProjectFilter, Project->ProjectExt, name))
        return;
    WriteFields();
    Project->SaveProject(name);
}

void TztFrmMain::ShowConfig()
{
    // Made at the first use and kept, with this window as its parent and the project as the store
    // it edits.
    if (!frmCfg_) {
        frmCfg_ = new TztFrmCfg(*Project, this);
        frmCfg_->HelpOpener = [this] { OpenManual(); };
    }
    // The dialog shows the store's text, so without this it would open with values older than
    // those in the window, and Ok would then put the old ones back into the fields.
    WriteFields();
    // After Cancel the fields and the store still agree, so there is nothing to read.
    if (frmCfg_->ShowModal())
        ReadFields();
    UpdateTitle();
    SayChangesWaitForTheNextRun();
}

void TztFrmMain::SayChangesWaitForTheNextRun()
{
    // The run works from the plan it read when it started; the status line says so until the
    // next progress update, and again in the run's summary.
    if (!Running())
        return;
    // Set before the call, so that the remark is in the status line at once and not at the next
    // tick of the timer.
    changedDuringRun_ = true;
    ShowProgress();
}
