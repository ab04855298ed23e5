#include "shell/DialogWidgets.h"

#include <cmath>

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
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "shell/DialogWindow.h"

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
    const QString family = QFontDatabase::hasFamily(kDialogFontFamily)
                               ? QString::fromLatin1(kDialogFontFamily)
                               : QApplication::font().family();
    return QFont(family, kDialogFontPointSize);
}

DialogUnits UnitsFor(const QFont& font) {
    const QFontMetrics metrics(font);
    DialogUnits units;
    units.baseX = metrics.horizontalAdvance(QString::fromLatin1(kAverageWidthSample)) /
                  double(kAverageWidthSampleLength);
    units.baseY = metrics.height();
    return units;
}

bool Has(const ControlSpec& controlSpec, ControlStyle style) { return (controlSpec.style & style) != 0; }

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string FromQString(const QString& text) { return text.toStdString(); }

void DialogWidgets::ShowMessageBox(QWidget* owner, std::string_view text,
                                   std::string_view caption, QMessageBox::Icon icon) {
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

int DialogUnits::X(int du) const {
    return int(std::lround(du * baseX / kDialogUnitsPerBaseX));
}

int DialogUnits::Y(int du) const {
    return int(std::lround(du * baseY / kDialogUnitsPerBaseY));
}

// ---------------------------------------------------------------------------------------------

FrameDialog::FrameDialog(DialogWidgets& owner) : owner_(owner) {}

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
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (template_.hasCloseBox) flags |= Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setWindowTitle(ToQString(template_.caption ? template_.caption : ""));
    dialog.setSizeGripEnabled(false);
    const QFont font = DialogFont();
    dialog.setFont(font);
    units_ = UnitsFor(font);
    dialog.setFixedSize(units_.X(template_.width), units_.Y(template_.height));
    dialog.installEventFilter(&dialog);

    controls_.reserve(template_.controls.size());
    for (const ControlSpec& controlSpec : template_.controls) {
        QWidget* widget = CreateControl(controlSpec);
        widget->setGeometry(units_.X(controlSpec.x), units_.Y(controlSpec.y), units_.X(controlSpec.width),
                            units_.Y(controlSpec.height));
        // The dialog font here is wider than the one the templates were drawn for: a label too
        // narrow for its text grows to the right instead of cutting it.
        if (controlSpec.kind == ControlKind::Label) {
            const int needed = widget->sizeHint().width();
            if (needed > widget->width()) widget->resize(needed, widget->height());
        }
        if (controlSpec.id != kNoControlId) widget->setObjectName(QStringLiteral("ctl_%1").arg(controlSpec.id));
        widget->setAccessibleName(ToQString(controlSpec.text ? controlSpec.text : ""));
        widget->installEventFilter(&dialog);
        for (QWidget* inner : widget->findChildren<QWidget*>()) inner->installEventFilter(&dialog);
        controls_.push_back({&controlSpec, widget});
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
                button->setStyleSheet(QStringLiteral(
                    "QPushButton { border: 1px solid palette(mid); background: palette(button); }"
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
                edit->setLineWrapMode(Has(controlSpec, kAutoHorizontalScroll)
                                          ? QPlainTextEdit::NoWrap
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
            auto* group = new QGroupBox(text, parent);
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

void DialogWidgets::PrepareToShow() {
    if (!dialog_) return;
    if (template_.placement == WindowPlacement::AtTemplateOrigin) {
        dialog_->move(0, 0);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The whole window, frame included, is centred; the platform window is created first
        // so that its frame margins are known where the platform tells them before showing.
        dialog_->winId();
        const QMargins frame =
            dialog_->windowHandle() ? dialog_->windowHandle()->frameMargins() : QMargins();
        const QRect available = screen->availableGeometry();
        const QSize outer = dialog_->size().grownBy(frame);
        dialog_->move(available.x() + (available.width() - outer.width()) / 2,
                      available.y() + (available.height() - outer.height()) / 2);
    }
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
        QObject::connect(slot.timer.get(), &QTimer::timeout, slot.timer.get(),
                         [this, timerId] { Tick(timerId); });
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
