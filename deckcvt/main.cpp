// deckcvt: start-up and shut-down order of the program.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztProject.h"
#include "deckcvt/batch/ztMatch.h"
#include "deckcvt/convert/ztDeckcvt.h"
#include "deckcvt/convert/ztConvertTools.h"
#include "deckcvt/window/ztDeckcvtAbout.h"
#include "deckcvt/window/ztFormMain.h"
#include "deckcvt/window/ztInfo.h"
#include "deckcvt/window/ztProductPicture.h"
#include "deckcvt/window/ztQtDialogs.h"
#include "deckcvt/window/ztQtDispatcher.h"
#include "deckcvt/window/ztUsage.h"
#include "platform/ztOfficeHost.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <iostream>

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

bool HasDisplay()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// Unattended runs need no display: they use the offscreen platform when asked for no window
// or when there is no display. Returns false when an interactive start has no display.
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

    // The run mode picks the window platform, so the start-up options are read before the
    // window exists; the window reads them again into its controls.
    Project->LoadStartupOptions();
    if (!ChooseWindowPlatform()) {
        FreeGlobals();
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(Project->ProductTitle));
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(ProductPicture(256))));
    TztQtDispatcher dispatcher;
    SetMainDispatcher(&dispatcher);
    TztQtDialogService dialogs;
    SetDialogService(&dialogs);

    auto* window = new TztFrmMain;
    FrmAbout = new TztFrmDeckcvtAbout;
    window->show();
    QApplication::exec();
    const int status = window->ExitStatus();

    FreeGlobals();
    delete window; // windows go after the globals: the option store still holds their controls
    delete FrmAbout;
    FrmAbout = nullptr;
    SetDialogService(nullptr);
    SetMainDispatcher(nullptr);
    return status;
}
