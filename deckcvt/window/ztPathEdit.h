#pragma once
// A line edit holding a path. A path set by the program reads back as the very bytes set while
// nobody has changed the text, also where they are not valid in the local encoding (a file name
// written in another one); typed text is read as typed.
#include <QLineEdit>

#include <string>

class TztPathEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TztPathEdit(QWidget* parent = nullptr);

    std::string Path() const;
    void SetPath(const std::string& Path);

private:
    QString shown_;    // the text SetPath showed
    std::string path_; // and its bytes
};
