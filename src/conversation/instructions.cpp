#include "conversation/instructions.h"

#include "conversation/contained_file.h"
#include "support/file_error.h"
#include "support/text_cut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace varnel {

namespace {

// The text trimmed and cut to the block's limit, never between the two halves of a surrogate pair.
QString cut(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() <= Instructions::maxChars)
        return trimmed;
    return headOf(trimmed, Instructions::maxChars) + QStringLiteral("\n[… cut: the rest is too long]");
}

} // namespace

bool Instructions::isEmpty() const
{
    return global.trimmed().isEmpty() && project.trimmed().isEmpty();
}

std::optional<QString> Instructions::block() const
{
    if (isEmpty())
        return std::nullopt;
    QStringList lines {
        QStringLiteral("<nobra-instructions>"),
        QStringLiteral(
            "The user's standing instructions. Follow them in this conversation unless the user says otherwise."),
    };
    if (const QString text = cut(global); !text.isEmpty())
        lines << QString() << QStringLiteral("## For all projects") << text;
    if (const QString text = cut(project); !text.isEmpty())
        lines << QString() << QStringLiteral("## For this project (NOBRA.md)") << text;
    lines << QStringLiteral("</nobra-instructions>");
    return lines.join(QLatin1Char('\n'));
}

QString Instructions::pathIn(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("NOBRA.md"));
}

QCoro::Task<QString> Instructions::readProject(QString folder)
{
    const std::optional<QString> real = resolveInside(folder, pathIn(folder));
    if (!real)
        co_return QString();
    QFile file(*real);
    if (!file.open(QIODevice::ReadOnly))
        co_return QString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        co_return QString();
    // Replaces malformed sequences, and drops the byte-order mark some editors put in front.
    QStringDecoder decoder(QStringConverter::Utf8);
    co_return decoder.decode(bytes);
}

std::optional<QString> Instructions::projectFileProblem(const QString &folder)
{
    if (resolveInside(folder, pathIn(folder)))
        return std::nullopt;
    return QStringLiteral(
        "NOBRA.md is a link to a file outside the project: it is not read, and saving will not write through it.");
}

QCoro::Task<> Instructions::writeProject(QString folder, QString text)
{
    const QString path = pathIn(folder);
    // A repository can bring NOBRA.md as a link to a file elsewhere: what it leads to is not the
    // project's to change, and removing the link would lose what the user never saw here.
    const std::optional<QString> real = resolveInside(folder, path);
    if (!real)
        throw FileError(
            QStringLiteral("it is a link to a file outside the project, and saving never writes through such a link."));
    if (text.trimmed().isEmpty()) {
        // The entry itself goes, a link included; never the file a link inside leads to.
        QFile file(path);
        if ((file.exists() || QFileInfo(path).isSymLink()) && !file.remove())
            throw FileError(file.errorString());
        co_return;
    }
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // Written to a temporary file first, so a failed write never leaves half of the old rules.
    if (const std::optional<QString> failure = replaceFile(*real, text.toUtf8()))
        throw FileError(*failure);
}

} // namespace varnel
