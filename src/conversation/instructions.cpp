#include "conversation/instructions.h"

#include "support/file_error.h"
#include "support/text_cut.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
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
    QFile file(pathIn(folder));
    if (!file.open(QIODevice::ReadOnly))
        co_return QString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        co_return QString();
    // Replaces malformed sequences, and drops the byte-order mark some editors put in front.
    QStringDecoder decoder(QStringConverter::Utf8);
    co_return decoder.decode(bytes);
}

QCoro::Task<> Instructions::writeProject(QString folder, QString text)
{
    const QString path = pathIn(folder);
    if (text.trimmed().isEmpty()) {
        QFile file(path);
        if (file.exists() && !file.remove())
            throw FileError(file.errorString());
        co_return;
    }
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    // Written to a temporary file first, so a failed write never leaves half of the old rules.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw FileError(file.errorString());
}

} // namespace varnel
