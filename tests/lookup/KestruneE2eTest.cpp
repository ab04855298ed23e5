// Kestrune's window with the system resolver, inside a simulated host whose resolver answers from
// its own /etc/hosts only. kestrune_e2e.sh sets the host up and names the expected answers:
//   KESTRUNE_E2E_SELF          this host's name
//   KESTRUNE_E2E_OFFICIAL      the official name the resolver gives for it
//   KESTRUNE_E2E_SELF_ADDRS    its addresses in the resolver's order, separated by spaces
//   KESTRUNE_E2E_PEER, KESTRUNE_E2E_PEER_ADDR   another host of the simulated network

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <string>

#include "lookup/KestruneControls.h"
#include "lookup/KestruneDlg.h"
#include "tests/support/WindowCleanup.h"

using namespace lookup;

namespace {

// The system resolver must not reach any name server: nsswitch.conf asks files only and
// resolv.conf names no server. Anything else means the test runs outside a simulated host.
bool ResolverIsConfinedToFiles() {
    QFile nsswitch("/etc/nsswitch.conf");
    if (!nsswitch.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    bool hostsFilesOnly = false;
    const QRegularExpression hostsLine("^\\s*hosts\\s*:(.*)$");
    for (const QString& line : QString::fromUtf8(nsswitch.readAll()).split('\n')) {
        const QRegularExpressionMatch match = hostsLine.match(line);
        if (match.hasMatch()) hostsFilesOnly = match.captured(1).simplified() == "files";
    }
    QFile resolv("/etc/resolv.conf");
    const bool noNameServer = !resolv.exists() || (resolv.open(QIODevice::ReadOnly | QIODevice::Text) &&
                                                   !QString::fromUtf8(resolv.readAll()).contains("nameserver"));
    return hostsFilesOnly && noNameServer;
}

std::string Expected(const char* name) { return qEnvironmentVariable(name).toStdString(); }

QStringList ExpectedOwnAddresses() {
    return qEnvironmentVariable("KESTRUNE_E2E_SELF_ADDRS").split(' ', Qt::SkipEmptyParts);
}

}  // namespace

class KestruneE2eTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void showsTheResolversViewOfThisHost();
    void resolvesNamesOfTheSimulatedNetwork_data();
    void resolvesNamesOfTheSimulatedNetwork();

private:
    std::unique_ptr<CKestruneDlg> dlg_;
};

void KestruneE2eTest::initTestCase() {
    QVERIFY2(ResolverIsConfinedToFiles(),
             "run through kestrune_e2e.sh: this host's resolver could reach a name server");
    for (const char* name : {"KESTRUNE_E2E_SELF", "KESTRUNE_E2E_OFFICIAL", "KESTRUNE_E2E_SELF_ADDRS",
                             "KESTRUNE_E2E_PEER", "KESTRUNE_E2E_PEER_ADDR"}) {
        QVERIFY2(!Expected(name).empty(), name);
    }
}

void KestruneE2eTest::init() {
    dlg_ = std::make_unique<CKestruneDlg>();
    QVERIFY(dlg_->Create());
    dlg_->Show();
    QVERIFY(QTest::qWaitForWindowActive(static_cast<QWidget*>(dlg_->NativeWindow())));
}

void KestruneE2eTest::cleanup() {
    dlg_->Destroy();
    dlg_.reset();
    ::test::VerifyNoWindowLeftOpen();
}

void KestruneE2eTest::showsTheResolversViewOfThisHost() {
    QCOMPARE(dlg_->GetText(kIdMachineName), Expected("KESTRUNE_E2E_OFFICIAL"));
    QCOMPARE(dlg_->GetText(kIdAddressType), std::string("AF_INET"));
    QStringList shown;
    for (int i = 0; i < dlg_->ListCount(kIdAddressList); ++i) {
        shown << QString::fromStdString(dlg_->ListText(kIdAddressList, i));
    }
    QCOMPARE(shown, ExpectedOwnAddresses());
    QCOMPARE(dlg_->GetText(kIdIpAddress), std::string());
}

void KestruneE2eTest::resolvesNamesOfTheSimulatedNetwork_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("peer") << qEnvironmentVariable("KESTRUNE_E2E_PEER")
                          << qEnvironmentVariable("KESTRUNE_E2E_PEER_ADDR");
    // Only the first of the host's own addresses.
    QTest::newRow("own name") << qEnvironmentVariable("KESTRUNE_E2E_SELF") << ExpectedOwnAddresses().value(0);
    QTest::newRow("unknown") << "nosuchhost.invalid"
                             << "Authoritative host not found";
    // With "hosts: files" glibc answers the empty name with HOST_NOT_FOUND.
    QTest::newRow("empty") << ""
                           << "Authoritative host not found";
}

void KestruneE2eTest::resolvesNamesOfTheSimulatedNetwork() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    auto* field = qobject_cast<QLineEdit*>(static_cast<QWidget*>(dlg_->NativeControl(kIdDomainName)));
    QVERIFY(field);
    QTest::keyClicks(field, name);
    QTest::mouseClick(static_cast<QWidget*>(dlg_->NativeControl(kIdResolve)), Qt::LeftButton);
    QCOMPARE(QString::fromStdString(dlg_->GetText(kIdIpAddress)), text);
    QVERIFY(!dlg_->HasEnded());
}

QTEST_MAIN(KestruneE2eTest)
#include "KestruneE2eTest.moc"
