#pragma once
// Web addresses among sources: what is one, and how one is shown without its user name and
// password.
#include <string>

// Text beginning with "http://" or "https://", in any letter case. Anything else, also a
// relative path such as "httpdocs/*.ppt" or a file named "HTTP2 overview.ppt", is a local file.
bool IsWebAddress(const std::string& Text);

// The address as rows, the log and messages show it: a "user:password@" before the host is
// removed. Any other text is returned as it is.
std::string ShownAddress(const std::string& Address);
