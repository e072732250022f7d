#include "deckcvt/window/ztActionButton.h"

#include <QAction>

TztActionButton::TztActionButton(QWidget* parent, const TztRunClock& Clock) : QPushButton(parent), clock_(Clock)
{
    connect(this, &QPushButton::clicked, this, [this] {
        if (action_ && AcceptsClicks())
            action_->trigger();
    });
}

void TztActionButton::SetAction(QAction* action)
{
    if (action_ == action) {
        Sync();
        return;
    }
    if (action_) {
        disconnect(action_, nullptr, this, nullptr);
        changed_ = clock_.Now(); // the first action is no change of meaning
    }
    action_ = action;
    connect(action_, &QAction::changed, this, [this] { Sync(); });
    Sync();
}

bool TztActionButton::AcceptsClicks() const
{
    return !changed_ || clock_.Now() - *changed_ >= std::chrono::milliseconds(ChangeGuardMs);
}

void TztActionButton::Sync()
{
    setText(action_->text());
    // An action without a hint reports its caption as its tooltip; the button then has none.
    setToolTip(action_->toolTip() == QString(action_->text()).remove('&') ? QString() : action_->toolTip());
    setEnabled(action_->isEnabled());
    setVisible(action_->isVisible());
}
