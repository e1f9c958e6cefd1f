// The yardstick of the start-up benchmark: a bare Qt program that shows one
// window with a line of text, as the application's first windows do, and
// says so the way the application does.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Velmora"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Welcome! This assistant prepares your drive."), &window));
    window.resize(420, 120);
    window.show();
    std::fprintf(stderr, "window shown: QWidget\n");
    std::fflush(stderr);
    return application.exec();
}
