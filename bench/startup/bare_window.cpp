// The floor of the window's first paint: a bare Qt Widgets window of the main window's size.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle("bare");
    w.resize(1180, 760);
    w.show();
    return app.exec();
}
