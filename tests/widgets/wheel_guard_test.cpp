/*
 * Sends synthetic wheel events to a combo box and a spin box inside a scroll area and checks who
 * reacts. Without focus, the panel must scroll and the field keep its value; with focus, the combo
 * box must change its selection. The guard is installed before the form is built, and the
 * unfocused checks run before focus is given.
 */
#include "widgets/wheel_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "support/qt_helpers.h"

namespace widgets {

namespace {

// One notch down over the field, as a mouse wheel sends it.
void wheel_down(QWidget* field) {
    const QPointF at(field->width() / 2.0, field->height() / 2.0);
    QWheelEvent wheel(at, field->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Delivery is synchronous, so the stack event outlives its handling and callers can check
    // results at once.
    QApplication::sendEvent(field, &wheel);
}

// A long scrolling form with a combo box and a spin box part way down, as in the account settings.
struct LongForm {
    LongForm() {
        auto* form = new QWidget;
        auto* rows = new QVBoxLayout(form);
        rows->addSpacing(400);
        combo = new QComboBox(form);
        combo->addItems({QStringLiteral("娱乐"), QStringLiteral("宠物"), QStringLiteral("体育")});
        rows->addWidget(combo);
        spin = new QDoubleSpinBox(form);
        spin->setValue(1.0);
        rows->addWidget(spin);
        rows->addSpacing(1200);
        // The scroll area takes ownership of the form, so the field pointers stay valid only while
        // area lives.
        area.setWidget(form);
        area.resize(300, 300);
        area.show();
        // The spacings alone make the form 1600 high against a 300 high area, so position 300
        // leaves room to scroll further down.
        area.verticalScrollBar()->setValue(300);
    }
    QScrollArea area;
    QComboBox* combo = nullptr;
    QDoubleSpinBox* spin = nullptr;
};

TEST(WheelGuard, AFieldWithoutFocusLetsThePanelScrollAndOneWithFocusTakesTheWheel) {
    WheelGuard::install();
    LongForm form;
    ASSERT_TRUE(test_support::wait_until([&] { return form.area.isVisible(); }));
    for (QWidget* field : {static_cast<QWidget*>(form.combo), static_cast<QWidget*>(form.spin)}) {
        // Read again for each field, because the previous wheel event has already moved the bar.
        const int scrolled = form.area.verticalScrollBar()->value();
        wheel_down(field);
        EXPECT_GT(form.area.verticalScrollBar()->value(), scrolled) << field->metaObject()->className();
    }
    EXPECT_EQ(form.combo->currentText(), QStringLiteral("娱乐"));
    EXPECT_DOUBLE_EQ(form.spin->value(), 1.0);

    form.area.activateWindow();
    form.combo->setFocus();
    // Focus depends on window activation, which can arrive later through the event loop.
    ASSERT_TRUE(test_support::wait_until([&] { return form.combo->hasFocus(); }));
    wheel_down(form.combo);
    EXPECT_EQ(form.combo->currentText(), QStringLiteral("宠物"));
}

}  // namespace

}  // namespace widgets
