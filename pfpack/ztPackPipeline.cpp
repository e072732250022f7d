#include "pfpack/ztPackPipeline.h"

#include "deckcvt/base/ztFileUtils.h"
#include "pfpack/ztChildProcess.h"
#include "platform/ztInstallLayout.h"
#include "platform/ztNames.h"
#include "platform/ztProcess.h"

#include <QRegularExpression>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const NoSource = "Не выбран исходный файл презентации!";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A private folder made afresh below parent; empty when it cannot be made.
std::string MakePrivateFolder(const std::string& parent, const std::string& prefix)
{
    std::string pattern = parent + prefix + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        return std::string();
    return pattern + "/";
}

// The last line of a program's output that says something: the failure line when there is one.
QString TellingLine(const QString& output, const QString& failureMark)
{
    const QStringList lines = output.split(QRegularExpression("[\r\n\b]+"), Qt::SkipEmptyParts);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!failureMark.isEmpty() && line->startsWith(failureMark))
            return line->trimmed();
    }
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    }
    return QString();
}

// Marks a file executable wherever it is readable.
void MarkExecutable(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        chmod(path.c_str(), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2));
}

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

TztPackPlaces TztPackPlaces::ForProgramIn(const std::string& packDir)
{
    const char* tmp = std::getenv("TMPDIR");
    return {WithSlash(packDir), WithSlash(tmp && *tmp ? tmp : "/tmp")};
}

TztPackPlaces TztPackPlaces::ForStartedProgram(const std::string& ExeDir)
{
    const bool packageHere = access(WithSlash(ExeDir).append("arc.dll").c_str(), F_OK) == 0;
    return ForProgramIn(packageHere ? ExeDir : ProgramDir());
}

std::string PayloadFolder(TztPackageKind kind)
{
    return kind == TztPackageKind::Ppt2003 ? "ppt2003" : "ppt2007";
}

TztPackPipeline::TztPackPipeline(TztPackPlaces places, QObject* parent) : QObject(parent), places_(std::move(places))
{
}

TztPackPipeline::~TztPackPipeline()
{
    Cancel();
}

void TztPackPipeline::Start(const TztPackSettings& settings)
{
    if (running_)
        return;
    settings_ = settings;
    if (!settings_.Output.empty())
        settings_.Output = fs::absolute(settings_.Output).string();
    running_ = true;
    programOutput_.clear();
    if (settings_.Source.empty())
        return Fail(NoSource);
    if (settings_.Output.empty())
        return Fail("Не задан результирующий файл *.exe!");
    std::error_code unknown;
    if (fs::equivalent(settings_.Source, settings_.Output, unknown))
        return Fail(QString("Результирующий файл «%1» — это сам исходный файл презентации.").arg(Q(settings_.Output)));
    if (settings_.Level < 0 || settings_.Level > 10)
        return Fail(QString("Степень сжатия %1 вне диапазона от 0 до 10.").arg(settings_.Level));
    Stage();
}

void TztPackPipeline::Stage()
{
    const std::string ext = ExtractFileExt(settings_.Source);
    const bool convert = settings_.Kind == TztPackageKind::Ppt2007 && SameText(ext, ".pptx");
    if (settings_.Kind == TztPackageKind::Ppt2007 && !convert && !SameText(ext, ".ppt"))
        return Fail(QString("Пакет PowerPoint 2007 собирается из файла *.ppt или *.pptx, а выбран файл «%1».")
                        .arg(Q(ExtractFileName(settings_.Source))));

    // The package is built inside a private folder beside the output and then renamed onto it:
    // adding to an existing package would keep its old entries, and a failure leaves the old
    // output as it was. Made first, so that an output folder that cannot take it fails at once.
    const std::string outputFolder = ExtractFilePath(settings_.Output);
    buildFolder_ = MakePrivateFolder(outputFolder, ".pfpack-");
    if (buildFolder_.empty())
        return Fail(QString("Не удалось создать файл в папке «%1»: %2.").arg(Q(outputFolder), SystemError(errno)));

    // The converter's "/P:" list cannot carry ";" or ",": such a folder is not used for staging.
    std::string temp = places_.TempDir;
    if (temp.find_first_of(";,") != std::string::npos)
        temp = "/tmp/";
    staging_ = MakePrivateFolder(temp, "pfpack-");
    if (staging_.empty())
        return Fail(QString("Не удалось создать временную папку в «%1»: %2.").arg(Q(temp), SystemError(errno)));

    emit StatusChanged("Копирование презентации во временную папку...");
    const std::string staged = staging_ + (convert ? "view.pptx" : "view.ppt");
    try {
        fs::copy_file(settings_.Source, staged, fs::copy_options::overwrite_existing);
        TztFileUtils::CopyFileTime(settings_.Source, staged);
    } catch (const std::exception& e) {
        return Fail(QString("Не удалось скопировать файл «%1»: %2").arg(Q(settings_.Source), e.what()));
    }
    if (convert)
        StartConverter();
    else
        StartArchiver();
}

TztChildProcess* TztPackPipeline::NewChild()
{
    delete child_;
    child_ = new TztChildProcess(this);
    stepOutput_.clear();
    connect(child_, &TztChildProcess::OutputRead, this, [this](const QString& text) {
        stepOutput_ += text;
        programOutput_ += text;
        emit OutputAdded(text);
    });
    return child_;
}

void TztPackPipeline::StartConverter()
{
    const std::string converter = places_.PackDir + "cvtdir/deckcvt.dll";
    const std::string options = "/P:Source=" + staging_ + "view.pptx;RunAndClose=true;PureConsole=true";
    TztChildProcess* child = NewChild();
    connect(child, &TztChildProcess::Ended, this, &TztPackPipeline::ConverterEnded);
    if (!child->Start(converter, {options}))
        return Fail(QString("Не удалось запустить конвертер «%1»: %2.").arg(Q(converter), SystemError(errno)));
    emit StatusChanged("Преобразование презентации *.pptx в *.ppt (конвертер deckcvt)...");
}

void TztPackPipeline::ConverterEnded(int exitCode)
{
    const bool written = fs::exists(staging_ + "view.ppt");
    if (exitCode == 0 && written)
        return StartArchiver();
    QString reason = TellingLine(stepOutput_, "[Failure]");
    if (reason.isEmpty())
        reason = written ? QString("код завершения %1").arg(exitCode) : QString("файл view.ppt не записан");
    Fail(QString("Конвертер не смог преобразовать презентацию: %1").arg(reason));
}

void TztPackPipeline::StartArchiver()
{
    const std::string archiver = FindProgram("arc.dll", places_.PackDir);
    if (archiver.empty())
        return Fail(QString("Архиватор arc.dll не найден в папке «%1».").arg(Q(places_.PackDir)));
    std::vector<std::string> args = {"a",
                                     "-sfx7zs.sfx",
                                     buildFolder_ + "package.exe",
                                     places_.PackDir + PayloadFolder(settings_.Kind) + "/*",
                                     staging_ + "view.ppt",
                                     "-mx" + std::to_string(settings_.Level)};
    // The videos and sounds the converter linked beside the presentation travel with it.
    const std::string media = staging_ + MediaFolderOf("view.ppt");
    if (IsFolder(media))
        args.insert(args.end() - 1, media.substr(0, media.size() - 1));
    TztChildProcess* child = NewChild();
    connect(child, &TztChildProcess::Ended, this, &TztPackPipeline::ArchiverEnded);
    if (!child->Start(archiver, args))
        return Fail(QString("Не удалось запустить архиватор «%1»: %2.").arg(Q(archiver), SystemError(errno)));
    emit StatusChanged("Сборка пакета (архиватор 7-Zip)...");
}

void TztPackPipeline::ArchiverEnded(int exitCode)
{
    const std::string built = buildFolder_ + "package.exe";
    if (exitCode != 0 || !fs::is_regular_file(built)) {
        const QString line = TellingLine(stepOutput_, "ERROR");
        return Fail(QString("Архиватор не собрал пакет (код завершения %1)%2")
                        .arg(exitCode)
                        .arg(line.isEmpty() ? QString(".") : ": " + line));
    }
    MarkExecutable(built);
    if (rename(built.c_str(), settings_.Output.c_str()) != 0)
        return Fail(QString("Не удалось записать пакет «%1»: %2.").arg(Q(settings_.Output), SystemError(errno)));
    std::error_code error;
    const auto size = fs::file_size(settings_.Output, error);
    Succeed(QString("Пакет готов: %1 (%2 байт).").arg(Q(settings_.Output)).arg(error ? 0 : size));
}

void TztPackPipeline::Fail(const QString& message)
{
    CleanUp();
    emit Finished(false, message);
}

void TztPackPipeline::Succeed(const QString& message)
{
    CleanUp();
    emit Finished(true, message);
}

void TztPackPipeline::Cancel()
{
    if (child_)
        child_->Terminate();
    CleanUp();
}

void TztPackPipeline::CleanUp()
{
    if (child_) {
        child_->disconnect(this);
        child_->deleteLater();
        child_ = nullptr;
    }
    std::error_code ignored; // what cannot be removed stays in the temporary folder
    for (std::string* folder : {&staging_, &buildFolder_}) {
        if (!folder->empty())
            fs::remove_all(*folder, ignored);
        folder->clear();
    }
    running_ = false;
}
