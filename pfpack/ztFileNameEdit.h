#pragma once
// An edit with a browse button captioned "ОБЗОР": the button opens a file dialog titled
// "Выбор файла презентации" that starts from the edit's text and puts the chosen full path
// into the edit. The chosen file need not exist.
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;

class TztFileNameEdit : public QWidget {
    Q_OBJECT
public:
    TztFileNameEdit(const QString& filter, QWidget* parent = nullptr);
    QLineEdit* Edit() const { return edit_; }
    QPushButton* BrowseButton() const { return browse_; }
    QString Text() const;
    void SetText(const QString& text);

    // Asks for a file, starting from the given path; an empty answer chooses nothing.
    // Replaceable so that tests can answer for the user.
    std::function<QString(const QString& start)> ChooseFile;

signals:
    void TextChanged(const QString& text);

private:
    void Browse();

    QString filter_;
    QLineEdit* edit_;
    QPushButton* browse_;
};
