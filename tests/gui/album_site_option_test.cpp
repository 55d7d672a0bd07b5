/*
 * Feeds argument lists to ApplySiteFromCommandLine and compares its result and the hosts it leaves
 * behind. An accepted value must show up in the album, update, publisher and recommend hosts and
 * in the portal address; a refused one must leave the compared hosts as they were. The rows share
 * one RunContext, so its hosts are reset around each row.
 */
#include <QStringList>
#include <QtTest>

#include "album/RunContext.h"
#include "app/CommandLine.h"
#include "site/SiteHosts.h"

// "--site HOST[:PORT]" points the window at one site for a run, as the demo does.
class AlbumSiteOptionTest : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init and cleanup around each data row, not once per function, so a site applied
    // by one row is never the starting point of the next.
    void init() { m_context.hosts.Set(SiteHosts()); }
    void cleanup() { m_context.hosts.Set(SiteHosts()); }
    void SiteOption_data();
    void SiteOption();

private:
    RunContext m_context;
};

void AlbumSiteOptionTest::SiteOption_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("host");
    const QString program = QStringLiteral("VeykaAlbum");
    QTest::newRow("host and port")
        << QStringList{program, "--site", "127.0.0.1:8080"} << true << "127.0.0.1:8080";
    QTest::newRow("joined form") << QStringList{program, "--site=demo.example"} << true
                                 << "demo.example";
    QTest::newRow("no option") << QStringList{program} << false << QString();
    QTest::newRow("option without value") << QStringList{program, "--site"} << false << QString();
    QTest::newRow("empty value") << QStringList{program, "--site="} << false << QString();
    // From here on, a slash, an @, a question mark or a blank refuses the whole value; it is not
    // cut down to its host part.
    QTest::newRow("path") << QStringList{program, "--site", "evil.example/x"} << false << QString();
    QTest::newRow("user part") << QStringList{program, "--site", "me@evil.example"} << false
                               << QString();
    QTest::newRow("query") << QStringList{program, "--site", "a.example?u=b"} << false << QString();
    QTest::newRow("blank") << QStringList{program, "--site", "a.example b"} << false << QString();
    QTest::newRow("clean-up command is not a site")
        << QStringList{program, "delete", "/tmp/old"} << false << QString();
}

void AlbumSiteOptionTest::SiteOption() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, applied);
    QFETCH(QString, host);
    // Taken before the call, as the refused rows compare against it.
    const SiteHosts before = m_context.hosts.Current();
    QCOMPARE(ApplySiteFromCommandLine(arguments, m_context.hosts), applied);
    const SiteHosts after = m_context.hosts.Current();
    if (!applied) {
        QCOMPARE(after.albumSite, before.albumSite);
        QCOMPARE(after.portalUrl, before.portalUrl);
        QCOMPARE(after.update, before.update);
        return;
    }
    const std::string expected = host.toStdString();
    QCOMPARE(after.albumSite, expected);
    QCOMPARE(m_context.hosts.AlbumSite(), expected);
    QCOMPARE(after.update, expected);
    QCOMPARE(after.publisher, expected);
    QCOMPARE(after.recommend, expected);
    QCOMPARE(after.portalUrl, "http://" + expected + "/");
}

QTEST_MAIN(AlbumSiteOptionTest)
#include "album_site_option_test.moc"
