#include "engine_fixture.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <iterator>
#include <sstream>
#include <thread>

#include <sys/stat.h>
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

const std::string MarkedPicture(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02"
    "\x00\x00\x00\x90\x77\x53\xDE\x00\x00\x00\x1A\x74\x45\x58\x74\x43\x6F\x6D\x6D\x65\x6E\x74\x00SECRET-CONTENT-XYZ"
    "\x5C\x38\xC3\x29\x00\x00\x00\x0C\x49\x44\x41\x54\x78\x9C\x63\xF8\xCF\xC0\x00\x00\x03\x01\x01\x00\xC9\xFE"
    "\x92\xEF\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
    107);

void WritePictureDeck(const std::string& path)
{
    WriteFile(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:master-styles><style:master-page style:name="Default"/></office:master-styles>
<office:body><office:presentation><draw:page draw:name="1" draw:master-page-name="Default"><draw:frame svg:x="2cm" svg:y="2cm" svg:width="10cm" svg:height="10cm"><draw:image><office:binary-data>iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC</office:binary-data></draw:image></draw:frame></draw:page></office:presentation></office:body></office:document>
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

// What the archiver writes to its standard output for these arguments.
std::string ArchiverOutput(const std::string& args)
{
    const std::string command = "7zz " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::string out;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, got);
    pclose(pipe);
    return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string PackageParts(const std::string& path)
{
    return ArchiverOutput("e -so " + ShellQuoted(path));
}

void EditFirstSlide(const std::string& pptx, const std::function<void(std::string& Slide, std::string& Rels)>& edit)
{
    const std::string relsPart = "ppt/slides/_rels/slide1.xml.rels";
    const std::string slidePart = "ppt/slides/slide1.xml";
    std::string rels = ArchiverOutput("e -so " + ShellQuoted(pptx) + " " + relsPart);
    std::string slide = ArchiverOutput("e -so " + ShellQuoted(pptx) + " " + slidePart);
    edit(slide, rels);
    const std::string staging = pptx + ".parts";
    std::filesystem::create_directories(staging + "/ppt/slides/_rels");
    WriteFile(staging + "/" + relsPart, rels);
    WriteFile(staging + "/" + slidePart, slide);
    const std::string command = "cd " + ShellQuoted(staging) + " && 7zz u -tzip "
                                + ShellQuoted(std::filesystem::absolute(pptx).string()) + " " + relsPart + " "
                                + slidePart + " >/dev/null";
    const int status = std::system(command.c_str());
    std::filesystem::remove_all(staging);
    if (status != 0)
        throw std::runtime_error("cannot rewrite the slide of " + pptx);
}

void LinkPictureTo(const std::string& pptx, const std::string& url)
{
    EditFirstSlide(pptx, [&](std::string& slide, std::string& rels) {
        ReplaceAll(rels, "Target=\"../media/image1.png\"", "Target=\"" + url + "\" TargetMode=\"External\"");
        ReplaceAll(slide, "r:embed=", "r:link=");
    });
    const std::string drop = "7zz d " + ShellQuoted(pptx) + " ppt/media/image1.png >/dev/null";
    if (std::system(drop.c_str()) != 0)
        throw std::runtime_error("cannot remove the picture of " + pptx);
}

void NestGroups(const std::string& pptx, int depth)
{
    EditFirstSlide(pptx, [&](std::string& slide, std::string&) {
        const std::string group = "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"2\" name=\"g\"/><p:cNvGrpSpPr/><p:nvPr/>"
                                  "</p:nvGrpSpPr><p:grpSpPr/>";
        std::string nested;
        nested.reserve((group.size() + 11) * depth);
        for (int i = 0; i < depth; ++i)
            nested += group;
        for (int i = 0; i < depth; ++i)
            nested += "</p:grpSp>";
        const auto begin = slide.find("<p:pic>");
        const auto end = slide.find("</p:pic>");
        if (begin == std::string::npos || end == std::string::npos)
            throw std::runtime_error("no picture to replace in " + pptx);
        slide.replace(begin, end + 8 - begin, nested);
    });
}

std::string MainContentType(const std::string& path)
{
    const std::string xml = ArchiverOutput("e -so " + ShellQuoted(path) + " '[Content_Types].xml'");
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

TztOfficeHostSettings SuiteSettings()
{
    TztOfficeHostSettings settings = TztOfficeHostSettings::FromEnvironment();
    settings.HostPath = RealHost;
    settings.CacheRoot = std::string(EngineCacheHome) + "/slidewright";
    return settings;
}

void Convert(TztOleServer& server, const std::string& source, const std::string& target, int format)
{
    auto app = server.CreateApplication();
    auto deck = app->Open(source);
    deck->SaveAs(target, format);
    deck->Close();
}

std::string WriteScript(const std::string& path, const std::string& text)
{
    WriteFile(path, text);
    chmod(path.c_str(), 0755);
    return path;
}
