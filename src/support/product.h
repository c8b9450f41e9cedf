#pragma once
// The product as people read it: the name every text that names the product uses, and the
// addresses of its terms page, privacy page and support mailbox. What is stored or read by other
// programs keeps a name of its own (the data folder and database file, NOBRA.md, .nobra/skills,
// the restore points' refs and author): those never follow this name.

#include <QString>

namespace varnel {

// Functions rather than global constants, so that a table built before main() can use them.
[[nodiscard]] inline QString productName()
{
    return QStringLiteral("Varnel");
}

struct ProductAddresses {
    QString terms;
    QString privacy;
    // An e-mail address.
    QString support;
};

[[nodiscard]] inline ProductAddresses productAddresses()
{
    return {QStringLiteral("https://varnel.app/terms"), QStringLiteral("https://varnel.app/privacy"),
        QStringLiteral("support@varnel.app")};
}

} // namespace varnel
