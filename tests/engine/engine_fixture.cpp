#include "engine_fixture.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <unistd.h>

EngineTempDir::EngineTempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zt-engine-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
}

EngineTempDir::~EngineTempDir()
{
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void WriteFlatPresentation(const std::string& path, int slides)
{
    std::ostringstream xml;
    xml << R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:master-styles><style:master-page style:name="Default"/></office:master-styles>
<office:body><office:presentation>)";
    for (int i = 1; i <= slides; ++i)
        xml << "<draw:page draw:name=\"Slide" << i << "\" draw:master-page-name=\"Default\">"
            << "<draw:frame svg:x=\"2cm\" svg:y=\"2cm\" svg:width=\"20cm\" svg:height=\"3cm\">"
            << "<draw:text-box><text:p>Slide " << i << "</text:p></draw:text-box></draw:frame></draw:page>\n";
    xml << "</office:presentation></office:body></office:document>\n";
    WriteFile(path, xml.str());
}

void WriteFlatTextDocument(const std::string& path)
{
    WriteFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>Only text</text:p></office:text></office:body></office:document>
)");
}

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

std::string MainContentType(const std::string& path)
{
    const std::string command = "7zz e -so " + ShellQuoted(path) + " '[Content_Types].xml' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string xml;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        xml.append(buffer, got);
    pclose(pipe);
    const auto part = xml.find("PartName=\"/ppt/presentation.xml\"");
    if (part == std::string::npos)
        return {};
    const auto begin = xml.rfind('<', part);
    const auto end = xml.find('>', part);
    const std::string element = xml.substr(begin, end - begin);
    const std::string key = "ContentType=\"";
    const auto value = element.find(key);
    if (value == std::string::npos)
        return {};
    const auto start = value + key.size();
    return element.substr(start, element.find('"', start) - start);
}

bool IsPowerPoint97File(const std::string& path)
{
    const std::string data = ReadAll(path);
    const std::string signature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    std::string stream;
    for (const char c : std::string("PowerPoint Document")) {
        stream.push_back(c);
        stream.push_back('\0');
    }
    return data.rfind(signature, 0) == 0 && data.find(stream) != std::string::npos;
}

bool ProcessAlive(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

bool AwaitProcessEnd(int pid)
{
    for (int i = 0; i < 600; ++i) {
        if (!ProcessAlive(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
