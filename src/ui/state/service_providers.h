#pragma once
// The stateless services the controllers share: each made once with the command runner and the
// limits it works within.

#include "ui/state/app_scope.h"

namespace varnel {

class CheckpointService;
class GitHelper;

extern const Provider<GitHelper> gitHelperProvider;
// Keeps 50 restore points per chat; 30 seconds per git command.
extern const Provider<CheckpointService> checkpointServiceProvider;

} // namespace varnel
