#include "character_limit.h"

#include <QLineEdit>
#include <QWidget>

namespace widgets {

namespace {

// Qt's own default, meaning "no limit".
constexpr int kUnlimited = 32767;

bool pair_at(const QString& text, qsizetype i) {
    return i >= 0 && i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
}

qsizetype code_points(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); i += pair_at(text, i) ? 2 : 1) ++count;
    return count;
}

// Unit offset of the character boundary before `at`.
qsizetype previous_boundary(const QString& text, qsizetype at) {
    return pair_at(text, at - 2) ? at - 2 : at - 1;
}

// Unit offset after the first `count` characters.
qsizetype offset_after(const QString& text, qsizetype count) {
    qsizetype i = 0;
    for (; i < text.size() && count > 0; --count) i += pair_at(text, i) ? 2 : 1;
    return i;
}

}  // namespace

CharacterLimit::CharacterLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}

QValidator::State CharacterLimit::validate(QString& input, int& pos) const {
    qsizetype excess = code_points(input) - limit_;
    if (excess <= 0) return Acceptable;
    // The cursor stands right after what was just typed or pasted: that is what goes.
    qsizetype start = pos;
    for (; excess > 0 && start > 0; --excess) start = previous_boundary(input, start);
    input.remove(start, pos - start);
    pos = static_cast<int>(start);
    if (excess > 0) input.truncate(offset_after(input, limit_));
    return Acceptable;
}

void CharacterLimit::apply_to(QWidget* form) {
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        // Spin boxes and their kin validate their own line edits.
        if (edit->maxLength() >= kUnlimited || edit->validator()) continue;
        edit->setValidator(new CharacterLimit(edit->maxLength(), edit));
        edit->setMaxLength(kUnlimited);
    }
}

}  // namespace widgets
