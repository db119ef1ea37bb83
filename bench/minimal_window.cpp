// The reference for the start-up and memory benchmarks: a Qt Widgets program that only opens an
// empty window of the launcher's size. With "--bench-first-frame" it prints
// "first-frame <steady clock ns>" once its first paint has been handed to the window system and
// quits, as the launcher does; without it, it stays open.
#include "first_frame_reporter.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(1280, 800);
    FirstFrameReporter firstFrame(&window);
    window.show();
    return QApplication::exec();
}
