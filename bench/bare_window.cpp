// The references for the start-up benchmark: a plain Qt main window of the program's size and nothing else,
// or (with --text) the same window holding one text box, which pays what showing any text first costs.

#include <QApplication>
#include <QMainWindow>
#include <QTextEdit>
#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    const bool with_text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    window.setWindowTitle(with_text ? QStringLiteral("bare window with text") : QStringLiteral("bare window"));
    if (with_text) window.setCentralWidget(new QTextEdit(QStringLiteral("文本"), &window));
    window.resize(1237, 686);
    window.show();
    return QApplication::exec();
}
