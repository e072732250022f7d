#include "deckcvt/window/ztActionButton.h"

#include <QAction>

TztActionButton::TztActionButton(QWidget* parent) : QPushButton(parent)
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
        changed_.start(); // the first action is no change of meaning
    }
    action_ = action;
    connect(action_, &QAction::changed, this, [this] { Sync(); });
    Sync();
}

bool TztActionButton::AcceptsClicks() const
{
    return !changed_.isValid() || changed_.elapsed() >= ChangeGuardMs;
}

void TztActionButton::Sync()
{
    setText(action_->text());
    // An action without a hint reports its caption as its tooltip; the button then has none.
    setToolTip(action_->toolTip() == QString(action_->text()).remove('&') ? QString() : action_->toolTip());
    setEnabled(action_->isEnabled());
    setVisible(action_->isVisible());
}
