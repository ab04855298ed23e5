// Window tests of how the frame draws its controls: the focus mark at start, one-pixel frames of
// lists and fields (also run at 1.5x scaling), labels that grow for their text, and controls
// that end at the window's edge.

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "shell/frame/DialogWindow.h"

using namespace shell;

namespace {

constexpr int kFirstButton = 10;
constexpr int kSecondButton = 11;
constexpr int kList = 12;
constexpr int kLog = 13;
constexpr int kField = 14;
constexpr int kCount = 15;
constexpr int kWideLabel = 16;  // identifier only so that the test can find it
constexpr int kLowGroup = 17;

constexpr ControlSpec kControls[] = {
    {kFirstButton, ControlKind::PushButton, "First", 6, 6, 50, 14, kTabStop},
    {kSecondButton, ControlKind::PushButton, "Second", 60, 6, 50, 14, kTabStop},
    {kList, ControlKind::ListBox, "", 12, 94, 76, 61, kTabStop | kBorder | kVerticalScroll},
    {kLog, ControlKind::Edit, "", 111, 127, 69, 12, kBorder | kReadOnly | kMultiline},
    {kField, ControlKind::Edit, "", 103, 172, 75, 12, kEditFieldStyle},
    // A label drawn for a narrower font than this frame's, right before its field.
    {kWideLabel, ControlKind::Label, "Number of connected clients", 6, 74, 92, 8, kNoStyle},
    {kCount, ControlKind::Edit, "", 100, 72, 18, 12, kReadOnlyFieldStyle},
    // Ends exactly where the window ends.
    {kLowGroup, ControlKind::GroupBox, "Name to IP address resolver", 7, 140, 191, 78, kNoStyle},
};
constexpr DialogTemplate kTemplate{950, "Rendering", 199, 218, false, WindowPlacement::Centred, kControls};

class Window final : public DialogWindow {
public:
    Window() : DialogWindow(kTemplate) {}
    QWidget* Widget(int id) const { return static_cast<QWidget*>(NativeControl(id)); }
    QWidget* Dialog() const { return static_cast<QWidget*>(NativeWindow()); }
};

// Lightness of the window background minus this counts as a line drawn on it.
constexpr int kLineContrast = 24;

// Share of the pixels on one edge of `area` (device pixels of `image`) that are darker than the
// background by the contrast.
double DarkShare(const QImage& image, const QRect& area, int background, Qt::Edge edge) {
    int dark = 0;
    int total = 0;
    const bool horizontal = edge == Qt::TopEdge || edge == Qt::BottomEdge;
    const int length = horizontal ? area.width() : area.height();
    // The corners may be rounded: only the middle four fifths count.
    for (int i = length / 10; i < length - length / 10; ++i) {
        const QPoint at = edge == Qt::TopEdge      ? QPoint(area.left() + i, area.top())
                          : edge == Qt::BottomEdge ? QPoint(area.left() + i, area.bottom())
                          : edge == Qt::LeftEdge   ? QPoint(area.left(), area.top() + i)
                                                   : QPoint(area.right(), area.top() + i);
        if (!image.rect().contains(at)) continue;
        ++total;
        if (qGray(image.pixel(at)) < background - kLineContrast) ++dark;
    }
    return total ? double(dark) / total : 0;
}

}  // namespace

class FrameRenderingTest final : public QObject {
    Q_OBJECT

private slots:
    void init() { window_ = std::make_unique<Window>(); }
    void cleanup() {
        if (window_) window_->Destroy();
        window_.reset();
    }

    // The first tab stop shows its focus mark before any key was pressed: its picture differs
    // from the one it has once Tab moved the focus on.
    void focusMarkShowsFromTheStart() {
        QVERIFY(window_->Create());
        window_->Show();
        QVERIFY(QTest::qWaitForWindowActive(window_->Dialog()));
        QWidget* first = window_->Widget(kFirstButton);
        QTRY_VERIFY(first->hasFocus());
        const QImage focused = first->grab().toImage();
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(window_->Widget(kSecondButton)->hasFocus());
        const QImage unfocused = first->grab().toImage();
        QVERIFY2(focused != unfocused, "the first button looks the same with and without the focus");
    }

    // Every edge of the one-pixel frames of a list, a multi-line field and a one-line field is
    // drawn, at whatever scale the test runs.
    void framesKeepEveryEdge_data() {
        QTest::addColumn<int>("control");
        QTest::newRow("list") << kList;
        QTest::newRow("multi-line field") << kLog;
        QTest::newRow("one-line field") << kField;
    }
    void framesKeepEveryEdge() {
        QFETCH(int, control);
        QVERIFY(window_->Create());
        window_->Show();
        QVERIFY(QTest::qWaitForWindowExposed(window_->Dialog()));
        const QPixmap shot = window_->Dialog()->grab();
        const QImage image = shot.toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QRect logical = window_->Widget(control)->geometry();
        const QRect device(QPoint(int(std::ceil(logical.left() * ratio)), int(std::ceil(logical.top() * ratio))),
                           QPoint(int((logical.right() + 1) * ratio) - 1, int((logical.bottom() + 1) * ratio) - 1));
        const int background = qGray(window_->Dialog()->palette().color(QPalette::Window).rgb());
        const std::pair<Qt::Edge, const char*> edges[] = {
            {Qt::TopEdge, "top"}, {Qt::BottomEdge, "bottom"}, {Qt::LeftEdge, "left"}, {Qt::RightEdge, "right"}};
        for (const auto& [edge, name] : edges) {
            // The outermost device pixel may be shared with the window behind: the line must be
            // on it or on the one next to it.
            const QRect inner = device.adjusted(1, 1, -1, -1);
            const double share =
                std::max(DarkShare(image, device, background, edge), DarkShare(image, inner, background, edge));
            QVERIFY2(share > 0.9, qPrintable(QStringLiteral("%1 edge at scale %2: %3 of it drawn")
                                                 .arg(QLatin1String(name))
                                                 .arg(ratio)
                                                 .arg(share)));
        }
    }

    // A label too narrow for its text grows, but stops short of the field on its right, and its
    // text still fits.
    void grownLabelStopsShortOfItsField() {
        QVERIFY(window_->Create());
        auto* label = qobject_cast<QLabel*>(window_->Widget(kWideLabel));
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Number of connected clients"));
        QVERIFY2(label->geometry().right() < window_->Widget(kCount)->x() - 1,
                 qPrintable(QStringLiteral("label ends at %1, field starts at %2")
                                .arg(label->geometry().right())
                                .arg(window_->Widget(kCount)->x())));
        QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
    }

    // A control that ends where the window ends stays inside it, whatever the rounding.
    void controlAtTheWindowEdgeStaysInside() {
        QVERIFY(window_->Create());
        const QRect group = window_->Widget(kLowGroup)->geometry();
        QVERIFY2(group.bottom() < window_->Dialog()->height(),
                 qPrintable(QStringLiteral("group ends at %1 in a window %2 high")
                                .arg(group.bottom())
                                .arg(window_->Dialog()->height())));
        QVERIFY(group.bottom() >= window_->Dialog()->height() - 2);
    }

private:
    std::unique_ptr<Window> window_;
};

QTEST_MAIN(FrameRenderingTest)
#include "FrameRenderingTest.moc"
