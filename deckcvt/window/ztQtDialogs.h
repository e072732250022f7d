#pragma once
// The file and folder dialogs on Qt's dialogs. Install with SetDialogService.
#include "deckcvt/base/ztDialogs.h"

#include <QString>
#include <QStringList>

class QWidget;

// "Desc|*.a;*.b|Desc2|*.c" becomes the name filters "Desc (*.a *.b)" and "Desc2 (*.c)".
QStringList QtNameFilters(const std::string& filter);

class TztQtDialogService : public TztDialogService {
public:
    // The dialogs belong to owner, or to the active window when owner is null.
    explicit TztQtDialogService(QWidget* owner = nullptr) : owner_(owner) {}

    std::string BrowseForFolder(const std::string& start) override;
    bool OpenFilesDialog(const std::string& filter, std::string& names, bool multiple) override;
    bool SaveFileDialog(const std::string& filter, const std::string& defaultExt, std::string& name) override;

private:
    QWidget* Owner() const;
    QWidget* owner_;
};
