#pragma once
// Text between the core's 8-bit strings and Qt: the bytes pass through the locale's encoding, so
// a name read from the disk reaches the disk again unchanged.
#include <QString>

#include <string>

QString QtText(const std::string& text);
std::string StdText(const QString& text);
