#pragma once
// The file and folder dialogs the program uses. The window installs the implementation;
// filters use the form "Description|*.a;*.b|Description|*.c".
#include <string>

class TztDialogService {
public:
    virtual ~TztDialogService() = default;
    // Returns the chosen folder, or start unchanged when cancelled.
    virtual std::string BrowseForFolder(const std::string& start) = 0;
    // On success names receives the chosen path, or with multiple every chosen path followed by CR LF.
    virtual bool OpenFilesDialog(const std::string& filter, std::string& names, bool multiple) = 0;
    // On success name receives the chosen path; asks before an existing file is replaced.
    virtual bool SaveFileDialog(const std::string& filter, const std::string& defaultExt, std::string& name) = 0;
};

void SetDialogService(TztDialogService* service);

// Forward to the installed service; without one they behave as if the user cancelled.
std::string BrowseForFolder(const std::string& start);
bool OpenFilesDialog(const std::string& filter, std::string& names, bool multiple);
bool SaveFileDialog(const std::string& filter, const std::string& defaultExt, std::string& name);
