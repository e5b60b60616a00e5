// The reference for the start-up benchmark: a plain Qt main window of the program's size and nothing else.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(1237, 686);
    window.show();
    return QApplication::exec();
}
