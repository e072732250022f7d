/*
 * Remembers the bytes behind the text it displays; Path returns them only while the two still
 * match.
 */
#include "deckcvt/window/ztPathEdit.h"

#include "deckcvt/window/ztQtText.h"

TztPathEdit::TztPathEdit(QWidget* parent) : QLineEdit(parent) {}

std::string TztPathEdit::Path() const
{
    return text() == shown_ && !shown_.isEmpty() ? path_ : StdText(text());
}

void TztPathEdit::SetPath(const std::string& Path)
{
    shown_ = QtText(Path);
    path_ = Path;
    setText(shown_);
}
