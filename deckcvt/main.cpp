// deckcvt: start-up and shut-down order of the program.
#include "deckcvt/base/ztBase.h"
#include "platform/ztDisplay.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztMatch.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/run/ztRunController.h"
#include "deckcvt/window/ztDeckcvtAbout.h"
#include "deckcvt/window/ztFormMain.h"
#include "deckcvt/window/ztInfo.h"
#include "deckcvt/window/ztProductPicture.h"
#include "deckcvt/window/ztQtDialogs.h"
#include "deckcvt/window/ztQtDispatcher.h"
#include "deckcvt/window/ztUsage.h"
#include "platform/ztOfficeHost.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QIcon>
#include <QPixmap>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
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

// SIGINT and SIGTERM reach the event loop through this pipe: the handler writes the signal's
// number, and the window closes as when the user closes it.
int signalPipe[2] = {-1, -1};

void OnStopSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &number, 1);
    std::signal(signal, SIG_DFL); // a second one ends the program at once
}

void CloseOnStopSignals(TztFrmMain& window)
{
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        unsigned char number = 0;
        if (read(signalPipe[0], &number, 1) == 1)
            window.Interrupt(number == SIGINT ? "SIGINT" : "SIGTERM");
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

// Unattended runs need no display: they use the offscreen platform when asked for no window
// or when there is no display. Returns false when an interactive start has no display, or only
// the offscreen one that nobody can see.
bool ChooseWindowPlatform()
{
    if (Project->PureConsole() || (Project->AutoRun() && !HasDisplay())) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Whoever reads stderr of an unattended run gets the program's own sentences, not the
        // toolkit's remarks about the missing display.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", qPrintable(text));
        });
        return true;
    }
    if (!Project->AutoRun() && qgetenv("QT_QPA_PLATFORM") == "offscreen") {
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

} // namespace

int main(int argc, char* argv[])
{
    App = new TztApp(argv[0], argc > 1 ? argv[1] : "");
    Project = new TztProject;
    CreateInfo();
    InstallMocnv();
    DeckcvtProfileStep();
    Project->ParseCommandLine();
    if (Project->EndProcess || AnswerInfoSwitch(App->FirstParam, std::cout)) {
        FreeGlobals();
        return 0;
    }
    CreateMatch();
    RegisterOfficeHostClass();

    // The run mode picks the window platform, so the start-up options are read, once, before the
    // window exists; the window shows what was read.
    Project->LoadStartupOptions();
    ChooseRuntimeFolder();
    if (!ChooseWindowPlatform()) {
        FreeGlobals();
        return 1;
    }
    // Only the first argument is the program's; the toolkit gets none of the others.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName(QString::fromStdString(Project->ProductTitle));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProductPicture(256))));
    TztQtDispatcher dispatcher;
    SetMainDispatcher(&dispatcher);
    TztQtDialogService dialogs;
    SetDialogService(&dialogs);

    auto* window = new TztFrmMain;
    window->Controller().ShutdownWait = EngineDeadline();
    CloseOnStopSignals(*window);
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
        std::_Exit(1);
    }

    FreeGlobals();
    delete window; // windows go after the globals: the option store still holds their controls
    delete FrmAbout;
    FrmAbout = nullptr;
    SetDialogService(nullptr);
    SetMainDispatcher(nullptr);
    RemoveTaskCache();
    return status;
}
