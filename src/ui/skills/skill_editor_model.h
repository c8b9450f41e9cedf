#pragma once
// The skill editor's state: one skill being written, a new one, an existing one, or one imported
// from a file or a link that the user reads before installing it. QML makes one per opening:
//   SkillEditorModel { scope: App.scope; projectDir: "/work/shop"; skill: {...}; importedFrom: "review.md" }
// The skill is a map as skillToMap() writes it (empty for a new skill). save() checks the
// fields and writes the skill's file; `saved` means the editor may close.

#include "app/scope/app_scope.h"
#include "conversation/skill.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace varnel {

// The skill as the editor receives it: name, description, body, scope ("global"/"project") and
// path (absent when it has no file).
[[nodiscard]] QVariantMap skillToMap(const Skill &skill);
[[nodiscard]] std::optional<Skill> skillFromMap(const QVariantMap &map);

// The scope a skill starts with in the editor: its own when it has a file, otherwise the project
// when one is open.
[[nodiscard]] SkillScope initialEditorScope(const std::optional<Skill> &skill, bool hasProject);

// The skill save() writes: the name trimmed and lower-cased, the description trimmed, the
// instructions as typed, and the edited file's path only when the skill stays in its scope (a
// rename there replaces the file; another scope gets a file of its own).
[[nodiscard]] Skill skillToSave(const std::optional<Skill> &edited, const QString &name, const QString &description,
    const QString &body, SkillScope scope);

// The first problem of the fields, in the order the user reads them; none when they can be saved.
[[nodiscard]] std::optional<QString> skillEditorProblem(const Skill &toSave);

// Where a chip's text goes in the instructions: the selection is replaced, or, when the field
// has no caret yet, the end; the caret ends up just after the inserted text.
struct ChipInsertion {
    int start = 0;
    int end = 0;
    int caret = 0;

    friend bool operator==(const ChipInsertion &, const ChipInsertion &) = default;
};
[[nodiscard]] ChipInsertion chipInsertion(
    int textLength, int selectionStart, int selectionEnd, bool hasCaret, int insertedLength);

class SkillEditorModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(varnel::AppScope *scope READ scope WRITE setScope NOTIFY inputsChanged REQUIRED)
    // The open project's folder; empty without one (the skill can then only be global).
    Q_PROPERTY(QString projectDir READ projectDir WRITE setProjectDir NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap skill READ skill WRITE setSkill NOTIFY inputsChanged)
    // The file name or link of an import; empty otherwise.
    Q_PROPERTY(QString importedFrom READ importedFrom WRITE setImportedFrom NOTIFY inputsChanged)

    Q_PROPERTY(bool isNew READ isNew NOTIFY inputsChanged)
    Q_PROPERTY(QString title READ title NOTIFY inputsChanged)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY inputsChanged)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY inputsChanged)
    // The fields' text when the editor opens.
    Q_PROPERTY(QString initialName READ initialName NOTIFY inputsChanged)
    Q_PROPERTY(QString initialDescription READ initialDescription NOTIFY inputsChanged)
    Q_PROPERTY(QString initialBody READ initialBody NOTIFY inputsChanged)
    Q_PROPERTY(bool showScopeChoice READ showScopeChoice NOTIFY inputsChanged)
    // "project" or "global".
    Q_PROPERTY(QString skillScope READ skillScope NOTIFY skillScopeChanged)
    Q_PROPERTY(QString scopeHint READ scopeHint NOTIFY skillScopeChanged)
    // [{label, tooltip}] of the prompt variables, in chip order.
    Q_PROPERTY(QVariantList variables READ variables CONSTANT)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    explicit SkillEditorModel(QObject *parent = nullptr);

    [[nodiscard]] AppScope *scope() const { return m_scope; }
    void setScope(AppScope *scope);
    [[nodiscard]] QString projectDir() const { return m_projectDir; }
    void setProjectDir(const QString &folder);
    [[nodiscard]] QVariantMap skill() const;
    void setSkill(const QVariantMap &skill);
    [[nodiscard]] QString importedFrom() const { return m_importedFrom; }
    void setImportedFrom(const QString &source);

    [[nodiscard]] bool isNew() const { return !m_skill || !m_skill->path; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString bannerText() const;
    [[nodiscard]] QString saveLabel() const;
    [[nodiscard]] QString initialName() const { return m_skill ? m_skill->name : QString(); }
    [[nodiscard]] QString initialDescription() const { return m_skill ? m_skill->description : QString(); }
    [[nodiscard]] QString initialBody() const { return m_skill ? m_skill->body : QString(); }
    [[nodiscard]] bool showScopeChoice() const { return !m_projectDir.isEmpty(); }
    [[nodiscard]] QString skillScope() const;
    [[nodiscard]] QString scopeHint() const;
    [[nodiscard]] static QVariantList variables();
    [[nodiscard]] bool saving() const { return m_saving; }
    [[nodiscard]] QString errorText() const { return m_error; }

    // The segmented choice: "project" or "global".
    Q_INVOKABLE void setSkillScope(const QString &scope);
    // chipInsertion() as {start, end, caret} for QML.
    [[nodiscard]] Q_INVOKABLE QVariantMap insertion(
        int textLength, int selectionStart, int selectionEnd, bool hasCaret, int insertedLength) const;
    // Checks the fields and writes the file; `saved` on success, errorText otherwise.
    Q_INVOKABLE void save(const QString &name, const QString &description, const QString &body);

Q_SIGNALS:
    void inputsChanged();
    void skillScopeChanged();
    void savingChanged();
    void errorTextChanged();
    // The file is written: the editor closes.
    void saved();

private:
    void resetScope();
    void setError(const QString &error);
    QCoro::Task<> _save(Skill skill);

    AppScope *m_scope = nullptr;
    QString m_projectDir;
    std::optional<Skill> m_skill;
    QString m_importedFrom;
    SkillScope m_chosenScope = SkillScope::global;
    bool m_saving = false;
    QString m_error;
};

} // namespace varnel
