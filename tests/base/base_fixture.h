#pragma once
// Shared pieces of the core tests: a temporary folder holding the program, and the globals App
// and Project with the product profile filled in.
#include "deckcvt/base/ztBase.h"
#include "deckcvt/base/ztProject.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return path_; } // without a trailing "/"

private:
    std::string path_;
};

// Fills the product profile the way the product's start-up step does.
void FillTestProfile(TztProductProfile& profile);

// App in a temporary folder ("<tmp>/deckcvt"), Project with the profile, no argument.
class ProjectTest : public ::testing::Test {
protected:
    void SetUp() override { Start(""); }
    void TearDown() override { Stop(); }
    // Restarts App and Project as if the program had been started with firstParam.
    void Start(const std::string& firstParam);
    void Stop();
    std::string File(const std::string& name) const { return dir.Path() + "/" + name; }

    TempDir dir;
};
