/*
 * Checks that watching the skills provider with no project finishes loading without an error, and
 * that the global skills folder ends in nobra/skills.
 */
#include "app/skill_providers.h"

#include "harness/async_helpers.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(SkillProviders, TheSkillsOfNoProjectComeFromTheGlobalFolder)
{
    AppScope scope;
    auto skills = scope.watch(skillsProvider, std::optional<QString>());
    ASSERT_TRUE(testing_support::spinUntil([&] { return !skills->isLoading(); }));
    EXPECT_TRUE(skills->hasValue()) << skills->error().toStdString();
    EXPECT_TRUE(scope.read(globalSkillsDirProvider)->value()->endsWith("nobra/skills"));
}
