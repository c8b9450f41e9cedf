#pragma once
// The QML singleton Product: the product's name and addresses for the texts QML builds, the same
// ones the C++ texts use (support/product.h). `text: qsTr("%1 counts…").arg(Product.name)`.

#include "support/product.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class ProductInfo : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Product)
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString termsAddress READ termsAddress CONSTANT)
    Q_PROPERTY(QString privacyAddress READ privacyAddress CONSTANT)
    Q_PROPERTY(QString supportAddress READ supportAddress CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QString name() { return productName(); }
    [[nodiscard]] static QString termsAddress() { return productAddresses().terms; }
    [[nodiscard]] static QString privacyAddress() { return productAddresses().privacy; }
    [[nodiscard]] static QString supportAddress() { return productAddresses().support; }
};

} // namespace varnel
