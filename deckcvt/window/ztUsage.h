#pragma once
// The long switches --help and --version: usage and version text printed without a window.
#include <ostream>
#include <string>

std::string UsageText();   // the command-line syntax and every option key with its default
std::string VersionText(); // product title and version

// Prints the answer when arg is "--help" or "--version"; returns whether it was one of them.
bool AnswerInfoSwitch(const std::string& arg, std::ostream& out);
