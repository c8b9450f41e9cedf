#pragma once
// Finished replies whose rendering took longer than a frame, kept after their row scrolled out of
// the list, so that the row that scrolls back in shows the same body at once instead of parsing
// and laying it out again. Bodies are kept by a key of the message and its text; the cache keeps
// a bounded number and length of them, the ones used last, and lets all of them go when the theme
// changes (they would all be rendered anew in the background).

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class RenderedBodyCache : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // What a body is made from (a MessageBody); made in the list's context, which outlives rows.
    Q_PROPERTY(QQmlComponent *body READ body WRITE setBody NOTIFY bodyChanged)
    // A hidden item of the window where kept bodies wait, so their drawing stays ready too.
    Q_PROPERTY(QQuickItem *parking READ parking WRITE setParking NOTIFY parkingChanged)
    // The theme: a change lets every kept body go.
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // Only bodies whose rendering took at least this long are kept.
    Q_PROPERTY(double keepFromMs READ keepFromMs WRITE setKeepFromMs NOTIFY keepFromMsChanged)
    Q_PROPERTY(int keptCount READ keptCount NOTIFY keptCountChanged)
public:
    // At most this many bodies are kept, of at most this many characters together.
    static constexpr int maxKept = 24;
    static constexpr qsizetype maxKeptLength = 1'000'000;

    explicit RenderedBodyCache(QObject *parent = nullptr);
    ~RenderedBodyCache() override;

    [[nodiscard]] QQmlComponent *body() const { return m_body; }
    void setBody(QQmlComponent *body);
    [[nodiscard]] QQuickItem *parking() const { return m_parking; }
    void setParking(QQuickItem *parking);
    [[nodiscard]] bool dark() const { return m_dark; }
    void setDark(bool dark);
    [[nodiscard]] double keepFromMs() const { return m_keepFromMs; }
    void setKeepFromMs(double ms);
    [[nodiscard]] int keptCount() const { return int(m_kept.size()); }

    // A new body, with these properties set before it completes; owned by the cache. Null when the
    // cache has no component or it fails.
    [[nodiscard]] QQuickItem *make(const QVariantMap &properties);
    // The kept body of this key, taken out of the cache; null when none is kept.
    [[nodiscard]] QQuickItem *take(const QString &key);
    // What a body given back cost and holds.
    struct Rendered {
        // What its rendering took.
        double renderMs = 0;
        // The characters it holds.
        qsizetype length = 0;
        // All of its text is in: a body still filling is never kept, or the row that takes it
        // would show a part of the text as all of it.
        bool whole = true;
    };
    // A body its row no longer shows: kept under the key when it was worth keeping, deleted
    // otherwise.
    void giveBack(const QString &key, QQuickItem *body, const Rendered &rendered);

Q_SIGNALS:
    void bodyChanged();
    void parkingChanged();
    void darkChanged();
    void keepFromMsChanged();
    void keptCountChanged();

private:
    struct Kept {
        QString key;
        QPointer<QQuickItem> body;
        qsizetype length = 0;
    };
    void dropAll();
    void trim();

    QPointer<QQmlComponent> m_body;
    QPointer<QQuickItem> m_parking;
    bool m_dark = false;
    double m_keepFromMs = 12;
    // The least recently given back first.
    QList<Kept> m_kept;
    qsizetype m_keptLength = 0;
};

} // namespace varnel
