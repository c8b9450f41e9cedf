#pragma once
// Where the application keeps its own files: the per-user application-support folder.

#include <QString>

namespace varnel::platform {

// The organisation and application names the folder is named after.
inline constexpr char16_t organisationName[] = u"Varnel";
inline constexpr char16_t applicationName[] = u"Varnel";

// Gives the running application its names, so the folder below is the application's own
// (%APPDATA%\Varnel\Varnel on Windows, ~/.local/share/Varnel/Varnel here). Called once at start-up;
// tests keep names of their own so they never touch the real folder.
void applyApplicationIdentity();

// The per-user application-support folder of the running application (not created here).
[[nodiscard]] QString applicationSupportDir();

// The application's own data folder inside it, "nobra": the database and the global skills live there.
[[nodiscard]] QString nobraDir();

} // namespace varnel::platform
