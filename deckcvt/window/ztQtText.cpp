/*
 * Converts by the text's stored length, not up to a zero byte.
 */
#include "deckcvt/window/ztQtText.h"

QString QtText(const std::string& text)
{
    return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}

std::string StdText(const QString& text)
{
    return text.toLocal8Bit().toStdString();
}
