#pragma once
// A push button that shows and triggers whichever action it currently carries. When it takes
// another action it ignores clicks for a moment, so a click aimed at its old meaning (a late
// Pause just as the run ends) does not trigger the new one (Convert). The moment is measured on
// the window's run clock.
#include "deckcvt/run/ztRunClock.h"

#include <QPointer>
#include <QPushButton>

#include <optional>

class QAction;

class TztActionButton : public QPushButton {
public:
    TztActionButton(QWidget* parent, const TztRunClock& Clock);

    void SetAction(QAction* action);
    // False for ChangeGuardMs after the button has taken another action.
    bool AcceptsClicks() const;

    static constexpr int ChangeGuardMs = 500;

private:
    void Sync();

    const TztRunClock& clock_;
    QPointer<QAction> action_;
    std::optional<std::chrono::steady_clock::time_point> changed_; // the last change of action
};
