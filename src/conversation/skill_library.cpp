#include "conversation/skill_library.h"

#include "support/file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <filesystem>
#include <system_error>

namespace varnel {

namespace {

std::filesystem::path fsPath(const QString &path)
{
    return std::filesystem::path(path.toStdU16String());
}

// Whether both paths name one file, also where the names differ only in letter case on a file
// system that ignores case; none when that cannot be told.
std::optional<bool> sameFile(const QString &a, const QString &b)
{
    std::error_code error;
    const bool same = std::filesystem::equivalent(fsPath(a), fsPath(b), error);
    if (error)
        return std::nullopt;
    return same;
}

bool isMarkdownFile(const QString &path)
{
    return path.toLower().endsWith(QStringLiteral(".md"));
}

// Whether the path is a skill file directly inside a skills folder (".../nobra/skills" or
// ".../.nobra/skills"), the only places where the library removes files.
bool isInSkillsFolder(const QString &path)
{
    const QFileInfo file(path);
    const QDir folder = file.absoluteDir();
    const QString parent = QFileInfo(folder.absolutePath()).fileName();
    const QString grandparent = QFileInfo(QFileInfo(folder.absolutePath()).absolutePath()).fileName();
    return isMarkdownFile(file.fileName()) && parent == QStringLiteral("skills")
        && (grandparent == QStringLiteral("nobra") || grandparent == QStringLiteral(".nobra"));
}

std::optional<QString> readSkillFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxSkillFileBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxSkillFileBytes)
        return std::nullopt;
    // Replaces malformed sequences, and drops the byte-order mark some editors put in front.
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder.decode(bytes);
}

void removeFile(const QString &path)
{
    QFile file(path);
    if (!file.remove())
        throw FileError(
            QStringLiteral("Could not remove %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

bool isReservedFileName(const QString &name)
{
    static const QRegularExpression reserved(
        QRegularExpression::anchoredPattern(QStringLiteral("(con|prn|aux|nul|com[0-9]|lpt[0-9])")),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

QList<Skill> SkillLibrary::loadFolder(const QString &folder, SkillScope scope)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    QList<Skill> skills;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!isMarkdownFile(entry.filePath()) || entry.size() > maxSkillFileBytes)
            continue;
        const std::optional<QString> text = readSkillFile(entry.filePath());
        if (!text)
            continue;
        std::optional<Skill> skill = parseSkill(*text, entry.completeBaseName(), scope, entry.filePath());
        if (!skill)
            continue;
        skills.removeIf([&](const Skill &earlier) { return earlier.name == skill->name; });
        skills.append(std::move(*skill));
    }
    return skills;
}

QCoro::Task<QList<Skill>> SkillLibrary::load(QString globalDir, std::optional<QString> projectDir) const
{
    QMap<QString, Skill> byName;
    for (Skill &skill : loadFolder(globalDir, SkillScope::global))
        byName.insert(skill.name, std::move(skill));
    if (projectDir) {
        for (Skill &skill : loadFolder(projectSkillsDir(*projectDir), SkillScope::project))
            byName.insert(skill.name, std::move(skill));
    }
    // QMap keeps its keys in plain character-code order.
    co_return byName.values();
}

QCoro::Task<QString> SkillLibrary::save(Skill skill, QString folder) const
{
    // The name becomes a file name: it must stay one plain segment inside the folder.
    if (const std::optional<QString> problem = skillNameProblem(skill.name))
        throw FileError(*problem);
    if (isReservedFileName(skill.name))
        throw FileError(
            QStringLiteral("\"%1\" is reserved by the system as a file name. Pick another name.").arg(skill.name));

    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    const QString path = QDir(folder).filePath(skill.name + QStringLiteral(".md"));

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(skill.toMarkdown().toUtf8()) < 0 || !file.commit())
        throw FileError(
            QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));

    // A rename leaves no old file behind, but only a file of this same folder is ever removed, and
    // never the file just written (a rename that changes only letter case).
    if (skill.path && QFileInfo::exists(*skill.path) && isMarkdownFile(*skill.path)
        && sameFile(QFileInfo(*skill.path).absolutePath(), folder) == true && sameFile(*skill.path, path) == false)
        removeFile(*skill.path);
    co_return path;
}

QCoro::Task<> SkillLibrary::remove(Skill skill) const
{
    if (!skill.path || !QFileInfo::exists(*skill.path))
        co_return;
    if (!isInSkillsFolder(*skill.path))
        throw FileError(QStringLiteral("%1 is not a skill file.").arg(QDir::toNativeSeparators(*skill.path)));
    removeFile(*skill.path);
}

} // namespace varnel
