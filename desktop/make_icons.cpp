// Writes the product picture as the installed icons: OUTDIR/SIZExSIZE/apps/NAME.png for each
// usual icon size.
#include "deckcvt/window/ztProductPicture.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icons OUTDIR NAME\n");
        return 2;
    }
    // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first;
    // offscreen lets the icons be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so OUTDIR and NAME are not taken for Qt options.
    // QGuiApplication keeps a reference to this count, which must outlive it.
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // One argument fills both %2 places: size 16 gives OUTDIR/16x16/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(folder, name);
        if (!QDir().mkpath(folder) || !ProductPicture(size).save(file)) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
