/*
 * Turns the core's 8-bit names and "Desc|pattern" filters into Qt dialogs, and the user's choice
 * back into 8-bit text. The two file dialogs run the same steps: mode, filters, starting place,
 * then exec. A cancelled file dialog returns false and leaves the caller's string as it was.
 */
#include "deckcvt/window/ztQtDialogs.h"

#include "deckcvt/base/ztFileUtils.h"
#include "deckcvt/window/ztQtText.h"

#include <QApplication>
#include <QFileDialog>

#include <algorithm>

namespace {

// Starts a dialog in the folder of initialName with that name selected.
void PlaceDialog(QFileDialog& dialog, const std::string& initialName)
{
    if (initialName.empty())
        return;
    // The cut below relies on the folder being the leading part of initialName: if "/in/a.x" gives
    // "/in/", "a.x" is left to select.
    const std::string folder = ExtractFilePath(initialName);
    if (!folder.empty())
        dialog.setDirectory(QtText(folder));
    dialog.selectFile(QtText(initialName.substr(folder.size())));
}

} // namespace

QStringList QtNameFilters(const std::string& filter)
{
    // Descriptions sit at even places and their patterns one after; a last description without
    // patterns is left out, so "A|*.a|B" gives the single filter "A (*.a)".
    const QStringList parts = QtText(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        filters << parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

QWidget* TztQtDialogService::Owner() const
{
    return owner_ ? owner_ : QApplication::activeWindow();
}

std::string TztQtDialogService::BrowseForFolder(const std::string& start)
{
    // A cancelled dialog gives an empty string, and the caller then gets start back.
    const QString chosen = QFileDialog::getExistingDirectory(Owner(), QString(), QtText(start));
    return chosen.isEmpty() ? start : StdText(chosen);
}

bool TztQtDialogService::OpenFilesDialog(const std::string& filter, std::string& names, bool multiple)
{
    QFileDialog dialog(Owner());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(filter));
    // A copy is altered, so names keeps its text when the dialog is cancelled.
    std::string initial = names;
    std::replace(initial.begin(), initial.end(), '?', '*');
    PlaceDialog(dialog, initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    if (!multiple) {
        names = StdText(dialog.selectedFiles().front());
        return true;
    }
    // Every path ends with CR LF, the last one too: files a and b give "a\r\nb\r\n". A single
    // choice above is the bare path.
    names.clear();
    for (const QString& file : dialog.selectedFiles())
        names += StdText(file) + "\r\n";
    return true;
}

bool TztQtDialogService::SaveFileDialog(const std::string& filter, const std::string& defaultExt, std::string& name)
{
    QFileDialog dialog(Owner());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(filter));
    // Qt wants the suffix without its dot; it asks before replacing an existing file.
    dialog.setDefaultSuffix(QtText(!defaultExt.empty() && defaultExt[0] == '.' ? defaultExt.substr(1) : defaultExt));
    PlaceDialog(dialog, name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    name = StdText(dialog.selectedFiles().front());
    return true;
}
