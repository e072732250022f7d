// deckcvt: start-up and shut-down order of the program.
#include "deckcvt/base/ztBase.h"
#include "platform/ztDisplay.h"
#include "deckcvt/base/ztCommandLine.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztMatch.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/convert/ztAbandon.h"
#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/base/ztOptions.h"
#include "deckcvt/run/ztConsoleView.h"
#include "deckcvt/run/ztRunController.h"
#include "deckcvt/window/ztDeckcvtAbout.h"
#include "deckcvt/window/ztFormMain.h"
#include "deckcvt/window/ztInfo.h"
#include "deckcvt/window/ztProductPicture.h"
#include "deckcvt/window/ztQtDialogs.h"
#include "deckcvt/window/ztQtDispatcher.h"
#include "deckcvt/window/ztQtRunClock.h"
#include "deckcvt/window/ztUsage.h"
#include "platform/ztOfficeHost.h"
#include "platform/ztSignals.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Frees the globals that exist, in reverse order of creation.
void FreeGlobals()
{
    if (Match)
        FreeMatch();
    FreeInfo();
    delete Project;
    Project = nullptr;
    delete App;
    App = nullptr;
}

// A second stop signal, once the window has begun to close: the jobs in hand are abandoned and
// the program ends at once.
[[noreturn]] void EndAtOnce(int signal)
{
    std::fprintf(stderr, "%s: %s again: ending at once; the files in hand are left unconverted.\n",
                 Project->ProductId.c_str(), TztStopSignals::Name(signal).c_str());
    AbandonJobsInHand();
    std::_Exit(3);
}

// The longest a job in hand may take: a host's start and three calls (open, save, close).
std::chrono::milliseconds EngineDeadline()
{
    const TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
    return settings.StartTimeout + 3 * settings.CallTimeout + std::chrono::seconds(10);
}

// Qt keeps its runtime files in XDG_RUNTIME_DIR; where a session gives none (a service, a
// container, a batch job) it would make a "runtime-USER" folder in the temporary folder that
// nobody removes. This program's cache folder holds it instead.
void ChooseRuntimeFolder()
{
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    const std::string dir = OfficeHostCacheRoot() + "/runtime";
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (chmod(dir.c_str(), 0700) == 0)
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir));
}

// An interactive start needs a display nobody is kept from seeing. Returns false, having said
// why, when there is none.
bool ChooseWindowPlatform()
{
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        std::fprintf(stderr,
                     "%s: QT_QPA_PLATFORM=offscreen would keep the window invisible, and no unattended run was "
                     "asked for. Start it on a desktop, or run it unattended with \"/P:...;PureConsole=true\" "
                     "(see --help).\n",
                     Project->ProductId.c_str());
        return false;
    }
    if (HasDisplay() || qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    std::fprintf(stderr,
                 "%s: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set). Start it on a desktop, "
                 "or run it unattended with \"/P:...;PureConsole=true\" (see --help).\n",
                 Project->ProductId.c_str());
    return false;
}

// An unattended run without a window: PureConsole, or no display. No widget is made; the
// controller runs with a console view on a plain event loop.
int RunInConsole(char* program)
{
    int toolkitArgc = 1;
    char* toolkitArgv[] = {program, nullptr};
    QCoreApplication application(toolkitArgc, toolkitArgv);
    TztQtDispatcher dispatcher;
    SetMainDispatcher(&dispatcher);
    TztQtRunClock clock;
    TztConsoleView view(Project->ProductId, [] { QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit); });
    int status = 0;
    {
        TztRunController controller(view, clock);
        controller.Unattended = true;
        controller.ShutdownWait = EngineDeadline();
        // SIGINT, SIGTERM and SIGHUP stop the run as closing the window does.
        std::optional<TztStopSignals> stopSignals;
        stopSignals.emplace(
            [&controller](int signal) {
                controller.Shutdown(TztStopSignals::Name(signal));
                QCoreApplication::quit();
            },
            EndAtOnce);
        QTimer::singleShot(0, &application, [&controller] { controller.StartIfUnattended(); });
        QCoreApplication::exec();
        status = controller.ExitStatus();
        if (!controller.Shutdown(std::string())) {
            std::fprintf(stderr, "%s: the workers did not end in time; the files in hand are left unconverted.\n",
                         Project->ProductId.c_str());
            std::fflush(stdout);
            std::_Exit(3);
        }
        stopSignals.reset();
    }
    SetMainDispatcher(nullptr);
    return status;
}

int RunWithWindow(char* program)
{
    // Only the first argument is the program's; the toolkit gets none of the others.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {program, nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName(QString::fromStdString(Project->ProductTitle));
    QApplication::setWindowIcon(ProductIcon());
    TztQtDispatcher dispatcher;
    SetMainDispatcher(&dispatcher);
    TztQtDialogService dialogs;
    SetDialogService(&dialogs);

    auto* window = new TztFrmMain;
    window->Controller().ShutdownWait = EngineDeadline();
    // SIGINT, SIGTERM and SIGHUP close the window as closing it does, without a question.
    std::optional<TztStopSignals> stopSignals;
    stopSignals.emplace([window](int signal) { window->Interrupt(TztStopSignals::Name(signal)); }, EndAtOnce);
    FrmAbout = new TztFrmDeckcvtAbout;
    window->show();
    QApplication::exec();
    // Closing has stopped the run and waited for its workers; the globals go only when none
    // is left using them.
    const int status = window->ExitStatus();
    if (!window->Controller().Shutdown(std::string())) {
        std::fprintf(stderr, "%s: the workers did not end in time; the files in hand are left unconverted.\n",
                     Project->ProductId.c_str());
        std::fflush(stdout);
        std::_Exit(3);
    }
    stopSignals.reset(); // nothing is left to stop; the window goes below

    FreeGlobals();
    delete window;
    delete FrmAbout;
    FrmAbout = nullptr;
    SetDialogService(nullptr);
    SetMainDispatcher(nullptr);
    RemoveTaskCache();
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    App = new TztApp(argv[0], argc > 1 ? argv[1] : "");
    Project = new TztProject;
    DeckcvtProfileStep();
    // Answered before anything counts as a start of the program.
    if (AnswerInfoSwitch(App->FirstParam, std::cout)) {
        FreeGlobals();
        return 0;
    }
    CreateInfo();
    InstallMocnv();
    const TztCommandLine commandLine = TztCommandLine::Parse(App->FirstParam);
    if (!commandLine.UsageError.empty()) {
        std::fprintf(stderr, "%s: %s. Usage: %s \"/P:Key=Value;...\" | PROJECT%s | SOURCE | --help | --version\n",
                     Project->ProductId.c_str(), commandLine.UsageError.c_str(), Project->ProductId.c_str(),
                     Project->ProjectExt.c_str());
        FreeGlobals();
        return 2;
    }
    if (commandLine.EndProcess()) {
        Info->OpenLink(std::string(), commandLine.Link);
        FreeGlobals();
        return 0;
    }
    CreateMatch();
    RegisterOfficeHostClass();

    // The run mode decides whether a window is made, so the start-up options are read, once,
    // before anything else; the window shows what was read, and each run reads its own plan.
    try {
        Project->LoadStartupOptions(commandLine);
    } catch (const std::runtime_error& error) {
        // A project that cannot be read is refused before anything runs.
        std::fprintf(stderr, "%s: %s\n", Project->ProductId.c_str(), error.what());
        FreeGlobals();
        return 2;
    }
    ChooseRuntimeFolder();
    const std::vector<std::string> options = Project->Lines();
    if (AsksForUnattendedRun(options) && (OptionAsked(options, "PureConsole") || !HasDisplay())) {
        const int status = RunInConsole(argv[0]);
        FreeGlobals();
        RemoveTaskCache();
        return status;
    }
    if (AsksForUnattendedRun(options))
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // Whoever reads stderr of an unattended run gets the program's own sentences.
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(text));
        });
    else if (!ChooseWindowPlatform()) {
        FreeGlobals();
        return 1;
    }
    return RunWithWindow(argv[0]);
}
