/*
 * Each identifier comes from a fresh QUuid::createUuid, written without braces.
 */
#include "support/random_id.h"

#include <QUuid>

namespace varnel {

QString newRandomId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace varnel
