#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

#include "app/startup.h"
#include "store/db.h"
#include "widgets/factories.h"

namespace test_support {

struct ProgramRun {
    int status = -1;
    QStringList boxes;
};

// Runs the whole program in this process, leaving its event loop as soon as it is entered, and gives its
// exit status and the texts of the boxes it showed, each answered with `answer`.
inline ProgramRun run_program_once(QMessageBox::StandardButton answer = QMessageBox::Ok) {
    ProgramRun run;
    widgets::set_message_box_hook([&](const widgets::MessageBoxRequest& request) {
        run.boxes << request.text;
        return answer;
    });
    QTimer leave;
    leave.setInterval(20);
    QObject::connect(&leave, &QTimer::timeout, qApp, &QCoreApplication::quit);
    leave.start();
    char name[] = "zadeviv";
    char* argv[] = {name, nullptr};
    run.status = run_program(1, argv);
    widgets::set_message_box_hook(nullptr);
    store::DB::close();
    return run;
}

}  // namespace test_support
