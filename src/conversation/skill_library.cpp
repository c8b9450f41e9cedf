#include "conversation/skill_library.h"

#include "conversation/contained_file.h"
#include "support/file_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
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

// What a skill of the scope may not leave, as the messages name it.
QString rootName(SkillScope scope)
{
    return scope == SkillScope::project ? QStringLiteral("the project") : QStringLiteral("the global skills folder");
}

QString notFollowedFile(const QString &name, SkillScope scope)
{
    return QStringLiteral("%1 was not read: it is a link to a file outside %2.").arg(name, rootName(scope));
}

QString notFollowedFolder(const QString &name, SkillScope scope)
{
    return QStringLiteral("%1 was not read: it is a link to a folder outside %2.").arg(name, rootName(scope));
}

// The folder as the messages name it: relative to the root (".nobra/skills"), or whole.
QString folderName(const QString &folder, const QString &root)
{
    const QString relative = QDir(root).relativeFilePath(folder);
    return relative.isEmpty() || relative == QStringLiteral(".") || relative.startsWith(QStringLiteral(".."))
        ? QDir::toNativeSeparators(folder)
        : QDir::toNativeSeparators(relative);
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

SkillLibrary::FolderContents SkillLibrary::loadFolder(const QString &folder, SkillScope scope, const QString &root)
{
    FolderContents contents;
    if (folder.isEmpty() || !QFileInfo::exists(folder))
        return contents;
    const std::optional<QString> realFolder = resolveInside(root, folder);
    if (!realFolder) {
        contents.notFollowed << notFollowedFolder(folderName(folder, root), scope);
        return contents;
    }
    const QDir dir(*realFolder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!isMarkdownFile(entry.filePath()))
            continue;
        const std::optional<QString> real = resolveInside(root, entry.filePath());
        if (!real) {
            contents.notFollowed << notFollowedFile(entry.fileName(), scope);
            continue;
        }
        if (QFileInfo(*real).size() > maxSkillFileBytes)
            continue;
        const std::optional<QString> text = readSkillFile(*real);
        if (!text)
            continue;
        // The path stays the one in the skills folder: a rename or a delete acts on it, not on
        // the file a link of it leads to.
        const QString path = QDir(folder).filePath(entry.fileName());
        std::optional<Skill> skill = parseSkill(*text, entry.completeBaseName(), scope, path);
        if (!skill)
            continue;
        contents.skills.removeIf([&](const Skill &earlier) { return earlier.name == skill->name; });
        contents.skills.append(std::move(*skill));
    }
    return contents;
}

QCoro::Task<QList<Skill>> SkillLibrary::load(QString globalDir, std::optional<QString> projectDir) const
{
    QMap<QString, Skill> byName;
    for (Skill &skill : loadFolder(globalDir, SkillScope::global, globalDir).skills)
        byName.insert(skill.name, std::move(skill));
    if (projectDir) {
        for (Skill &skill : loadFolder(projectSkillsDir(*projectDir), SkillScope::project, *projectDir).skills)
            byName.insert(skill.name, std::move(skill));
    }
    // QMap keeps its keys in plain character-code order.
    co_return byName.values();
}

QStringList SkillLibrary::linksNotFollowed(const QString &globalDir, const std::optional<QString> &projectDir)
{
    QStringList sentences = loadFolder(globalDir, SkillScope::global, globalDir).notFollowed;
    if (projectDir)
        sentences << loadFolder(projectSkillsDir(*projectDir), SkillScope::project, *projectDir).notFollowed;
    return sentences;
}

SkillNameTaken::SkillNameTaken(const QString &name)
    : FileError(QStringLiteral("A skill named /%1 already exists here.").arg(name))
{ }

QCoro::Task<QString> SkillLibrary::save(Skill skill, QString folder, QString root) const
{
    // The name becomes a file name: it must stay one plain segment inside the folder.
    if (const std::optional<QString> problem = skillNameProblem(skill.name))
        throw FileError(*problem);
    if (isReservedFileName(skill.name))
        throw FileError(
            QStringLiteral("\"%1\" is reserved by the system as a file name. Pick another name.").arg(skill.name));

    // Neither the folder nor the file may be a link that leads out of the root: a skills folder
    // that came with a cloned repository must not make a save write somewhere else.
    const QString never = QStringLiteral(", and saving never writes through such a link.");
    if (!QFileInfo::exists(root) && !QDir().mkpath(root))
        throw FileError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(root)));
    const std::optional<QString> realFolder = resolveInside(root, folder);
    if (!realFolder)
        throw FileError(
            QStringLiteral("%1 is a link to a folder outside %2").arg(folderName(folder, root), rootName(skill.scope))
            + never);
    if (!QDir().mkpath(*realFolder))
        throw FileError(QStringLiteral("Could not create the folder %1.").arg(QDir::toNativeSeparators(folder)));
    const QString fileName = skill.name + QStringLiteral(".md");
    const QString path = QDir(folder).filePath(fileName);
    const std::optional<QString> target = resolveInside(root, path);
    if (!target)
        throw FileError(
            QStringLiteral("%1 is a link to a file outside %2").arg(fileName, rootName(skill.scope)) + never);
    // A new skill, a rename or a change of scope onto a name taken in this folder would overwrite
    // that other skill's file.
    const QFileInfo existing(*target);
    if ((existing.exists() || existing.isSymLink()) && !(skill.path && sameFile(*skill.path, *target) == true))
        throw SkillNameTaken(skill.name);
    if (const std::optional<QString> failure = replaceFile(*target, skill.toMarkdown().toUtf8()))
        throw FileError(QStringLiteral("Could not write %1: %2").arg(QDir::toNativeSeparators(path), *failure));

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
