#pragma once
// The user's standing instructions: the global text from the settings and the project's NOBRA.md,
// joined into the one tagged block that goes in front of a request, and the file's reading and
// writing rules.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace varnel {

struct Instructions {
    QString global; // the "global_instructions" setting; empty when unset
    QString project; // the project's NOBRA.md; empty when absent

    // Neither text holds anything but white space.
    [[nodiscard]] bool isEmpty() const;

    // The tagged block; none when isEmpty. Each text is trimmed and cut to maxChars.
    [[nodiscard]] std::optional<QString> block() const;

    // Each text is cut to this many characters in the block.
    static constexpr qsizetype maxChars = 20000;

    // <folder>/NOBRA.md.
    [[nodiscard]] static QString pathIn(const QString &folder);

    // The file's text, malformed UTF-8 replaced; empty when the file is missing or unreadable.
    [[nodiscard]] static QCoro::Task<QString> readProject(QString folder);

    // Writes the text, ending with a line feed, or removes the file when the text is blank.
    // Throws FileError.
    [[nodiscard]] static QCoro::Task<> writeProject(QString folder, QString text);
};

} // namespace varnel
