#include "shell/frame/DialogWidgets.h"

#include <algorithm>
#include <cmath>

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include "shell/frame/AccessibleText.h"
#include "shell/frame/DialogWindow.h"

namespace shell {
namespace {

// The programs' dialogs use an 8-point sans-serif font; DejaVu Sans gives the same metrics on
// every machine that has it, which keeps layouts and tests stable.
constexpr const char* kDialogFontFamily = "DejaVu Sans";
constexpr int kDialogFontPointSize = 8;
constexpr const char* kAverageWidthSample = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAverageWidthSampleLength = 52;
constexpr int kDialogUnitsPerBaseX = 4;
constexpr int kDialogUnitsPerBaseY = 8;
constexpr const char* kOkButtonText = "OK";

QFont DialogFont() {
    const QString family = QFontDatabase::hasFamily(kDialogFontFamily) ? QString::fromLatin1(kDialogFontFamily)
                                                                       : QApplication::font().family();
    return QFont(family, kDialogFontPointSize);
}

DialogUnits UnitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    DialogUnits units;
    units.baseX =
        metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthSample)) / double(kAverageWidthSampleLength);
    units.baseY = metrics.height();
    return units;
}

bool Has(const ControlSpec& controlSpec, ControlStyle style) { return (controlSpec.style & style) != 0; }

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

bool CanTakeFocus(const QWidget* widget) {
    return widget && widget->isEnabled() && widget->focusPolicy() != Qt::NoFocus;
}

// The smallest device pixel ratios whose multiples of a whole number of pixels are whole device
// pixels: 1.5 needs steps of 2 pixels, 1.25 steps of 4.
constexpr int kMaxPixelStep = 8;
constexpr double kWholeTolerance = 1e-6;
// The bit of an X event's type that marks it as sent by another client.
constexpr int kXcbSentEvent = 0x80;
// How much darker than the window a group box's line is (Fusion's outline of fields).
constexpr int kOutlineDarkness = 140;

// A one-pixel rectangle drawn as four filled bands, not as lines, so that no edge drops out at
// a fractional scale; the colour is the outline the style gives fields and lists.
void FillOutline(QPainter& painter, const QRect& edge, const QPalette& palette) {
    const QColor outline = palette.color(QPalette::Window).darker(kOutlineDarkness);
    painter.fillRect(QRect(edge.left(), edge.top(), edge.width(), 1), outline);
    painter.fillRect(QRect(edge.left(), edge.bottom(), edge.width(), 1), outline);
    painter.fillRect(QRect(edge.left(), edge.top(), 1, edge.height()), outline);
    painter.fillRect(QRect(edge.right(), edge.top(), 1, edge.height()), outline);
}

// The title is the frame's top line's label, drawn over the line a character in from the left,
// as dialog group boxes are: the line runs through the middle of the title, so the first row of
// controls (drawn for such a box) sits clear of the title and of the line.
class FrameGroupBox final : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        FillOutline(painter, rect().adjusted(0, metrics.height() / 2, 0, 0), palette());
        if (title().isEmpty()) return;
        const int indent = metrics.averageCharWidth();
        const int gap = metrics.averageCharWidth() / 2;
        const QRect titleRect(indent, 0, metrics.horizontalAdvance(title()) + 2 * gap, metrics.height());
        painter.fillRect(titleRect, palette().brush(QPalette::Window));
        style()->drawItemText(&painter, titleRect, Qt::AlignCenter, palette(), isEnabled(), title(),
                              QPalette::WindowText);
    }
};

// The one-pixel frame of a list or a multi-line field, drawn once more on top of the scrolled
// area: at a fractional scale the area's own viewport covers parts of the frame that its
// scroll area drew below it.
class FrameOutline final : public QWidget {
public:
    explicit FrameOutline(QWidget* framed) : QWidget(framed) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        framed->installEventFilter(this);
        setGeometry(framed->rect());
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded) {
            setGeometry(static_cast<QWidget*>(watched)->rect());
            raise();
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FillOutline(painter, rect(), palette());
    }
};

FrameMargins MarginsOf(const QMargins& margins) {
    return {margins.left(), margins.top(), margins.right(), margins.bottom()};
}

bool IsFractional(double ratio) { return std::abs(ratio - std::round(ratio)) > kWholeTolerance; }

// Nearest control whose left edge lies right of the label's left edge and that shares rows
// with it: a label that grows for its text must stop short of it.
int RightNeighbourEdge(const QRect& label, const std::vector<QRect>& others, int fallback) {
    int edge = fallback;
    for (const QRect& other : others) {
        if (other.left() > label.left() && other.top() <= label.bottom() && other.bottom() >= label.top()) {
            edge = std::min(edge, other.left());
        }
    }
    return edge;
}

}  // namespace

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string FromQString(const QString& text) { return text.toStdString(); }

void DialogWidgets::ShowMessageBox(QWidget* owner, std::string_view text, std::string_view caption,
                                   QMessageBox::Icon icon) {
    if (const DialogWindow::MessageBoxHandler& handler = DialogWindow::Handler()) {
        handler(text, caption);
        return;
    }
    QMessageBox box(owner);
    box.setIcon(icon);
    box.setWindowTitle(ToQString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(text));
    box.setStandardButtons(QMessageBox::Ok);
    // The button reads plain "OK": desktop themes would add an icon and a mnemonic ("&OK").
    if (QAbstractButton* ok = box.button(QMessageBox::Ok)) {
        ok->setIcon(QIcon());
        ok->setText(QString::fromLatin1(kOkButtonText));
    }
    box.exec();
}

int DialogUnits::OnDevicePixel(double pixels) const {
    int step = 1;
    while (step < kMaxPixelStep) {
        const double device = step * devicePixelRatio;
        if (std::abs(device - std::round(device)) < kWholeTolerance) break;
        ++step;
    }
    return int(std::lround(pixels / step)) * step;
}

int DialogUnits::X(int du) const { return OnDevicePixel(du * baseX / kDialogUnitsPerBaseX); }

int DialogUnits::Y(int du) const { return OnDevicePixel(du * baseY / kDialogUnitsPerBaseY); }

// ---------------------------------------------------------------------------------------------

FrameDialog::FrameDialog(DialogWidgets& owner) : owner_(owner) {}

// The window manager's frame becomes known only after the window is shown, usually with the
// move that puts the window into it.
bool FrameDialog::event(QEvent* event) {
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) {
        owner_.CentreAgainIfReframed();
    }
    // Activation gives the focus again and takes the focus mark away; until the user clicks,
    // the mark stays.
    if (event->type() == QEvent::WindowActivate && !focusMarkGiven_) {
        focusMarkGiven_ = true;
        setAttribute(Qt::WA_KeyboardFocusChange);
        if (QWidget* focused = focusWidget()) focused->update();
    }
    return handled;
}

// A manager that adopts a window already on screen (one that started with the program) frames it
// in place: no move, show or activation follows, only the frame's extents on the window and its
// new parent. Qt reads the new extents only once it has handled the event: the check is queued.
bool FrameDialog::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (eventType == "xcb_generic_event_t") {
        const auto responseType = static_cast<const xcb_generic_event_t*>(message)->response_type & ~kXcbSentEvent;
        if (responseType == XCB_PROPERTY_NOTIFY || responseType == XCB_REPARENT_NOTIFY) {
            QMetaObject::invokeMethod(
                this, [this] { owner_.CentreAgainIfReframed(); }, Qt::QueuedConnection);
        }
    }
    return QDialog::nativeEvent(eventType, message, result);
}

void FrameDialog::reject() { owner_.Command(kIdCancel); }

void FrameDialog::accept() { owner_.Command(kIdOk); }

void FrameDialog::closeEvent(QCloseEvent* event) {
    if (isVisible()) owner_.Command(kIdCancel);
    // A program that handles the cancel command itself keeps its window open.
    if (isVisible()) {
        event->ignore();
    } else {
        event->accept();
    }
}

// Escape and Enter are decided here, before any control sees them, so that neither a line
// edit's returnPressed nor QDialog's own default-button logic can act on the same key.
bool FrameDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (owner_.HandleKey(watched, key->key())) return true;
    } else if (event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape || IsEnterKey(key->key())) return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

DialogWidgets::DialogWidgets(DialogWindow& window, const DialogTemplate& dialogTemplate)
    : window_(window), template_(dialogTemplate) {}

DialogWidgets::~DialogWidgets() { Release(); }

void DialogWidgets::Build() {
    if (dialog_) return;
    dialog_ = std::make_unique<FrameDialog>(*this);
    FrameDialog& dialog = *dialog_;
    dialog.setObjectName(QStringLiteral("dlg_%1").arg(template_.resourceId));
    // A top-level window, not a dialog: Qt would make a dialog without a parent transient for a
    // hidden window of its own, and window managers then place it over that "parent" (xfwm4
    // ignores the requested position) and keep it out of taskbars.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (template_.hasCloseBox) flags |= Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setWindowTitle(ToQString(template_.caption ? template_.caption : ""));
    dialog.setSizeGripEnabled(false);
    const QFont font = DialogFont();
    dialog.setFont(font);
    units_ = UnitsFor(font);
    units_.devicePixelRatio = dialog.devicePixelRatioF();
    dialog.setFixedSize(units_.X(template_.width), units_.Y(template_.height));
    dialog.installEventFilter(&dialog);

    controls_.reserve(template_.controls.size());
    for (const ControlSpec& controlSpec : template_.controls) {
        QWidget* widget = CreateControl(controlSpec);
        widget->setGeometry(units_.X(controlSpec.x), units_.Y(controlSpec.y),
                            units_.Width(controlSpec.x, controlSpec.width),
                            units_.Height(controlSpec.y, controlSpec.height));
        const bool scrolled = controlSpec.kind == ControlKind::ListBox ||
                              (controlSpec.kind == ControlKind::Edit && Has(controlSpec, kMultiline));
        if (scrolled && !Has(controlSpec, kBorderless) && IsFractional(units_.devicePixelRatio)) {
            new FrameOutline(widget);
        }
        if (controlSpec.id != kNoControlId) widget->setObjectName(QStringLiteral("ctl_%1").arg(controlSpec.id));
        widget->installEventFilter(&dialog);
        for (QWidget* inner : widget->findChildren<QWidget*>()) inner->installEventFilter(&dialog);
        controls_.push_back({&controlSpec, widget});
        ApplyAccessibleText(controls_.back());
    }

    for (const BuiltControl& control : controls_) {
        if (control.controlSpec->kind == ControlKind::Label) FitLabel(control);
    }

    // Group boxes are frames drawn behind the controls they surround, and labels sit behind
    // the fields beside them; neither may cover a control or take its clicks. Group boxes go
    // lowest.
    for (ControlKind behind : {ControlKind::Label, ControlKind::GroupBox}) {
        for (const BuiltControl& control : controls_) {
            if (control.controlSpec->kind != behind) continue;
            control.widget->lower();
            control.widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }

    QWidget* previousTabStop = nullptr;
    for (const BuiltControl& control : controls_) {
        if (Has(*control.controlSpec, kTabStop)) {
            if (previousTabStop) QWidget::setTabOrder(previousTabStop, control.widget);
            previousTabStop = control.widget;
        }
    }

    for (auto& [timerId, slot] : timers_) {
        if (slot.running) StartSlot(timerId, slot);
    }
}

QWidget* DialogWidgets::CreateControl(const ControlSpec& controlSpec) {
    QWidget* parent = dialog_.get();
    const QString text = ToQString(controlSpec.text ? controlSpec.text : "");
    const bool tabStop = Has(controlSpec, kTabStop);
    switch (controlSpec.kind) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, parent);
            // The frame decides what Enter clicks; Qt's auto-default would take it first.
            button->setAutoDefault(false);
            button->setDefault(false);
            // A flat button keeps a thin frame: Qt's own flat buttons draw none, and an empty
            // board cell would then be invisible.
            button->setFlat(Has(controlSpec, kFlat));
            if (Has(controlSpec, kFlat)) {
                button->setStyleSheet(
                    QStringLiteral("QPushButton { border: 1px solid palette(mid); background: palette(button); }"
                                   // A board cell is disabled once marked; its mark must stay readable.
                                   "QPushButton:disabled { color: palette(window-text); }"));
            }
            button->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            const int id = controlSpec.id;
            QObject::connect(button, &QPushButton::clicked, button, [this, id] { Command(id); });
            return button;
        }
        case ControlKind::Edit: {
            if (Has(controlSpec, kMultiline)) {
                auto* edit = new QPlainTextEdit(parent);
                edit->setPlainText(text);
                edit->setReadOnly(Has(controlSpec, kReadOnly));
                // Nobody can undo in a read-only field; its undo history would only hold every
                // appended line a second time.
                if (Has(controlSpec, kReadOnly)) edit->document()->setUndoRedoEnabled(false);
                edit->setTabChangesFocus(true);
                if (Has(controlSpec, kBorderless)) edit->setFrameShape(QFrame::NoFrame);
                edit->setLineWrapMode(Has(controlSpec, kAutoHorizontalScroll) ? QPlainTextEdit::NoWrap
                                                                              : QPlainTextEdit::WidgetWidth);
                edit->setVerticalScrollBarPolicy(Has(controlSpec, kVerticalScroll) ? Qt::ScrollBarAsNeeded
                                                                                   : Qt::ScrollBarAlwaysOff);
                edit->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
                return edit;
            }
            auto* edit = new QLineEdit(text, parent);
            edit->setReadOnly(Has(controlSpec, kReadOnly));
            if (Has(controlSpec, kBorderless)) edit->setFrame(false);
            edit->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            return edit;
        }
        case ControlKind::Label: {
            auto* label = new QLabel(text, parent);
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(false);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setFocusPolicy(Qt::NoFocus);
            return label;
        }
        case ControlKind::GroupBox: {
            auto* group = new FrameGroupBox(text, parent);
            group->setFocusPolicy(Qt::NoFocus);
            return group;
        }
        case ControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
            list->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
            if (Has(controlSpec, kBorderless)) list->setFrameShape(QFrame::NoFrame);
            return list;
        }
    }
    return new QWidget(parent);
}

// The dialog font here is wider than the one the templates were drawn for: a label too narrow
// for its text grows to the right instead of cutting it, up to a small gap before the next
// control on its row; when even that is too narrow, its letters are set a little narrower.
void DialogWidgets::FitLabel(const BuiltControl& label) {
    QWidget* widget = label.widget;
    const int needed = widget->sizeHint().width();
    if (needed <= widget->width()) return;
    std::vector<QRect> others;
    for (const BuiltControl& control : controls_) {
        const ControlKind kind = control.controlSpec->kind;
        if (control.widget != widget && kind != ControlKind::GroupBox && kind != ControlKind::Label) {
            others.push_back(control.widget->geometry());
        }
    }
    const int gap = units_.X(1);
    const int limit = RightNeighbourEdge(widget->geometry(), others, dialog_->width()) - gap - widget->x();
    if (needed <= limit) {
        widget->resize(needed, widget->height());
        return;
    }
    QFont narrower = widget->font();
    narrower.setStretch(std::max(int(QFont::SemiCondensed), int(100.0 * limit / needed)));
    widget->setFont(narrower);
    widget->resize(std::max(limit, std::min(widget->sizeHint().width(), needed)), widget->height());
}

void DialogWidgets::CentreOnScreen() {
    const QScreen* screen = dialog_->screen() ? dialog_->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QMargins frame = dialog_->windowHandle() ? dialog_->windowHandle()->frameMargins() : QMargins();
    const QRect available = screen->availableGeometry();
    const PlacementPoint corner =
        CentredPlacement::FrameCorner({available.x(), available.y(), available.width(), available.height()},
                                      dialog_->width(), dialog_->height(), MarginsOf(frame));
    // With a known frame the platform window places the frame's corner itself: the widget may
    // not have heard of the frame yet, and its move() would then place the window's inside there.
    if (!frame.isNull()) {
        dialog_->windowHandle()->setFramePosition(QPoint(corner.x, corner.y));
    } else {
        dialog_->move(corner.x, corner.y);
    }
    placement_.Placed(corner, MarginsOf(frame));
}

void DialogWidgets::CentreAgainIfReframed() {
    if (!dialog_ || template_.placement != WindowPlacement::Centred || !dialog_->isVisible() ||
        !dialog_->windowHandle()) {
        return;
    }
    // geometry() is the inside of the window; pos() of a window would include the frame.
    const QPoint inside = dialog_->geometry().topLeft();
    if (placement_.NeedsPlacing({inside.x(), inside.y()}, MarginsOf(dialog_->windowHandle()->frameMargins()))) {
        CentreOnScreen();
    }
}

void DialogWidgets::PrepareToShow() {
    if (!dialog_) return;
    if (template_.placement == WindowPlacement::AtTemplateOrigin) {
        // Moved before the platform window exists, the position goes to the window manager as
        // one the user asked for, which those that honour requested positions take.
        dialog_->move(0, 0);
        dialog_->winId();
    } else {
        // The platform window is created first, so that move() places it as it will be shown.
        dialog_->winId();
        CentreOnScreen();
    }
    // The focus mark shows from the start, not only after the first Tab: a user who starts
    // typing sees where the keys go (FrameDialog keeps it through the first activation).
    dialog_->setAttribute(Qt::WA_KeyboardFocusChange);
    // The first tab stop that can take the focus, after the initialisation hook had its say.
    for (const BuiltControl& control : controls_) {
        if (Has(*control.controlSpec, kTabStop) && control.widget->isEnabled() &&
            control.widget->focusPolicy() != Qt::NoFocus) {
            control.widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

void DialogWidgets::Show() {
    if (dialog_) dialog_->show();
}

int DialogWidgets::Exec() { return dialog_ ? dialog_->exec() : QDialog::Rejected; }

void DialogWidgets::End(int code) {
    StopAllTimers();
    if (dialog_) dialog_->done(code);
}

void DialogWidgets::Release() {
    timers_.clear();
    controls_.clear();
    dialog_.reset();
}

QWidget* DialogWidgets::Control(int controlId) const {
    if (controlId == kNoControlId) return nullptr;
    for (const BuiltControl& control : controls_) {
        if (control.controlSpec->id == controlId) return control.widget;
    }
    return nullptr;
}

void DialogWidgets::UpdateAccessibleText(int controlId) {
    if (controlId == kNoControlId) return;
    for (const BuiltControl& control : controls_) {
        if (control.controlSpec->id == controlId) ApplyAccessibleText(control);
    }
}

void DialogWidgets::ApplyAccessibleText(const BuiltControl& control) {
    QString shown;
    if (auto* button = qobject_cast<QPushButton*>(control.widget)) {
        shown = button->text();
    } else if (auto* label = qobject_cast<QLabel*>(control.widget)) {
        shown = label->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(control.widget)) {
        shown = group->title();
    }
    const std::string text = FromQString(shown);
    // Each setter tells the screen reader of a change even when there is none, and a reader
    // announces a changed name of the focused control again: only real changes are set.
    const QString name = ToQString(AccessibleName(*control.controlSpec, text));
    if (control.widget->accessibleName() != name) control.widget->setAccessibleName(name);
    // Qt's bridge to AT-SPI gives a push button no text value; the description is what a
    // screen reader reads right after the name and the role.
    const QString value = ToQString(AccessibleValue(*control.controlSpec, text));
    if (control.widget->accessibleDescription() != value) control.widget->setAccessibleDescription(value);
}

void DialogWidgets::MoveFocusBeforeDisabling(int controlId) {
    QWidget* widget = Control(controlId);
    if (!dialog_ || !widget) return;
    const QWidget* focused = dialog_->focusWidget();
    if (!focused || (focused != widget && !widget->isAncestorOf(focused))) return;
    QWidget* target = Control(window_.FocusInsteadOf(controlId));
    if (target == widget || !CanTakeFocus(target)) target = NextFieldAfter(widget);
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
    } else {
        widget->clearFocus();
    }
}

QWidget* DialogWidgets::NextFieldAfter(const QWidget* widget) const {
    const auto self = std::find_if(controls_.begin(), controls_.end(),
                                   [widget](const BuiltControl& control) { return control.widget == widget; });
    if (self == controls_.end()) return nullptr;
    const std::size_t start = std::size_t(self - controls_.begin());
    for (std::size_t step = 1; step < controls_.size(); ++step) {
        const BuiltControl& control = controls_[(start + step) % controls_.size()];
        if (Has(*control.controlSpec, kTabStop) && control.controlSpec->kind != ControlKind::PushButton &&
            CanTakeFocus(control.widget)) {
            return control.widget;
        }
    }
    return nullptr;
}

void DialogWidgets::SetFocus(int controlId) {
    QWidget* widget = Control(controlId);
    if (CanTakeFocus(widget)) widget->setFocus(Qt::OtherFocusReason);
}

int DialogWidgets::FocusedControl() const {
    const QWidget* focused = dialog_ ? dialog_->focusWidget() : nullptr;
    if (!focused) return kNoControlId;
    for (const BuiltControl& control : controls_) {
        if (control.widget == focused || control.widget->isAncestorOf(focused)) return control.controlSpec->id;
    }
    return kNoControlId;
}

void DialogWidgets::Announce(int controlId, const QString& text) {
    QWidget* widget = Control(controlId);
    if (!widget) return;
    if (widget->accessibleDescription() != text) {
        widget->setAccessibleDescription(text);
        return;
    }
    // The same news again (the same name resolved twice) is news all the same.
    QAccessibleEvent event(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

const ControlSpec* DialogWidgets::SpecOf(int controlId) const {
    if (controlId == kNoControlId) return nullptr;
    for (const ControlSpec& controlSpec : template_.controls) {
        if (controlSpec.id == controlId) return &controlSpec;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

void DialogWidgets::StartTimer(int timerId, int periodMs) {
    TimerSlot& slot = timers_[timerId];
    slot.periodMs = periodMs < 0 ? 0 : periodMs;
    slot.running = true;
    // Before the window exists the timer is only noted; Build() starts it.
    if (dialog_) StartSlot(timerId, slot);
}

void DialogWidgets::StartSlot(int timerId, TimerSlot& slot) {
    if (!slot.timer) {
        slot.timer = std::make_unique<QTimer>();
        // A coarse timer may fire up to 5 % late; the poll periods are meant to the millisecond.
        slot.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(slot.timer.get(), &QTimer::timeout, slot.timer.get(), [this, timerId] { Tick(timerId); });
    }
    slot.timer->start(slot.periodMs);
}

void DialogWidgets::StopTimer(int timerId) {
    const auto found = timers_.find(timerId);
    if (found == timers_.end()) return;
    found->second.running = false;
    if (found->second.timer) found->second.timer->stop();
}

bool DialogWidgets::IsTimerRunning(int timerId) const {
    const auto found = timers_.find(timerId);
    return found != timers_.end() && found->second.running;
}

void DialogWidgets::StopAllTimers() {
    for (auto& [timerId, slot] : timers_) {
        slot.running = false;
        if (slot.timer) slot.timer->stop();
    }
}

void DialogWidgets::Tick(int timerId) {
    const auto found = timers_.find(timerId);
    if (found == timers_.end() || !found->second.running || window_.HasEnded()) return;
    TimerSlot& slot = found->second;
    // A tick of this timer that comes while its own handler still runs (nested in a message
    // box) is dropped, so ticks never pile up; other timers keep ticking meanwhile.
    if (slot.ticking) return;
    slot.ticking = true;
    window_.OnTimer(timerId);
    slot.ticking = false;
}

// ---------------------------------------------------------------------------------------------

void DialogWidgets::Command(int controlId) {
    if (window_.HasEnded()) return;
    if (window_.OnCommand(controlId)) return;
    if (controlId == kIdOk) window_.EndWith(DialogResult::Ok);
    if (controlId == kIdCancel) window_.EndWith(DialogResult::Cancel);
}

bool DialogWidgets::HandleKey(QObject* receiver, int key) {
    if (key == Qt::Key_Escape) {
        Command(kIdCancel);
        return true;
    }
    if (!IsEnterKey(key)) return false;
    if (auto* button = qobject_cast<QPushButton*>(receiver)) {
        button->click();
        return true;
    }
    bool hasDefaultButton = false;
    for (const BuiltControl& control : controls_) {
        if (control.controlSpec->kind != ControlKind::PushButton || !Has(*control.controlSpec, kDefaultButton)) {
            continue;
        }
        hasDefaultButton = true;
        if (control.widget->isEnabled()) {
            static_cast<QPushButton*>(control.widget)->click();
            return true;
        }
    }
    if (!hasDefaultButton) Command(kIdOk);
    return true;
}

}  // namespace shell
