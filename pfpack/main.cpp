// pfpack: the packer's window, its usage text, or one unattended packing.
#include "deckcvt/base/ztBase.h"
#include "platform/ztDisplay.h"
#include "pfpack/ztPackCommandLine.h"
#include "pfpack/ztPackerForm.h"
#include "deckcvt/window/ztQtDispatcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <iostream>

int main(int argc, char* argv[])
{
    const TztPackRequest request = ParsePackCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    const TztPackPlaces places = TztPackPlaces::ForStartedProgram(TztApp(argv[0], "").ExeDir);
    // Help and Invalid return before any Qt object exists, so both work without a display. A bad
    // command line exits with 2 and keeps stdout empty.
    switch (request.Kind) {
    case TztPackRequest::Help:
        std::cout << PackUsage();
        return 0;
    case TztPackRequest::Invalid:
        std::cerr << "pfpack: " << request.Error << "\n\n" << PackUsage();
        return 2;
    case TztPackRequest::Unattended: {
        // QCoreApplication needs no display, which is why this case returns before the display
        // check below.
        QCoreApplication application(argc, argv);
        TztQtDispatcher dispatcher;
        SetMainDispatcher(&dispatcher);
        const int status = RunUnattendedPacking(places, request.Settings, std::cout, std::cerr);
        // The dispatcher is a local object, so it is unregistered before it is destroyed, or the
        // registered pointer would dangle.
        SetMainDispatcher(nullptr);
        return status;
    }
    case TztPackRequest::Window:
        break;
    }
    // A platform named in QT_QPA_PLATFORM, such as offscreen, may need no display, so it passes.
    // Without either, QApplication would abort the process instead of returning an error.
    if (!HasDisplay() && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "pfpack: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set). Start it on a "
                             "desktop, or pack without a window: pfpack --source FILE --output FILE (see --help).\n");
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("Pressfold 3.1");
    TztQtDispatcher dispatcher;
    SetMainDispatcher(&dispatcher);
    TForm1 form(places);
    // Subtracting the form's own centre gives its top left corner: an 800x600 form in a 1920x1080
    // area at the origin moves to 560,240.
    form.move(form.screen()->availableGeometry().center() - form.rect().center());
    // Kept in a variable so that it lasts through the event loop and is destroyed before the form.
    const auto stopSignals = CloseOnStopSignals(form);
    form.show();
    const int status = QApplication::exec();
    SetMainDispatcher(nullptr);
    return status;
}
