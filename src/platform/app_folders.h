#pragma once
// Where the application keeps its own files: the per-user application-support folder.

#include <QString>

namespace varnel::platform {

// The per-user application-support folder of the running application (not created here): named
// after the organisation and application names the host gives the process (%APPDATA%\Varnel\Varnel
// on Windows, ~/.local/share/Varnel/Varnel here). Tests keep names of their own, so they never touch
// the real folder.
[[nodiscard]] QString applicationSupportDir();

// The application's own data folder inside it, "nobra": the database and the global skills live there.
[[nodiscard]] QString nobraDir();

} // namespace varnel::platform
