#pragma once

#include <QMetaType>

namespace gather {

// Where one queued download stands.
enum class TaskState {
    Queued,
    Downloading,
    Done,
    Failed,
    // The same link was already queued or running; this copy never ran.
    Skipped,
};

}  // namespace gather

Q_DECLARE_METATYPE(gather::TaskState)
