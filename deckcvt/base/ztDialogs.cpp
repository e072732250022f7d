/*
 * Forwards each request to the service set last, held as a plain pointer that is never deleted
 * here; with none, the file dialogs return false and leave their output untouched.
 */
#include "deckcvt/base/ztDialogs.h"

namespace {
TztDialogService* service = nullptr;
}

void SetDialogService(TztDialogService* s) { service = s; }

std::string BrowseForFolder(const std::string& start)
{
    return service ? service->BrowseForFolder(start) : start;
}

bool OpenFilesDialog(const std::string& filter, std::string& names, bool multiple)
{
    return service && service->OpenFilesDialog(filter, names, multiple);
}

bool SaveFileDialog(const std::string& filter, const std::string& defaultExt, std::string& name)
{
    return service && service->SaveFileDialog(filter, defaultExt, name);
}
