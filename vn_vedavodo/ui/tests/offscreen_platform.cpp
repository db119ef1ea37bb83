// Widget tests draw off screen, also when the test list is read at build time (without the
// environment that ctest gives the test runs): choose the platform before main() creates the
// application object.
#include <QByteArray>
#include <QtGlobal>

namespace {
const bool offscreenChosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
} // namespace
