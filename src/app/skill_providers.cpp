/*
 * Provides the skill library, the global skills folder, the skills of each project and the
 * downloader. The skills of a project depend on the global folder: skillsProvider watches
 * globalSkillsDirProvider and starts its own load only once that folder's value is present. Both
 * loads go through AsyncValue's fill, so a load whose build was replaced in the meantime is
 * dropped.
 */
#include "app/skill_providers.h"

#include "conversation/skill_downloader.h"
#include "conversation/skill_library.h"
#include "platform/app_folders.h"

#include <QDir>

namespace varnel {

namespace {

QCoro::Task<QString> skillsFolder()
{
    // The coroutine finishes without waiting; it is a task only so that asyncProvider can take it
    // as its load.
    co_return QDir(platform::nobraDir()).filePath(QStringLiteral("skills"));
}

QCoro::Task<QList<Skill>> loadSkills(
    std::shared_ptr<SkillLibrary> library, QString globalDir, std::optional<QString> projectDir)
{
    // The library pointer and the folders are by-value parameters, so they live in the coroutine
    // frame until the load finishes.
    co_return co_await library->load(std::move(globalDir), std::move(projectDir));
}

} // namespace

const Provider<SkillLibrary> skillLibraryProvider {"skillLibraryProvider", [](const Ref &) {
                                                       return std::make_shared<SkillLibrary>();
                                                   }};

const Provider<AsyncValue<QString>> globalSkillsDirProvider
    = asyncProvider<QString>("globalSkillsDirProvider", [](const Ref &) { return skillsFolder(); });

const Family<AsyncValue<QList<Skill>>, std::optional<QString>> skillsProvider {
    "skillsProvider", [](const Ref &ref, const std::optional<QString> &projectDir) {
        auto skills = std::make_shared<AsyncValue<QList<Skill>>>();
        // There are three cases. If the folder is known, the load starts. If the folder failed,
        // this entry takes its error text. If the folder is still loading, this entry stays in the
        // loading status it starts with, until the watch rebuilds it.
        const auto globalDir = ref.watch(globalSkillsDirProvider);
        if (globalDir->value())
            AsyncValue<QList<Skill>>::fill(
                ref, skills, loadSkills(ref.read(skillLibraryProvider), *globalDir->value(), projectDir));
        else if (!globalDir->isLoading())
            skills->setError(globalDir->error());
        return skills;
    }};

const Provider<SkillDownloader> skillDownloaderProvider {"skillDownloaderProvider", [](const Ref &) {
                                                             // The limit 102400 is 100 × 1024 bytes.
                                                             return std::make_shared<SkillDownloader>(
                                                                 WebClientMaker {}, std::chrono::seconds(15), 102400);
                                                         }};

} // namespace varnel
