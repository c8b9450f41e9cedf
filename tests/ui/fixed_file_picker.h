#pragma once
// The views' tests' file picker: answers every pick at once with the path it was given (none:
// cancelled), and counts the picks.

#include "ui/shell/file_picker.h"

#include <optional>

namespace varnel {

class FixedFilePicker : public FilePicker
{
public:
    explicit FixedFilePicker(std::optional<QString> answer = std::nullopt)
        : m_answer(std::move(answer))
    { }
    void setAnswer(std::optional<QString> answer) { m_answer = std::move(answer); }
    [[nodiscard]] int picks() const { return m_picks; }
    // The confirm button's label of the last folder or program pick.
    [[nodiscard]] QString lastAcceptLabel() const { return m_lastAcceptLabel; }

    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) override;
    QCoro::Task<std::optional<QString>> pickFile(QString title, QString typeName, QStringList patterns) override;
    QCoro::Task<std::optional<QString>> pickProgram(QString title, QString acceptLabel) override;

private:
    std::optional<QString> m_answer;
    int m_picks = 0;
    QString m_lastAcceptLabel;
};

} // namespace varnel
