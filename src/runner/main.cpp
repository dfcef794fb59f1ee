#include <QApplication>
#include <QLabel>

// Placeholder entry until the shell lands: the window says where the app stands.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Talvix Antivirus"));
    label.resize(640, 400);
    label.show();
    return app.exec();
}
