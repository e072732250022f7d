#pragma once
// A push button that shows and triggers whichever action it currently carries. When it takes
// another action it ignores clicks for a moment, so a click aimed at its old meaning (a late
// Pause just as the run ends) does not trigger the new one (Convert).
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>

class QAction;

class TztActionButton : public QPushButton {
public:
    explicit TztActionButton(QWidget* parent);

    void SetAction(QAction* action);
    // False for ChangeGuardMs after the button has taken another action.
    bool AcceptsClicks() const;

    static constexpr int ChangeGuardMs = 500;

private:
    void Sync();

    QPointer<QAction> action_;
    QElapsedTimer changed_; // since the last change of action; invalid before the first change
};
