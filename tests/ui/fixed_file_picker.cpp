/*
 * Answers each pick at once with the stored answer. Each call is counted, and folder and program
 * picks also keep their accept label for lastAcceptLabel.
 */
#include "ui/fixed_file_picker.h"

namespace varnel {

QCoro::Task<std::optional<QString>> FixedFilePicker::pickFolder(QString, QString acceptLabel)
{
    ++m_picks;
    m_lastAcceptLabel = acceptLabel;
    co_return m_answer;
}

QCoro::Task<std::optional<QString>> FixedFilePicker::pickFile(QString, QString, QStringList)
{
    ++m_picks;
    co_return m_answer;
}

QCoro::Task<std::optional<QString>> FixedFilePicker::pickProgram(QString, QString acceptLabel)
{
    ++m_picks;
    m_lastAcceptLabel = acceptLabel;
    co_return m_answer;
}

} // namespace varnel
