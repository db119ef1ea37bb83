// Test entry point: isolates the process's folders, creates the Qt application object and
// runs the tests inside its event loop, so asynchronous code under test behaves as in the app.
#include "test_environment.h"

#include <QTimer>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef VN_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

// Leaks that LeakSanitizer reports in a sanitizer build but that are not ours: glibc's resolver
// keeps the name-server addresses it allocates (res_send.c) in the per-thread resolver state of
// Qt's host look-up thread, where the leak checker does not find them at exit.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__res_context_send\n";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    vn::test::isolateHome();
#ifdef VN_TEST_GUI
    // Widget tests (and their discovery at build time) run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Varnolt"));
    TestApplication::setApplicationName(QStringLiteral("VarnoltStoreAppTest"));
    int result = 1;
    QTimer::singleShot(0, &app, [&] {
        result = RUN_ALL_TESTS();
        TestApplication::exit(0);
    });
    TestApplication::exec();
    return result;
}
