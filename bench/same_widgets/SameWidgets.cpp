// The layout's floor for start-up time and memory: a plain Qt Widgets program that builds the
// widgets of one program's window template (same kinds, texts, sizes and font) with no frame,
// no logic and no sockets, shows the dialog and runs its event loop until it is closed.
//   bench_same_widgets Zantor|Quillet|Vorremund|Kestrune

#include <cmath>
#include <cstring>

#include <QApplication>
#include <QDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "election/window/VorremundTemplate.h"
#include "game/client/QuilletTemplate.h"
#include "game/server/ZantorTemplate.h"
#include "lookup/KestruneTemplate.h"

namespace {

using shell::ControlKind;
using shell::ControlSpec;

// The match is exact and case-sensitive, so "zantor" gives null, which main turns into exit code
// 2.
const shell::DialogTemplate* TemplateNamed(const char* name) {
    if (std::strcmp(name, "Zantor") == 0) return &game::server::ZantorTemplate();
    if (std::strcmp(name, "Quillet") == 0) return &game::client::QuilletTemplate();
    if (std::strcmp(name, "Vorremund") == 0) return &election::VorremundTemplate();
    if (std::strcmp(name, "Kestrune") == 0) return &lookup::KestruneTemplate();
    return nullptr;
}

// True when at least one bit of the mask is set, so a mask of several bits would not test for all
// of them.
bool Has(const ControlSpec& control, std::uint32_t style) { return (control.style & style) != 0; }

// Dialog units from the 52 letters' average width and the font height, as the windows use.
struct Units {
    // Pixels per 4 horizontal and per 8 vertical units; main replaces the 1s with font
    // measurements before converting anything.
    double x = 1, y = 1;
    // Rounds to the nearest pixel, halves away from zero: with x = 7, 50 units give 87.5 and so
    // 88.
    int X(int du) const { return int(std::lround(du * x / 4)); }
    int Y(int du) const { return int(std::lround(du * y / 8)); }
};

// The parent owns the returned widget, which has no position or size until main sets its geometry.
QWidget* MakeWidget(const ControlSpec& control, QWidget* parent) {
    const QString text = QString::fromUtf8(control.text ? control.text : "");
    switch (control.kind) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(text, parent);
            // Buttons inside a QDialog are auto-default otherwise, so Enter could press one and
            // some styles would reserve room for a default frame.
            button->setAutoDefault(false);
            button->setFlat(Has(control, shell::kFlat));
            if (Has(control, shell::kFlat)) {
                // A flat QPushButton paints no background until pressed, so the sheet draws a
                // border and fill, and keeps disabled text in the normal text colour.
                button->setStyleSheet(
                    QStringLiteral("QPushButton { border: 1px solid palette(mid); background: palette(button); }"
                                   "QPushButton:disabled { color: palette(window-text); }"));
            }
            return button;
        }
        case ControlKind::Edit:
            // One template kind maps to two Qt classes, because QLineEdit cannot hold several
            // lines.
            if (Has(control, shell::kMultiline)) {
                auto* edit = new QPlainTextEdit(text, parent);
                edit->setReadOnly(Has(control, shell::kReadOnly));
                // Text that may scroll sideways must not wrap; otherwise lines break at the
                // widget's width.
                edit->setLineWrapMode(Has(control, shell::kAutoHorizontalScroll) ? QPlainTextEdit::NoWrap
                                                                                 : QPlainTextEdit::WidgetWidth);
                edit->setVerticalScrollBarPolicy(Has(control, shell::kVerticalScroll) ? Qt::ScrollBarAsNeeded
                                                                                      : Qt::ScrollBarAlwaysOff);
                return edit;
            } else {
                auto* edit = new QLineEdit(text, parent);
                edit->setReadOnly(Has(control, shell::kReadOnly));
                if (Has(control, shell::kBorderless)) edit->setFrame(false);
                return edit;
            }
        case ControlKind::Label: return new QLabel(text, parent);
        case ControlKind::GroupBox: return new QGroupBox(text, parent);
        case ControlKind::ListBox: return new QListWidget(parent);
    }
    // A kind without a case still yields a plain widget, so main can place the result without a
    // null check.
    return new QWidget(parent);
}

}  // namespace

int main(int argc, char** argv) {
    // Must precede every widget and font metric; it also removes Qt's own options from argc and
    // argv, so the template name is read afterwards.
    QApplication application(argc, argv);
    const shell::DialogTemplate* dialogTemplate = argc > 1 ? TemplateNamed(argv[1]) : nullptr;
    if (!dialogTemplate) return 2;

    QDialog dialog;
    // CustomizeWindowHint drops the default title bar buttons, so the close button appears only
    // when the template asks for it.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialogTemplate->hasCloseBox) flags |= Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    dialog.setWindowTitle(QString::fromUtf8(dialogTemplate->caption));
    const QFont font(QStringLiteral("DejaVu Sans"), 8);
    // Child widgets inherit this font, so the label size hints below match the metrics used for
    // the layout.
    dialog.setFont(font);
    const QFontMetrics metrics(font);
    Units units;
    // Dividing by 52.0 keeps the fraction: 367 pixels give about 7.06, not 7.
    units.x = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
    units.y = metrics.height();
    dialog.setFixedSize(units.X(dialogTemplate->width), units.Y(dialogTemplate->height));
    for (const ControlSpec& control : dialogTemplate->controls) {
        QWidget* widget = MakeWidget(control, &dialog);
        widget->setGeometry(units.X(control.x), units.Y(control.y), units.X(control.width), units.Y(control.height));
        // A label whose text needs more room than the template gives grows to the right instead of
        // being cut; its height stays.
        if (control.kind == ControlKind::Label && widget->sizeHint().width() > widget->width()) {
            widget->resize(widget->sizeHint().width(), widget->height());
        }
        // Later siblings stack above earlier ones, so frames and widened labels go to the bottom,
        // where they cannot cover controls or take their clicks.
        if (control.kind == ControlKind::GroupBox || control.kind == ControlKind::Label) widget->lower();
    }
    dialog.show();
    return application.exec();
}
