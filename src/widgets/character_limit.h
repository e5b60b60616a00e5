#pragma once

#include <QValidator>

class QWidget;

namespace widgets {

// A line edit's length limit counted in characters (code points) instead of UTF-16 units, so that no limit
// ever keeps half of an emoji. Text typed or pasted past the limit loses its inserted tail, whole characters
// at a time, as Qt's own limit does with units.
class CharacterLimit : public QValidator {
    Q_OBJECT
  public:
    CharacterLimit(int limit, QObject* parent);

    State validate(QString& input, int& pos) const override;
    int limit() const { return limit_; }

    // Moves the maxLength of every line edit of the form that has no validator into a CharacterLimit.
    static void apply_to(QWidget* form);

  private:
    int limit_;
};

}  // namespace widgets
