#pragma once
// Facts about the project put into a skill's instructions just before it runs: {git_diff},
// {git_status}, {branch}, {project_name}, {project_path}, {date} and {file:<path>}.

#include "conversation/git_helper.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>

namespace varnel {

// The text with every placeholder replaced; never fails. A placeholder that cannot be filled
// becomes a short explanation in brackets. git runs at most once per call, and only when a git
// placeholder is present.
[[nodiscard]] QCoro::Task<QString> fillPromptVariables(
    QString text, GitHelper git, QString projectFolder, QString projectName, QDate today = QDate::currentDate());

// The branch named by the first line of "git status --short --branch".
[[nodiscard]] QString branchFromStatus(const QString &status);

// The content of a file of the project for {file:<path>}: only a regular file that lies inside the
// project folder, judged before anything is opened and again after links are resolved.
[[nodiscard]] QString readProjectFile(const QString &folder, const QString &path);

} // namespace varnel
