#pragma once
// Spaces the lines of an editable text (a TextEdit's document) at a multiple of their natural
// height. QML's TextEdit has no line height of its own, and a document forgets block formats
// whenever its whole text is replaced, so this puts the spacing back after every change.

#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>

class QTextDocument;

namespace varnel {

class TextLineHeight : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickTextDocument *document READ document WRITE setDocument NOTIFY documentChanged)
    // 1.5 spaces lines at one and a half times their height.
    Q_PROPERTY(double factor READ factor WRITE setFactor NOTIFY factorChanged)

public:
    explicit TextLineHeight(QObject *parent = nullptr);

    [[nodiscard]] QQuickTextDocument *document() const { return m_document; }
    void setDocument(QQuickTextDocument *document);
    [[nodiscard]] double factor() const { return m_factor; }
    void setFactor(double factor);

    // Gives every block of the document the spacing, when one lacks it.
    void apply();

Q_SIGNALS:
    void documentChanged();
    void factorChanged();

private:
    [[nodiscard]] QTextDocument *textDocument() const;

    QPointer<QQuickTextDocument> m_document;
    QMetaObject::Connection m_connection;
    double m_factor = 1.0;
    bool m_applying = false;
};

} // namespace varnel
