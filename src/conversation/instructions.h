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

    // The file's text, malformed UTF-8 replaced; empty when the file is missing or unreadable,
    // and when it is a link that leads outside the folder.
    [[nodiscard]] static QCoro::Task<QString> readProject(QString folder);

    // Writes the text, ending with a line feed, or removes the file when the text is blank. A
    // link inside the folder is written where it leads, one that leads outside is neither
    // written through nor removed. Throws FileError.
    [[nodiscard]] static QCoro::Task<> writeProject(QString folder, QString text);

    // Why the folder's NOBRA.md is neither read nor written (it is a link that leads outside the
    // folder), as the instructions dialog says it; none when it can be.
    [[nodiscard]] static std::optional<QString> projectFileProblem(const QString &folder);
};

} // namespace varnel
