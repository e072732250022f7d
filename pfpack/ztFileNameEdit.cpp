#include "pfpack/ztFileNameEdit.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TztFileNameEdit::TztFileNameEdit(const QString& filter, QWidget* parent)
    : QWidget(parent), filter_(filter), edit_(new QLineEdit(this)), browse_(new QPushButton("ОБЗОР", this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    row->addWidget(edit_, 1);
    row->addWidget(browse_);
    browse_->setFocusPolicy(Qt::NoFocus);
    connect(edit_, &QLineEdit::textChanged, this, &TztFileNameEdit::TextChanged);
    connect(browse_, &QPushButton::clicked, this, &TztFileNameEdit::Browse);
    ChooseFile = [this](const QString& start) {
        QFileDialog dialog(this, "Выбор файла презентации", start, filter_);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                        : QString();
    };
}

QString TztFileNameEdit::Text() const
{
    return edit_->text();
}

void TztFileNameEdit::SetText(const QString& text)
{
    edit_->setText(text);
}

void TztFileNameEdit::Browse()
{
    const QString chosen = ChooseFile(edit_->text());
    if (!chosen.isEmpty())
        edit_->setText(chosen);
}
