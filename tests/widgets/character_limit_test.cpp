/*
 * Checks that a line edit's maximum length counts whole characters, so that an emoji, which takes
 * two UTF-16 units, uses one place and is not cut in half. Each test builds a small form, changes
 * the text by paste or setText, and compares text and cursor.
 */
#include "widgets/character_limit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>

namespace widgets {

namespace {

const QString kEmoji = QStringLiteral("😀");

// Each of these characters is a single UTF-16 unit, so here count and length agree.
QString cjk(int count) {
    return QString(count, QChar(0x4E00));
}

// The edit is a child of holder, which deletes it; holder must be declared first because the
// edit's initialiser uses it.
struct Form {
    Form() {
        edit->setMaxLength(30);
        CharacterLimit::apply_to(&holder);
    }
    QWidget holder;
    QLineEdit* edit = new QLineEdit(&holder);
};

TEST(CharacterLimit, PasteAndTypingCountCharactersAndNeverSplitOne) {
    struct Case {
        const char* what;
        QString before;
        int cursor;  // -1: the whole text selected
        QString pasted;
        QString after;
        // Positions count UTF-16 units: 29 single units and one emoji put the cursor at 31.
        int cursor_after;
    };
    const Case cases[] = {
        {"emoji as 30th character", cjk(29), 29, kEmoji, cjk(29) + kEmoji, 31},
        {"two emoji after 28", cjk(28), 28, kEmoji + kEmoji, cjk(28) + kEmoji + kEmoji, 32},
        {"emoji past a full box", cjk(30), 30, kEmoji, cjk(30), 30},
        {"paste cut to one emoji in the middle", cjk(29), 10, kEmoji + kEmoji, cjk(10) + kEmoji + cjk(19),
         12},
        {"typing at the limit changes nothing", cjk(30), 5, QStringLiteral("x"), cjk(30), 5},
        {"selection replaced by 31 emoji", cjk(30), -1, QString(kEmoji).repeated(31),
         QString(kEmoji).repeated(30), 60},
    };
    for (const Case& c : cases) {
        Form form;
        form.edit->setText(c.before);
        if (c.cursor < 0)
            form.edit->selectAll();
        else
            form.edit->setCursorPosition(c.cursor);
        QGuiApplication::clipboard()->setText(c.pasted);
        form.edit->paste();
        EXPECT_EQ(form.edit->text(), c.after) << c.what;
        EXPECT_EQ(form.edit->cursorPosition(), c.cursor_after) << c.what;
        // Half a surrogate pair would turn into a question mark in UTF-8.
        EXPECT_FALSE(form.edit->text().toUtf8().contains('?')) << c.what;
    }
}

TEST(CharacterLimit, SetTextKeepsTheFirstCharacters) {
    Form form;
    form.edit->setText(cjk(29) + kEmoji + kEmoji);
    EXPECT_EQ(form.edit->text(), cjk(29) + kEmoji);
    form.edit->setText(QString(kEmoji).repeated(40));
    EXPECT_EQ(form.edit->text(), QString(kEmoji).repeated(30));
}

}  // namespace

}  // namespace widgets
