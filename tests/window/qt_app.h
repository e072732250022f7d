#pragma once

#include <QApplication>

// Window tests share one QApplication, created on first use by any test.
inline QApplication* TestApp()
{
    static int argc = 1;
    static char name[] = "test_window";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    return static_cast<QApplication*>(QApplication::instance());
}
