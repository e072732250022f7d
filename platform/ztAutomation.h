#pragma once
// Automation servers reached by class identifier. A server stands for one running
// application process; each converter worker creates its own server when it is built and
// asks it for a fresh application reference on every job.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// PowerPoint's Application class; the office host serves it.
inline constexpr const char* PowerPointClassId = "{91493441-5A91-11CF-8700-00AA0060263B}";

// A failed automation call; what() is a sentence a user can read.
class EOleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application process ended or missed its deadline during a call and was stopped; the
// next CreateApplication starts a fresh one.
class EOleEngineStopped : public EOleError {
public:
    using EOleError::EOleError;
};

// The application process ended because it needed more memory than it may use: no fault of the
// application, and a file that caused it may pass with a higher limit.
class EOleOutOfMemory : public EOleEngineStopped {
public:
    using EOleEngineStopped::EOleEngineStopped;
};

class TztOlePresentation {
public:
    virtual ~TztOlePresentation() = default;
    virtual void SaveAs(const std::string& FileName, int32_t Format) = 0; // 1 ppt, 24 pptx, 25 pptm
    // Slides.Count; -1 when the application does not tell.
    virtual int32_t SlideCount() = 0;
    virtual void Close() = 0;
};

class TztOleApplication {
public:
    virtual ~TztOleApplication() = default;
    virtual std::string Version() = 0;
    virtual void SetVisible(bool Visible) = 0;
    virtual void SetWindowState(int32_t State) = 0;
    // Presentations.Open(FileName)
    virtual std::shared_ptr<TztOlePresentation> Open(const std::string& FileName) = 0;
    virtual void Quit() = 0;
};

class TztOleServer {
public:
    virtual ~TztOleServer() = default; // ends the application process if it still runs
    // A fresh reference to the running application, started first when it is not running.
    // Throws EOleError when it cannot be created.
    virtual std::shared_ptr<TztOleApplication> CreateApplication() = 0;
};

using TztOleServerFactory = std::function<std::unique_ptr<TztOleServer>()>;

// The class table. Registering a class again replaces it (tests register fakes this way).
void RegisterOleClass(const std::string& ClassId, TztOleServerFactory Factory);
void UnregisterOleClass(const std::string& ClassId);
// Throws EOleError when the class is not registered.
std::unique_ptr<TztOleServer> CreateOleServer(const std::string& ClassId);
