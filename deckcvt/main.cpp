// deckcvt: start-up and shut-down order of the program.
#include "deckcvt/base/ztBase.h"
#include "platform/ztDisplay.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztMatch.h"
#include "deckcvt/convert/ztDeckcvt.h"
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

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QSocketNotifier>
#include <QIcon>
#include <QPixmap>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <iostream>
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

// SIGINT and SIGTERM reach the event loop through this pipe: the handler writes the signal's
// number, and the program stops its run as when the user closes the window.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &number, 1);
    std::signal(signal, SIG_DFL); // a second one ends the program at once
}

// Stop is called on the main thread with the signal's name.
void OnStopSignals(QObject& owner, const std::function<void(const std::string& cause)>& Stop)
{
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &owner, [Stop] {
        unsigned char number = 0;
        if (read(signalPipe[0], &number, 1) == 1)
            Stop(number == SIGINT ? "SIGINT" : "SIGTERM");
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The longest a job in hand may take: a host's start and three calls (open, save, close).
std::chrono::milliseconds EngineDeadline()
{
    const TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
    return settings.StartTimeout + 3 * settings.CallTimeout + std::chrono::seconds(10);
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
        OnStopSignals(application, [&controller](const std::string& cause) {
            controller.Shutdown(cause);
            QCoreApplication::quit();
        });
        QTimer::singleShot(0, &application, [&controller] { controller.StartIfUnattended(); });
        QCoreApplication::exec();
        status = controller.ExitStatus();
        if (!controller.Shutdown(std::string())) {
            std::fprintf(stderr, "%s: the workers did not end in time; leaving without cleaning up.\n",
                         Project->ProductId.c_str());
            std::fflush(stdout);
            std::_Exit(status == 0 ? 3 : status);
        }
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
    OnStopSignals(*window, [window](const std::string& cause) { window->Interrupt(cause); });
    FrmAbout = new TztFrmDeckcvtAbout;
    window->show();
    QApplication::exec();
    // Closing has stopped the run and waited for its workers; the globals go only when none
    // is left using them.
    const int status = window->ExitStatus();
    if (!window->Controller().Shutdown(std::string())) {
        std::fprintf(stderr, "%s: the workers did not end in time; leaving without cleaning up.\n",
                     Project->ProductId.c_str());
        std::fflush(stdout);
        std::_Exit(status == 0 ? 3 : status);
    }

    FreeGlobals();
    delete window; // windows go after the globals: the option store still holds their controls
    delete FrmAbout;
    FrmAbout = nullptr;
    SetDialogService(nullptr);
    SetMainDispatcher(nullptr);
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
    Project->ParseCommandLine();
    if (!Project->UsageError.empty()) {
        std::fprintf(stderr, "%s: %s. Usage: %s \"/P:Key=Value;...\" | PROJECT%s | SOURCE | --help | --version\n",
                     Project->ProductId.c_str(), Project->UsageError.c_str(), Project->ProductId.c_str(),
                     Project->ProjectExt.c_str());
        FreeGlobals();
        return 2;
    }
    if (Project->EndProcess) {
        FreeGlobals();
        return 0;
    }
    CreateMatch();
    RegisterOfficeHostClass();

    // The run mode decides whether a window is made, so the start-up options are read, once,
    // before anything else; the window shows what was read, and each run reads its own plan.
    Project->LoadStartupOptions();
    const std::vector<std::string> options = Project->Lines();
    if (AsksForUnattendedRun(options) && (OptionAsked(options, "PureConsole") || !HasDisplay())) {
        const int status = RunInConsole(argv[0]);
        FreeGlobals();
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
