/*
 * Tests TextLineHeight on a plain-text QML TextEdit. The fixture builds the item, hands its text
 * document to a TextLineHeight with a factor of 1.5, and reads back each block's format. One test
 * checks that every block keeps the spacing after replaced text, typed line breaks and a clear.
 * The other checks that the spacing adds no step to the undo history.
 */
#include "ui/kit/text_line_height.h"

#include "harness/qt_printers.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using namespace varnel;

namespace {

class TextLineHeightTest : public testing::Test
{
protected:
    TextLineHeightTest()
    {
        // Inline QML builds the item; the tests then reach it only through its properties and
        // invokable methods.
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nTextEdit { textFormat: TextEdit.PlainText }", QUrl());
        m_edit.reset(qobject_cast<QQuickItem *>(component.create()));
        EXPECT_NE(m_edit, nullptr) << component.errorString().toStdString();
        m_spacing.setDocument(m_edit->property("textDocument").value<QQuickTextDocument *>());
        // A factor of 1.5 shows up in each block format as a proportional line height of 150,
        // which spaced() checks.
        m_spacing.setFactor(1.5);
    }

    [[nodiscard]] QTextDocument *document() const
    {
        return m_edit->property("textDocument").value<QQuickTextDocument *>()->textDocument();
    }
    // Whether every block is spaced at 150 %.
    [[nodiscard]] bool spaced() const
    {
        // Walks every block of the document, and a single block with another height type or value
        // fails the whole check; even an empty document has one block to check.
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const QTextBlockFormat format = block.blockFormat();
            if (format.lineHeightType() != QTextBlockFormat::ProportionalHeight || format.lineHeight() != 150)
                return false;
        }
        return true;
    }
    void setText(const QString &text) { m_edit->setProperty("text", text); }
    void insert(int at, const QString &text)
    {
        QMetaObject::invokeMethod(m_edit.get(), "insert", Q_ARG(int, at), Q_ARG(QString, text));
    }
    void undo() { QMetaObject::invokeMethod(m_edit.get(), "undo"); }
    [[nodiscard]] QString text() const { return m_edit->property("text").toString(); }
    [[nodiscard]] bool canUndo() const { return m_edit->property("canUndo").toBool(); }

    // Members are destroyed in reverse order, so m_spacing goes first, then the edit, then the
    // engine that created it.
    QQmlEngine m_engine;
    std::unique_ptr<QQuickItem> m_edit;
    TextLineHeight m_spacing;
};

TEST_F(TextLineHeightTest, EveryLineIsSpacedAfterEveryKindOfChange)
{
    EXPECT_TRUE(spaced()) << "the empty field";
    setText(QStringLiteral("one\ntwo\nthree"));
    EXPECT_TRUE(spaced()) << "the text replaced";
    // Inserting at 3, just after "one", splits the text into new blocks, and these must get the
    // spacing too.
    insert(3, QStringLiteral("\nand a half"));
    EXPECT_TRUE(spaced()) << "a line break typed";
    QMetaObject::invokeMethod(m_edit.get(), "clear");
    insert(0, QStringLiteral("again"));
    EXPECT_TRUE(spaced()) << "after a clear";
}

// The spacing is never a step of its own in the history: one undo takes back the user's edit,
// and a text just put in has nothing to undo.
TEST_F(TextLineHeightTest, UndoTakesBackTheEditNotTheSpacing)
{
    setText(QStringLiteral("one"));
    // Putting in a whole text leaves canUndo false, so spacing that text added no undo step
    // either.
    EXPECT_FALSE(canUndo());
    insert(3, QStringLiteral("\ntwo"));
    ASSERT_TRUE(canUndo());
    undo();
    EXPECT_EQ(text(), QStringLiteral("one"));
    // If the spacing had been its own undo step, one step would still be left after undoing the
    // insert.
    EXPECT_FALSE(canUndo()) << "a step of only spacing was left";
    EXPECT_TRUE(spaced());
}

} // namespace
