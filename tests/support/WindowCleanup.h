#pragma once
// The end of every window test: a top-level window still visible is a leak and fails the test.
// The check comes before the clean-up, so that a leaked window is reported instead of closed
// quietly; the windows are closed afterwards all the same, so that the next test starts clean
// (a leftover window can hold the activation).

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace test {

inline QStringList VisibleTopLevelWindows() {
    QStringList visible;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) continue;
        visible << (widget->windowTitle().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                    : widget->windowTitle());
    }
    return visible;
}

// Call last in cleanup().
inline void VerifyNoWindowLeftOpen() {
    const QStringList leftOpen = VisibleTopLevelWindows();
    for (QWidget* widget : QApplication::topLevelWidgets()) widget->close();
    QVERIFY2(leftOpen.isEmpty(), qPrintable("left open: " + leftOpen.join(", ")));
}

}  // namespace test
