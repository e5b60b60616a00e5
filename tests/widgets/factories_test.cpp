/*
 * Tests the widget helpers by what a user would see: button sizes and properties, pixels grabbed
 * from styled controls, and the texts and answers of message boxes. The drawing tests follow one
 * path: build the controls, call apply_style_sheet, show the window, then grab an image and
 * compare or count its pixels. The message box tests either install a hook that answers in place
 * of a box, or let a real modal box open and click one of its buttons. The hook and the default
 * locale outlive a single test, so the tests that change them put them back.
 */
#include "widgets/factories.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <functional>

#include "core/error.h"
#include "support/app_dir.h"
#include "support/qt_helpers.h"
#include "widgets/read_qss.h"

namespace widgets {

// Without size arguments the width stays free, from 0 to QWIDGETSIZE_MAX. With 60 and 24 the
// minimum and maximum are both 60x24, which fixes the size. isValid() tells a class property that
// was never set from one set to an empty string.
TEST(PushButton, SizeCursorAndClass) {
    std::unique_ptr<QPushButton> plain(push_button(QStringLiteral("查看")));
    EXPECT_EQ(plain->text(), QStringLiteral("查看"));
    EXPECT_EQ(plain->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(plain->minimumWidth(), 0);
    EXPECT_EQ(plain->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_FALSE(plain->property("class").isValid());

    std::unique_ptr<QPushButton> sized(push_button(QStringLiteral("删除"), 60, 24, QStringLiteral("link")));
    EXPECT_EQ(sized->minimumSize(), QSize(60, 24));
    EXPECT_EQ(sized->maximumSize(), QSize(60, 24));
    EXPECT_EQ(sized->property("class").toString(), QStringLiteral("link"));
}

TEST(StyleSheet, ClassesLookDifferentUnderTheDeliveredSheet) {
    test_support::TestAppDir app;
    QWidget holder;
    auto* layout = new QHBoxLayout(&holder);
    // Text and size are the same for the three buttons, so a difference between their pictures has
    // to come from the class.
    QPushButton* buttons[] = {push_button("按钮", 80, 30), push_button("按钮", 80, 30, "link"),
                              push_button("按钮", 80, 30, "primary")};
    // Adding a button to the holder's layout makes the holder its parent, which then deletes it at
    // the end of the test.
    for (QPushButton* button : buttons) layout->addWidget(button);
    apply_style_sheet(&holder);
    holder.show();
    QImage looks[3];
    for (int i = 0; i < 3; ++i) looks[i] = buttons[i]->grab().toImage();
    // Inequality does not carry over from pair to pair, so the three pairs are compared one by
    // one.
    EXPECT_NE(looks[0], looks[1]);
    EXPECT_NE(looks[0], looks[2]);
    EXPECT_NE(looks[1], looks[2]);
}

namespace {

// How many pixels of a widget's picture are darker than mid grey: text, ticks and filled main buttons.
int dark_pixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    int count = 0;
    // Each comparison adds 0 or 1: a grey of 127 counts, 128 does not. The bounds come from the
    // image because its size in pixels exceeds the widget's on a scaled display.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qGray(image.pixel(x, y)) < 128;
    return count;
}

}  // namespace

TEST(StyleSheet, DisabledControlsDrawPalerThanEnabledOnes) {
    test_support::TestAppDir app;
    struct Case {
        const char* what;
        // Called twice per case, for the enabled control and its disabled twin, so it has to
        // return a new widget on each call. The holder takes ownership through its layout.
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"unticked box", [] { return new QCheckBox(QStringLiteral("今日头条")); }},
        {"ticked box",
         [] {
             auto* box = new QCheckBox(QStringLiteral("今日头条"));
             box->setChecked(true);
             return box;
         }},
        {"button", [] { return push_button(QStringLiteral("添加"), 80, 30); }},
        {"primary button", [] { return push_button(QStringLiteral("确认发布"), 80, 30, "primary"); }},
        {"line edit", [] { return new QLineEdit(QStringLiteral("标题")); }},
        {"combo box",
         [] {
             auto* combo = new QComboBox;
             combo->addItem(QStringLiteral("一组"));
             return combo;
         }},
    };
    for (const Case& c : cases) {
        QWidget holder;
        auto* layout = new QHBoxLayout(&holder);
        QWidget* enabled = c.make();
        QWidget* disabled = c.make();
        disabled->setEnabled(false);
        layout->addWidget(enabled);
        layout->addWidget(disabled);
        apply_style_sheet(&holder);
        holder.show();
        const int enabled_dark = dark_pixels(enabled);
        // The disabled control must have fewer than half the dark pixels of its twin: against 100,
        // a count of 49 passes (98 < 100) and 50 fails. The strict comparison also fails when
        // neither drew anything dark, since 0 < 0 is false.
        EXPECT_LT(dark_pixels(disabled) * 2, enabled_dark) << c.what;
    }
}

TEST(StyleSheet, EmojiInATitleDrawInColour) {
    test_support::TestAppDir app;
    QLineEdit title(QStringLiteral("标题😀"));
    apply_style_sheet(&title);
    title.show();
    const QImage image = title.grab().toImage();
    // A pure grey pixel has saturation 0 on a scale up to 255, so black text and its grey edges
    // add nothing here.
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) coloured += image.pixelColor(x, y).hsvSaturation() > 128;
    EXPECT_GT(coloured, 10) << "a grey outline or an empty box instead of the colour emoji";
}

TEST(StyleSheet, UnreadableFileIsAnError) {
    EXPECT_THROW(ReadQss::readQss(QStringLiteral("/nonexistent/style.qss")), core::Error);
}

TEST(MessageBoxes, HookAnswersWithTitleTextAndIcon) {
    std::vector<MessageBoxRequest> shown;
    // The value returned here becomes the result of the helper that asked: a question gets No,
    // which msg_confirm_delete reports as false, and other boxes get Ok.
    set_message_box_hook([&](const MessageBoxRequest& request) {
        shown.push_back(request);
        return request.icon == QMessageBox::Question ? QMessageBox::No : QMessageBox::Ok;
    });
    EXPECT_EQ(msg_warning(nullptr, QStringLiteral("请输入标题")), QMessageBox::Ok);
    msg_success(nullptr, QStringLiteral("保存成功"), QStringLiteral("完成"));
    EXPECT_FALSE(msg_confirm_delete(nullptr, QStringLiteral("确定删除吗？")));
    // The hook holds a reference to the local vector, so it is removed before the ASSERT below can
    // leave the test early.
    set_message_box_hook(nullptr);
    ASSERT_EQ(shown.size(), 3u);
    // No title was passed for this box, so this is the helper's default; the second box shows the
    // title given in its call.
    EXPECT_EQ(shown[0].title, QStringLiteral("提示"));
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(shown[1].title, QStringLiteral("完成"));
    EXPECT_EQ(shown[1].icon, QMessageBox::Information);
    EXPECT_EQ(shown[2].title, QStringLiteral("删除提示"));
}

TEST(MessageBoxes, AChoiceNamesItsAnswersAndAStrayKeyDecidesNothing) {
    QStringList texts;
    QString preselected;
    // Set up before msg_choice is called, because the box is answered while that call is still
    // running.
    const auto answer = test_support::answer_modals([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // Inside a lambda a failed ASSERT returns from the lambda alone; the test body carries on.
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* button : box->buttons()) texts << button->text();
        preselected = box->defaultButton()->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(msg_choice(nullptr, QStringLiteral("定时发布"), QStringLiteral("是否现在发布？"),
                         QStringLiteral("现在发布"), QStringLiteral("放弃")),
              QMessageBox::No);
    // QMessageBox arranges its buttons by platform convention, so both lists are sorted and only
    // the texts are compared. The caller names two answers; the third, which is also the default
    // button, is supplied by msg_choice.
    texts.sort();
    QStringList expected{QStringLiteral("现在发布"), QStringLiteral("放弃"), QStringLiteral("以后再说")};
    expected.sort();
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(preselected, QStringLiteral("以后再说"));
}

TEST(MessageBoxes, EveryBoxAnswersInChineseWhateverTheLocale) {
    const QLocale previous;
    // With an English default locale, texts that followed the locale would no longer match the
    // expected Chinese ones.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QStringList texts;
    const auto answer = test_support::answer_modals([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        QStringList shown;
        for (QAbstractButton* button : box->buttons()) shown << button->text();
        shown.sort();
        // Each box becomes one string, sorted so that button order does not matter: the delete
        // question gives "否|是" whichever button stands first.
        texts << shown.join(QLatin1Char('|'));
        box->buttons().first()->click();
    });
    msg_warning(nullptr, QStringLiteral("警告"));
    msg_confirm_delete(nullptr, QStringLiteral("确定要删除吗？"));
    msg_with_action(nullptr, QStringLiteral("看看"), QStringLiteral("查看发布记录"));
    // Restored before the check; no ASSERT in the test body can return ahead of this line.
    QLocale::setDefault(previous);
    EXPECT_EQ(texts, QStringList({QStringLiteral("确定"), QStringLiteral("否|是"),
                                  QStringLiteral("查看发布记录|确定")}));
}

}  // namespace widgets
