// Kestrune's window on the offscreen platform, with a fake resolver.

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "lookup/KestruneControls.h"
#include "lookup/KestruneDlg.h"
#include "lookup/KestruneTemplate.h"
#include "tests/support/AccessibleNames.h"
#include "tests/support/FakeHostResolver.h"
#include "tests/support/FocusTrail.h"
#include "tests/support/WindowTest.h"

using ::test::Answer;
using ::test::EntryWith;
using ::test::Failure;
using ::test::FakeHostResolver;
using namespace lookup;

namespace {

// The fields that only show a result are tab stops as well, so Tab passes through them; the focus
// tests below rely on this.
constexpr std::uint32_t kShownField =
    shell::kReadOnly | shell::kBorder | shell::kAutoHorizontalScroll | shell::kTabStop;

// The last column holds the style flags; labels and group boxes expect 0. The order counts beyond
// the layout: Done comes first and takes the initial focus, and 104, the next tab stop, is where
// the first Tab leads. The list box must have kSorted even though its entries are shown unsorted.
const ::test::ExpectedControl kExpectedControls[] = {
    {2, shell::ControlKind::PushButton, "Done", 165, 67, 31, 22, shell::kTabStop},
    {shell::kNoControlId, shell::ControlKind::Label, "Machine name", 14, 22, 46, 8, 0},
    {104, shell::ControlKind::Edit, "", 67, 20, 89, 12, kShownField},
    {shell::kNoControlId, shell::ControlKind::Label, "Address Type", 14, 37, 45, 8, 0},
    {105, shell::ControlKind::Edit, "", 67, 36, 62, 12, kShownField},
    {106, shell::ControlKind::ListBox, "", 68, 52, 61, 77,
     shell::kBorder | shell::kVerticalScroll | shell::kSorted | shell::kNotify | shell::kNoIntegralHeight |
         shell::kTabStop},
    {shell::kNoControlId, shell::ControlKind::Label, "Address list", 14, 53, 38, 8, 0},
    {shell::kNoControlId, shell::ControlKind::Label, "Domain Name", 12, 161, 44, 8, 0},
    {107, shell::ControlKind::Edit, "", 61, 159, 131, 12,
     shell::kBorder | shell::kAutoHorizontalScroll | shell::kTabStop},
    {shell::kNoControlId, shell::ControlKind::Label, "IP Address", 12, 183, 36, 8, 0},
    {108, shell::ControlKind::Edit, "", 61, 181, 132, 12, kShownField},
    {109, shell::ControlKind::PushButton, "Resolve", 60, 199, 62, 14, shell::kTabStop},
    {shell::kNoControlId, shell::ControlKind::GroupBox, "Local computer address details", 7, 7, 154, 132, 0},
    {shell::kNoControlId, shell::ControlKind::GroupBox, "Name to IP address resolver", 7, 140, 191, 78, 0},
};

// What a screen reader calls each control: fields and the address list by the label or group box that stands for
// them on screen, buttons by their text.
const ::test::ExpectedName kExpectedNames[] = {
    {kIdDone, "Done"},
    {kIdMachineName, "Machine name"},
    {kIdAddressType, "Address Type"},
    {kIdAddressList, "Address list"},
    {kIdDomainName, "Domain Name"},
    {kIdIpAddress, "IP Address"},
    {kIdResolve, "Resolve"},
};

// A local computer with three addresses that are not in sorted order.
void GiveThreeLocalAddresses(FakeHostResolver& resolver) {
    resolver.computerName = "kestrel";
    resolver.answers["kestrel"] =
        Answer(EntryWith("kestrel.lan.example", {{{192, 168, 7, 20}}, {{10, 0, 0, 5}}, {{172, 16, 255, 1}}}));
}

QStringList ListEntries(const CKestruneDlg& dlg) {
    QStringList entries;
    for (int i = 0; i < dlg.ListCount(kIdAddressList); ++i) {
        entries << QString::fromStdString(dlg.ListText(kIdAddressList, i));
    }
    return entries;
}

}  // namespace

// Each test function, and each row of one with data, gets a fresh resolver state and window from
// init. The dialog works on resolver_ itself, not on a copy, so a test may set answers after init
// and read afterwards which names were asked. resolver_ is declared before dlg_ and therefore
// outlives it.
class KestruneDlgTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void templateMatchesTheWindowLayout();
    void everyControlHasItsAccessibleName();
    void builtWindowHasCaptionSizeAndNoCloseBox();
    void showsLocalDetailsInTheResolversOrder();
    void initialFocusIsOnDone();
    void resolvingTheOwnNameShowsTheFirstAddress();
    void failureCodesShowTheirTexts_data();
    void failureCodesShowTheirTexts();
    void entryWithoutAddressShowsFailureText();
    void secondResolveReplacesTheFirst();
    void emptyDomainNameIsPassedUnchanged();
    void enterInDomainNameEndsTheWindow();
    void resolveKeepsTheFocusAndTellsTheAnswer();
    void escapeAndDoneEndTheWindow_data();
    void escapeAndDoneEndTheWindow();
    void unresolvableOwnNameLeavesLocalFieldsEmpty();

private:
    QWidget* Control(const CKestruneDlg& dlg, int id) { return static_cast<QWidget*>(dlg.NativeControl(id)); }
    void TypeDomainNameAndResolve(CKestruneDlg& dlg, const QString& name);

    FakeHostResolver resolver_;
    std::unique_ptr<CKestruneDlg> dlg_;
    ::test::WindowTestFrame frame_;
};

void KestruneDlgTest::init() {
    frame_.Begin();
    // Drops the answers and questions of the previous test before the next dialog can use them.
    resolver_ = FakeHostResolver();
    dlg_ = std::make_unique<CKestruneDlg>(resolver_);
}

void KestruneDlgTest::cleanup() {
    if (dlg_) dlg_->Destroy();
    dlg_.reset();
    // Kestrune never shows a message box, whatever happened. Checked after the teardown, so that
    // a failure here leaves no window behind for the next test.
    const std::vector<::test::RecordedBox> boxes = frame_.boxes;
    frame_.End();
    // The message is taken from the first box only if there is one, since front() on an empty
    // vector is undefined.
    QVERIFY2(boxes.empty(), boxes.empty() ? "" : boxes.front().text.c_str());
}

// Clicks the button instead of pressing Enter, which would end the window.
void KestruneDlgTest::TypeDomainNameAndResolve(CKestruneDlg& dlg, const QString& name) {
    auto* field = qobject_cast<QLineEdit*>(Control(dlg, kIdDomainName));
    QVERIFY(field);
    // Without this, a second call would append: "second.example" would be typed after
    // "first.example" and asked as one name.
    field->clear();
    QTest::keyClicks(field, name);
    QTest::mouseClick(Control(dlg, kIdResolve), Qt::LeftButton);
}

void KestruneDlgTest::templateMatchesTheWindowLayout() {
    // No default button: Enter in a field must be the OK command.
    const ::test::ExpectedWindow window{.resourceId = 102,
                                        .caption = "Kestrune",
                                        .width = 199,
                                        .height = 218,
                                        .hasCloseBox = false,
                                        .placement = shell::WindowPlacement::Centred,
                                        .hasDefaultButton = false};
    // An empty string stands for no difference; otherwise it becomes the failure message.
    const std::string mismatch = ::test::WindowMismatch(KestruneTemplate(), window, kExpectedControls);
    QVERIFY2(mismatch.empty(), mismatch.c_str());
}

void KestruneDlgTest::everyControlHasItsAccessibleName() {
    const std::string pairing = ::test::LabelPairingMismatch(KestruneTemplate());
    QVERIFY2(pairing.empty(), pairing.c_str());
    QVERIFY(::test::OpenWindow(*dlg_));
    const std::string mismatch = ::test::AccessibleNameMismatch(*dlg_, kExpectedNames);
    QVERIFY2(mismatch.empty(), mismatch.c_str());
}

void KestruneDlgTest::builtWindowHasCaptionSizeAndNoCloseBox() {
    QVERIFY(::test::OpenWindow(*dlg_));
    auto* window = static_cast<QDialog*>(dlg_->NativeWindow());
    QCOMPARE(window->windowTitle(), QString("Kestrune"));
    QVERIFY(!(window->windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(qobject_cast<QLineEdit*>(Control(*dlg_, kIdMachineName))->isReadOnly());
    QVERIFY(qobject_cast<QLineEdit*>(Control(*dlg_, kIdAddressType))->isReadOnly());
    QVERIFY(qobject_cast<QLineEdit*>(Control(*dlg_, kIdIpAddress))->isReadOnly());
    // The only edit field that takes typing; the other three show results.
    QVERIFY(!qobject_cast<QLineEdit*>(Control(*dlg_, kIdDomainName))->isReadOnly());
    QVERIFY(qobject_cast<QListWidget*>(Control(*dlg_, kIdAddressList)));
    for (const int id : {kIdDone, kIdResolve}) {
        auto* button = qobject_cast<QPushButton*>(Control(*dlg_, id));
        QVERIFY(button);
        // In a QDialog a default button is pressed by Enter, which here has to remain the OK
        // command from any field.
        QVERIFY(!button->isDefault());
    }
}

void KestruneDlgTest::showsLocalDetailsInTheResolversOrder() {
    GiveThreeLocalAddresses(resolver_);
    QVERIFY(::test::OpenWindow(*dlg_));
    // The name comes from the resolver's entry, not from the computer name "kestrel" that was
    // asked.
    QCOMPARE(dlg_->GetText(kIdMachineName), std::string("kestrel.lan.example"));
    QCOMPARE(dlg_->GetText(kIdAddressType), std::string("AF_INET"));
    // The list has the sorted style, yet keeps the resolver's order.
    QCOMPARE(ListEntries(*dlg_), QStringList({"192.168.7.20", "10.0.0.5", "172.16.255.1"}));
    QCOMPARE(dlg_->GetText(kIdDomainName), std::string());
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string());
    // One question so far, for the own name; the domain name is not looked up until Resolve is
    // used.
    QCOMPARE(resolver_.asked, std::vector<std::string>({"kestrel"}));
}

void KestruneDlgTest::initialFocusIsOnDone() {
    GiveThreeLocalAddresses(resolver_);
    QVERIFY(::test::OpenWindow(*dlg_));
    QCOMPARE(QApplication::focusWidget(), Control(*dlg_, kIdDone));
    // Tab walks the tab stops in template order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Control(*dlg_, kIdMachineName));
}

void KestruneDlgTest::resolvingTheOwnNameShowsTheFirstAddress() {
    GiveThreeLocalAddresses(resolver_);
    QVERIFY(::test::OpenWindow(*dlg_));
    TypeDomainNameAndResolve(*dlg_, "kestrel");
    // Three addresses are known, but the field shows just the first in the resolver's order.
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("192.168.7.20"));
    // The own name is asked again on Resolve: the answer from opening is not reused.
    QCOMPARE(resolver_.asked, std::vector<std::string>({"kestrel", "kestrel"}));
    QVERIFY(!dlg_->HasEnded());
}

void KestruneDlgTest::failureCodesShowTheirTexts_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("host not found") << shell::WSAHOST_NOT_FOUND << "Authoritative host not found";
    QTest::newRow("try again") << shell::WSATRY_AGAIN << "Nonauthoritative host not found / Server failure";
    QTest::newRow("no recovery") << shell::WSANO_RECOVERY << "Nonrecoverable error";
    QTest::newRow("no data") << shell::WSANO_DATA << "Valid name, no data of requested type";
    // A code without a text of its own falls back to a general text with the number put in.
    QTest::newRow("other") << 10055 << "gethostbyname error 10055";
}

void KestruneDlgTest::failureCodesShowTheirTexts() {
    QFETCH(int, code);
    QFETCH(QString, text);
    GiveThreeLocalAddresses(resolver_);
    // Applies to names that have no entry in answers. "kestrel" has one, so the local part opens
    // normally and only "unknown.example" fails.
    resolver_.otherwise = Failure(code);
    QVERIFY(::test::OpenWindow(*dlg_));
    TypeDomainNameAndResolve(*dlg_, "unknown.example");
    QCOMPARE(QString::fromStdString(dlg_->GetText(kIdIpAddress)), text);
}

void KestruneDlgTest::entryWithoutAddressShowsFailureText() {
    // The lookup succeeds here, but with an empty address list, so there is no first address to
    // show and the field gets a text instead.
    resolver_.answers["bare.example"] = Answer(EntryWith("bare.example", {}));
    QVERIFY(::test::OpenWindow(*dlg_));
    TypeDomainNameAndResolve(*dlg_, "bare.example");
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("Failed to get local address!"));
}

void KestruneDlgTest::secondResolveReplacesTheFirst() {
    GiveThreeLocalAddresses(resolver_);
    resolver_.answers["first.example"] = Answer(EntryWith("first.example", {{{10, 1, 1, 1}}}));
    resolver_.answers["second.example"] = Answer(EntryWith("second.example", {{{10, 2, 2, 2}}}));
    QVERIFY(::test::OpenWindow(*dlg_));
    TypeDomainNameAndResolve(*dlg_, "first.example");
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("10.1.1.1"));
    TypeDomainNameAndResolve(*dlg_, "second.example");
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("10.2.2.2"));
    // A failure after a success replaces it too.
    TypeDomainNameAndResolve(*dlg_, "nowhere.example");
    // "nowhere.example" has no entry and otherwise is left as it was, so the fake's default
    // failure answers. The field holds nothing of the earlier 10.2.2.2.
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("Authoritative host not found"));
    // Resolving writes just the answer field: the details of the local computer stay from the
    // opening.
    QCOMPARE(dlg_->GetText(kIdMachineName), std::string("kestrel.lan.example"));
    QCOMPARE(dlg_->GetText(kIdAddressType), std::string("AF_INET"));
    QCOMPARE(ListEntries(*dlg_), QStringList({"192.168.7.20", "10.0.0.5", "172.16.255.1"}));
    QCOMPARE(dlg_->GetText(kIdDomainName), std::string("nowhere.example"));
}

// The answer is told to a screen reader on Resolve, which keeps the focus: its description holds
// the last answer (the event that reports it, also for the same answer again, is read over AT-SPI
// by the screen-reader test: the offscreen platform has no accessibility bridge).
void KestruneDlgTest::resolveKeepsTheFocusAndTellsTheAnswer() {
    GiveThreeLocalAddresses(resolver_);
    resolver_.answers["first.example"] = Answer(EntryWith("first.example", {{{10, 1, 1, 1}}}));
    QVERIFY(::test::OpenWindow(*dlg_));
    QWidget* resolve = Control(*dlg_, kIdResolve);
    // Empty before the first Resolve, so what is found there later comes from an answer.
    QCOMPARE(::test::AccessibleTextOf(resolve, QAccessible::Description), std::string());
    // Starts after opening, so the initial focus on Done is not in the list compared at the end.
    const ::test::FocusTrail trail(*dlg_);

    dlg_->SetFocus(kIdDomainName);
    QTest::keyClicks(QApplication::focusWidget(), "first.example");
    // The first Tab stops at the read-only IP Address field, the second reaches Resolve.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(dlg_->FocusedControl(), kIdResolve);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("10.1.1.1"));
    QCOMPARE(::test::AccessibleTextOf(resolve, QAccessible::Description), std::string("10.1.1.1"));
    QCOMPARE(::test::AccessibleTextOf(resolve, QAccessible::Name), std::string("Resolve"));
    // Changes the name without typing, so the focus stays on the button and a second Space asks
    // again.
    dlg_->SetText(kIdDomainName, "nowhere.example");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(::test::AccessibleTextOf(resolve, QAccessible::Description), std::string("Authoritative host not found"));
    QCOMPARE(dlg_->FocusedControl(), kIdResolve);
    // The exact path of the focus: once Resolve was reached, neither answer added a step.
    QCOMPARE(trail.Controls(), (std::vector<int>{kIdDomainName, kIdIpAddress, kIdResolve}));
    QVERIFY(!dlg_->HasEnded());
}

void KestruneDlgTest::emptyDomainNameIsPassedUnchanged() {
    GiveThreeLocalAddresses(resolver_);
    // Gives this question a failure of its own, whose text differs from the default one, so the
    // field proves which answer was used.
    resolver_.answers[""] = Failure(shell::WSANO_RECOVERY);
    QVERIFY(::test::OpenWindow(*dlg_));
    QTest::mouseClick(Control(*dlg_, kIdResolve), Qt::LeftButton);
    QCOMPARE(resolver_.asked, std::vector<std::string>({"kestrel", ""}));
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("Nonrecoverable error"));
    // Surrounding blanks stay too.
    TypeDomainNameAndResolve(*dlg_, "  kestrel ");
    // The blanks make it a different key from "kestrel", so the lookup fails; trimmed, it would
    // have found 192.168.7.20.
    QCOMPARE(resolver_.asked.back(), std::string("  kestrel "));
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("Authoritative host not found"));
}

void KestruneDlgTest::enterInDomainNameEndsTheWindow() {
    GiveThreeLocalAddresses(resolver_);
    QVERIFY(::test::OpenWindow(*dlg_));
    auto* field = qobject_cast<QLineEdit*>(Control(*dlg_, kIdDomainName));
    field->setFocus();
    QTest::keyClicks(field, "kestrel");
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(dlg_->HasEnded());
    // Enter is the OK command, not Resolve: the typed name never reached the resolver.
    QCOMPARE(resolver_.asked, std::vector<std::string>({"kestrel"}));
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string());
    // Ending the window hides it, but its controls can still be read until cleanup destroys it.
    QVERIFY(!static_cast<QWidget*>(dlg_->NativeWindow())->isVisible());
}

void KestruneDlgTest::escapeAndDoneEndTheWindow_data() {
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Escape") << true;
    QTest::newRow("Done") << false;
}

void KestruneDlgTest::escapeAndDoneEndTheWindow() {
    QFETCH(bool, byEscape);
    QVERIFY(::test::OpenWindow(*dlg_));
    // No answers are set up: closing does not depend on the lookups.
    if (byEscape) {
        // The key is sent to the edit field, not to the dialog, to show that the field does not
        // keep it.
        QTest::keyClick(Control(*dlg_, kIdDomainName), Qt::Key_Escape);
    } else {
        QTest::mouseClick(Control(*dlg_, kIdDone), Qt::LeftButton);
    }
    QVERIFY(dlg_->HasEnded());
    QVERIFY(!static_cast<QWidget*>(dlg_->NativeWindow())->isVisible());
}

void KestruneDlgTest::unresolvableOwnNameLeavesLocalFieldsEmpty() {
    resolver_.computerName = "lonely";
    // Makes the computer's own name fail too, since only "peer.example" has an entry.
    resolver_.otherwise = Failure(shell::WSATRY_AGAIN);
    resolver_.answers["peer.example"] = Answer(EntryWith("peer.example", {{{10, 3, 3, 3}}}));
    QVERIFY(::test::OpenWindow(*dlg_));
    QCOMPARE(dlg_->GetText(kIdMachineName), std::string());
    QCOMPARE(dlg_->GetText(kIdAddressType), std::string());
    QCOMPARE(dlg_->ListCount(kIdAddressList), 0);
    // At opening the failure is silent: no text in the answer field, and cleanup checks that no
    // box appeared.
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string());
    TypeDomainNameAndResolve(*dlg_, "peer.example");
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("10.3.3.3"));
    // The same failure that stayed silent at opening is told once the name is asked through
    // Resolve.
    TypeDomainNameAndResolve(*dlg_, "lonely");
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string("Nonauthoritative host not found / Server failure"));
}

// The .moc include has to follow the class definition, because the generated code refers to the
// complete class.
QTEST_MAIN(KestruneDlgTest)
#include "KestruneDlgTest.moc"
