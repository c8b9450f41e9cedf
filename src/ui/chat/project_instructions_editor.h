#pragma once
// The project instructions dialog's state: reads the project's NOBRA.md when it opens, and
// writes the text as typed (a blank text deletes the file) on save. Save stays refused until the
// file was read, so a slow read never lets an empty editor overwrite the file.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace varnel {

class ProjectInstructionsEditor : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The project folder; setting it starts the read.
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString saveError READ saveError NOTIFY changed)
    // Why the file is neither read nor written (a link that leads outside the project); empty
    // when it can be.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)
    // The file's text once read.
    Q_PROPERTY(QString loadedText READ loadedText NOTIFY loaded)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)

public:
    using Reader = std::function<QCoro::Task<QString>(QString folder)>;
    using Writer = std::function<QCoro::Task<>(QString folder, QString text)>;

    explicit ProjectInstructionsEditor(QObject *parent = nullptr);

    // Tests hand in a slow or failing reader and writer; the default is the NOBRA.md file.
    void setFileAccess(Reader reader, Writer writer);

    [[nodiscard]] QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] QString saveError() const { return m_saveError; }
    [[nodiscard]] QString notice() const { return m_notice; }
    [[nodiscard]] QString loadedText() const { return m_loadedText; }
    [[nodiscard]] bool canSave() const { return !m_loading && !m_saving; }

    // Writes the text exactly as typed; `saved` on success, `saveError` on failure.
    Q_INVOKABLE void save(const QString &text);

Q_SIGNALS:
    void folderChanged();
    void changed();
    // The file was read; the editor takes loadedText.
    void loaded();
    // The text is on disk: the dialog closes.
    void saved();

private:
    QCoro::Task<> _load(QString folder, int generation);
    QCoro::Task<> _save(QString folder, QString text);

    Reader m_reader;
    Writer m_writer;
    QString m_folder;
    QString m_loadedText;
    QString m_saveError;
    QString m_notice;
    bool m_loading = true;
    bool m_saving = false;
    int m_generation = 0;
};

} // namespace varnel
