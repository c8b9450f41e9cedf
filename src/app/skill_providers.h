#pragma once
// The skill files and where they come from: the library that reads and writes them, the global
// skills folder, the skills of each project (or of no project), and the downloader.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "conversation/skill.h"

#include <QList>
#include <QString>

#include <optional>

namespace varnel {

class SkillDownloader;
class SkillLibrary;

extern const Provider<SkillLibrary> skillLibraryProvider;
// The application-support folder's nobra/skills.
extern const Provider<AsyncValue<QString>> globalSkillsDirProvider;
// Keyed by the project folder (none: no project); loads again once the global folder is known.
extern const Family<AsyncValue<QList<Skill>>, std::optional<QString>> skillsProvider;
// 15 seconds and 100 KiB per download.
extern const Provider<SkillDownloader> skillDownloaderProvider;

} // namespace varnel
