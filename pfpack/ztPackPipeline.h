#pragma once
// The packing pipeline: stages one presentation in a private folder, has the converter turn a
// ".pptx" into a ".ppt" when the 2007 package asks for it, and has the archiver build the
// self-extracting package from the self-extractor module, the payload folder and the staged
// "view.ppt". Every step runs from the event loop; the caller never blocks.
#include <QObject>
#include <QString>

#include <string>
#include <vector>

class TztChildProcess;

enum class TztPackageKind { Ppt2003, Ppt2007 };

// The four settings of one packing.
struct TztPackSettings {
    TztPackageKind Kind = TztPackageKind::Ppt2003;
    std::string Source; // the presentation; may be empty
    std::string Output; // the package to build
    int Level = 4;      // compression level, 0 to 10
};

// Where the packer's companions are and where it stages.
struct TztPackPlaces {
    std::string PackDir; // the packer's own folder, ending with "/"
    std::string TempDir; // the temporary folder, ending with "/"

    // PackDir as given; TempDir from TMPDIR, else "/tmp/".
    static TztPackPlaces ForProgramIn(const std::string& packDir);
    // For the program started from ExeDir: that folder when it holds the archiver, else the
    // folder of the program's real file (an installed command is a link into the package folder).
    static TztPackPlaces ForStartedProgram(const std::string& ExeDir);
};

// Payload folder of a package kind: "ppt2003" or "ppt2007".
std::string PayloadFolder(TztPackageKind kind);

class TztPackPipeline : public QObject {
    Q_OBJECT
public:
    explicit TztPackPipeline(TztPackPlaces places, QObject* parent = nullptr);
    ~TztPackPipeline() override; // ends a running step and removes what it left

    // Starts one packing. Every packing ends with Finished, also one refused at once; a Start
    // while a packing runs is ignored. A program that exits with any status but 0 has failed
    // (7-Zip's 1 means files were left out).
    void Start(const TztPackSettings& settings);
    bool Running() const { return running_; }
    // Ends a running packing: its program is ended, nothing is built, Finished is not emitted.
    void Cancel();
    // Everything the started programs printed during the last packing.
    const QString& ProgramOutput() const { return programOutput_; }

signals:
    void StatusChanged(const QString& text); // what runs now
    void OutputAdded(const QString& text);   // a piece of a program's output
    void Finished(bool built, const QString& message);

private:
    void Stage();
    void StartConverter();
    void ConverterEnded(int exitCode);
    void StartArchiver();
    void ArchiverEnded(int exitCode);
    void Fail(const QString& message);
    void Succeed(const QString& message);
    void CleanUp();
    TztChildProcess* NewChild();

    const TztPackPlaces places_;
    TztPackSettings settings_;
    bool running_ = false;
    std::string staging_;      // private staging folder, ending with "/"
    std::string buildFolder_;  // private folder beside the output where the package is built
    TztChildProcess* child_ = nullptr;
    QString programOutput_;
    QString stepOutput_;       // output of the running program only
};
