#pragma once

#include <QString>
#include <QWidget>

#include "core/error.h"

// The form's widget of that object name; a form that lacks one is a program fault, reported loudly.
template <typename W>
W* form_child(QWidget& form, const QString& name) {
    W* found = form.findChild<W*>(name);
    if (!found) throw core::Error(form.objectName().toStdString() + " has no " + name.toStdString());
    return found;
}
