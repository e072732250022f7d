#pragma once
// The about box: a frameless, translucent blue card with the product's picture, title,
// version and notice line. Any click or key closes it.
#include <QDialog>

class QLabel;

class TztFrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TztFrmAbout(QWidget* parent = nullptr);

    QLabel* img;
    QLabel* lblProduct;
    QLabel* lblVersion;
    QLabel* lblCopright;

protected:
    // Fills an empty product label with the title (its "&" doubled) and the version label.
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The one about box, created by the main routine after the main window.
extern TztFrmAbout* FrmAbout;

// The About action: shows the about box modally.
void ShowAbout();
