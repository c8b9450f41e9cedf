#pragma once
// The sidebar's project list: the live list of projects (by lower-cased name), row by row, how
// many chats each has, and which of them the user collapsed. The rows wait for the first counts
// too, so that the sidebar can size each project before its chats are read and lay itself out
// once; counts that cannot be read are taken as none. The collapsed set lives as long as the model, in memory only;
// ids of removed projects stay in it.

#include "app/scope/app_scope.h"
#include "app/scope/async_value.h"
#include "models/project.h"
#include "ui/kit/row_sync.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace varnel {

class ProjectListModel : public varnel::RowSyncModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A sidebar's projects are SidebarModel.projects")
    // The first list arrived (and no error replaced it since).
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    // "Could not load projects: <error>" while the live query fails; empty otherwise.
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

public:
    enum Role {
        ProjectIdRole = Qt::UserRole + 1,
        NameRole,
        FolderPathRole,
        // The project's chats are hidden.
        CollapsedRole,
        // How many chats it has, as last counted: its chat list's own count once that is read.
        ChatCountRole,
    };
    Q_ENUM(Role)

    explicit ProjectListModel(QObject *parent = nullptr);

    // Starts following the scope's projects; none: no rows.
    void setScope(AppScope *scope);

    [[nodiscard]] int count() const override { return int(m_rows.size()); }
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool ready() const;
    [[nodiscard]] QString errorText() const;
    // The projects as shown: empty while loading or failed.
    [[nodiscard]] QList<Project> projects() const;
    [[nodiscard]] bool isCollapsed(const QString &projectId) const { return m_collapsed.contains(projectId); }

    // Collapses an expanded project and expands a collapsed one.
    Q_INVOKABLE void toggleCollapsed(const QString &projectId);

Q_SIGNALS:
    void stateChanged();

private:
    struct Row {
        Project project;
        bool collapsed = false;
        int chatCount = 0;
    };
    void refresh();
    // The counts arrived or cannot be read.
    [[nodiscard]] bool countsSettled() const;

    Watch<AsyncValue<QList<Project>>> m_source;
    Watch<AsyncValue<QHash<QString, int>>> m_counts;
    QList<Row> m_rows;
    QSet<QString> m_collapsed;
};

} // namespace varnel
