/*
 * Turns an imported file or downloaded text into a prefilled skill and derives the names the
 * editor shows. importedSkill falls back to the raw trimmed text when parsing fails, the name
 * helpers strip folders and one extension, and readImportFile caps how much it reads before
 * decoding UTF-8.
 */
#include "ui/skills/skill_import.h"

#include "support/file_error.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

namespace varnel {

namespace {

QString withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // dot > 0 keeps a name that only starts with a dot whole (".md" stays ".md"), and only the
    // last extension goes: "a.b.md" gives "a.b".
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

Skill importedSkill(const QString &text, const QString &fallbackName)
{
    // Only name, description and body are copied, so the scope stays at its default and the path
    // stays absent.
    if (std::optional<Skill> parsed = parseSkill(text, fallbackName))
        return Skill {.name = parsed->name, .description = parsed->description, .body = parsed->body};
    return Skill {.body = text.trimmed()};
}

QString importSourceName(const QString &path)
{
    // With no separator both searches give -1, cut + 1 is 0 and the whole path comes back;
    // "C:\x\r.md" gives "r.md".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString fileFallbackName(const QString &path)
{
    return withoutExtension(importSourceName(path));
}

QString linkFallbackName(const QString &typed)
{
    const QUrl url(typed);
    // A bare "review.md" without a scheme parses as a relative URL, so it yields no name.
    if (!url.isValid() || url.isRelative())
        return {};
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QStringLiteral("/"))
        return {};
    return withoutExtension(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
}

QString readImportFile(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Could not read %1: %2").arg(shown, file.errorString()));
    // A skill file is small; reading stops just past the limit, so a huge file never loads whole.
    const QByteArray bytes = file.read(maxSkillFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Could not read %1: %2").arg(shown, file.errorString()));
    // Reading one byte past the limit tells a file of exactly the limit, which is accepted, from a
    // larger one.
    if (bytes.size() > maxSkillFileBytes)
        throw FileError(
            QStringLiteral("%1 is larger than %2 KB, too large for a skill.").arg(shown).arg(maxSkillFileBytes / 1024));
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder.decode(bytes);
}

} // namespace varnel
