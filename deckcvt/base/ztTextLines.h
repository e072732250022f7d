#pragma once
// Text as a list of lines, by the rules of the option store and the result list.
#include <string>
#include <vector>

// Lines end at CR LF, a lone CR or a lone LF; a final line break adds no empty line. A NUL ends
// the text, unless KeepNul: the line then keeps it, so that a reader can refuse the text.
std::vector<std::string> SplitTextLines(const std::string& text, bool KeepNul = false);

// Every line followed by CR LF.
std::string JoinTextLines(const std::vector<std::string>& lines);

// Text with every occurrence of What replaced by With, from left to right; a replacement is not
// searched again.
std::string ReplaceAll(std::string Text, const std::string& What, const std::string& With);

// Text without the characters of Blanks at its start and end.
std::string Trimmed(const std::string& Text, const char* Blanks = " \t");

// "1 video" or "3 videos": Count followed by One or Many.
std::string CountedText(int Count, const char* One, const char* Many);

// Text made safe for one line: a backslash is doubled, a line feed becomes backslash and "n",
// a carriage return backslash and "r", a tab backslash and "t", any other control character
// backslash, "x" and two hexadecimal digits; every other byte stays as it is.
std::string EscapeLogText(const std::string& Text);

// One line of a result log, "[Status] => file => result", with file and result escaped
// (EscapeLogText) so that no name breaks the line: the status word is "Success" for status 1,
// "Failure" for 2, "Running" for anything else.
std::string LogLine(int Status, const std::string& File, const std::string& Result);
