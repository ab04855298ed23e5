// The floor for start-up time and memory: a Qt Widgets program that shows one empty dialog and
// runs its event loop until the dialog is closed.

#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Empty");
    dialog.resize(400, 200);
    dialog.show();
    return application.exec();
}
