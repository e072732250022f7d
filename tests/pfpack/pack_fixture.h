#pragma once
// A package folder whose converter and archiver are stand-ins: small scripts that record their
// arguments and write what the real programs would, so the pipeline can be checked without
// LibreOffice or 7-Zip. Each test gets a fresh folder with the package folder, sources, a
// temporary folder and an output folder.
#include "pfpack/ztPackPipeline.h"

#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// How a stand-in behaves in one test.
enum class TztStandIn {
    Works,   // the converter writes view.ppt beside view.pptx; the archiver writes the package
    Fails,   // prints a failure line and exits 1 (converter) or 2 (archiver)
    Silent,  // exits 0 and writes nothing
    Hangs,   // records its process id and waits a minute
};

class PackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The packer's places with the stand-ins' package folder and the given temporary folder
    // (below the test's folder; made when missing).
    TztPackPlaces Places(const std::string& tempName = "tmp") const;
    void SetConverter(TztStandIn behaviour) const;
    void SetArchiver(TztStandIn behaviour) const;
    // Writes a source presentation with the given bytes; returns its path.
    std::string MakeSource(const std::string& name, const std::string& bytes) const;

    // Runs one packing to its end (at most a minute) and returns whether it was built.
    bool Pack(TztPackPipeline& pipeline, const TztPackSettings& settings);
    bool Pack(const TztPackSettings& settings, const std::string& tempName = "tmp");

    // Arguments a stand-in received; empty when it was not started.
    std::vector<std::string> ConverterArgs() const;
    std::vector<std::string> ArchiverArgs() const;
    // The bytes of the staged presentation the archiver saw.
    std::string ArchivedView() const;
    // Process id a hanging stand-in recorded; waits until it has been recorded (at most a minute).
    int HangingPid(const char* program) const;

    std::string root;    // the test's folder, ending with "/"
    std::string packDir; // the stand-ins' package folder, ending with "/"
    std::string outDir;  // ending with "/"
    QString message;     // message of the last finished packing
};

// Runs the event loop until done() holds, at most a minute; returns done().
bool WaitUntil(const std::function<bool()>& done);
std::string ReadWhole(const std::string& path);
// Names in a folder, sorted: for checking what is there and that nothing stays behind.
std::vector<std::string> Entries(const std::string& folder);
bool IsExecutable(const std::string& path);
bool ProcessEnded(int pid);
