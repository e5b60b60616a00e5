#pragma once

#include <QString>

// WebDriver key codes for typing into elements.
namespace browser::keys {

inline const QString Null = QString(QChar(0xE000));
inline const QString Enter = QString(QChar(0xE007));
inline const QString Control = QString(QChar(0xE009));
inline const QString Delete = QString(QChar(0xE017));

// Presses the modifier, types the text and releases every modifier: chord(Control, "a") selects all.
inline QString chord(const QString& modifier, const QString& text) {
    return modifier + text + Null;
}

}  // namespace browser::keys
