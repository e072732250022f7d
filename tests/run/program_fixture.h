#pragma once
// Runs of the real deckcvt from outside: unattended, without a display, with the stand-in
// office host, each test in a temporary folder of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class ProgramTest : public ::testing::Test {
public:
    // Waits for the program to end, at most a minute; its exit status, or -1.
    static int Wait(pid_t Pid);
    // Waits until Done() holds, at most a minute.
    static bool WaitUntil(const std::function<bool()>& Done);
    static std::string ReadText(const std::string& Path);
    static int Count(const std::string& Text, const std::string& Part);

protected:
    void SetUp() override;
    void TearDown() override;

    // Starts deckcvt with "/P:" Options ";PureConsole=True". Its output goes to Output(Name), and
    // the stand-in marks the file Saving(Name) when a save of this run is under way.
    pid_t Start(const std::string& Options, const std::string& Name = "run");
    int Run(const std::string& Options, const std::string& Name = "run") { return Wait(Start(Options, Name)); }

    std::string Output(const std::string& Name = "run") const;
    std::string Saving(const std::string& Name) const { return Path(Name + ".saving"); }
    // A file under the test's folder, with its missing folders.
    std::string Make(const std::string& Relative, const std::string& Content = "deck") const;
    std::string Path(const std::string& Relative) const { return (Dir / Relative).string(); }
    // The files below the folder Relative, relative to it, sorted; folders are not listed.
    std::vector<std::string> Files(const std::string& Relative) const;
    // The files the stand-in opened so far.
    int Opens() const;

    std::filesystem::path Dir;
};
