// SPDX-License-Identifier: GPL-3.0-or-later
// Setting the MQTT output up: the broker's URL, the password kept off the
// command line and out of every message, TLS that says which check failed.
#include "Broker.h"
#include "Certificates.h"
#include "Files.h"
#include "MqttConfig.h"
#include "MqttTls.h"

#include <QProcessEnvironment>

#include <openssl/x509_vfy.h>

#include <array>

namespace {

TEST(MqttUrl, HostPortAndPrefix)
{
    struct Case {
        const char *url;
        bool ok;
        bool tls;
        const char *host;
        int port;
        const char *prefix;
    };
    const Case cases[] = {
        {"mqtt://broker.local", true, false, "broker.local", 1883, "breezon/pc-ttyUSB0"},
        {"mqtts://broker.local/site/a/duct7/", true, true, "broker.local", 8883, "site/a/duct7"},
        {"mqtt://10.0.0.2:1884/x", true, false, "10.0.0.2", 1884, "x"},
        {"mqtt://[::1]:1885", true, false, "::1", 1885, "breezon/pc-ttyUSB0"},
        {"http://broker.local", false},
        {"mqtt://", false},
        {"mqtt://user:secret@broker.local", false}, // a password on the command line
        {"mqtt://broker.local/a/#", false},
        {"mqtt://broker.local/a//b", false},
        {"mqtt://broker.local:99999", false},
    };
    for (const Case &c : cases) {
        QString why;
        const auto config = parseMqttUrl(QString::fromLatin1(c.url), QStringLiteral("breezon/pc-ttyUSB0"), &why);
        ASSERT_EQ(config.has_value(), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty()) << c.url;
            EXPECT_FALSE(why.contains(QLatin1String("secret"))) << why.toStdString();
            continue;
        }
        EXPECT_EQ(config->tls, c.tls) << c.url;
        EXPECT_EQ(config->host, c.host) << c.url;
        EXPECT_EQ(config->port, c.port) << c.url;
        EXPECT_EQ(config->prefix, c.prefix) << c.url;
    }
    EXPECT_EQ(defaultMqttPrefix(QStringLiteral("plant+1 usb-FTDI#1/x")),
              QStringLiteral("breezon/plant_1_usb-FTDI_1_x"));
}

// No message shows a password, however the URL spells it.
TEST(MqttUrl, MessagesShowTheUrlWithoutItsPassword)
{
    for (const char *url : {"mqtt://duct7:pw@broker/site", "mqtts://duct7:p/w@broker:8883/x", "mqtt://:pw@broker",
                            "mqtt://u:p@w@broker", "ws://u:pw@broker", "mqtt://u:pw@[broker"}) {
        const QString shown = withoutPassword(QString::fromLatin1(url));
        EXPECT_FALSE(shown.contains(QLatin1String("pw")) || shown.contains(QLatin1String("p/w")) ||
                     shown.contains(QLatin1String("p@w")))
            << url << " shown as " << shown.toStdString();
        EXPECT_TRUE(shown.contains(QLatin1String("broker"))) << shown.toStdString();
    }
    const QString plain = QStringLiteral("mqtt://broker:1883/site/a");
    EXPECT_EQ(withoutPassword(plain), plain);
}

// The password comes from a file, the environment or the service's
// credential, never the command line; a wrong one is told once, clearly,
// and recording goes on. The runs go side by side.
TEST_F(Mqtt, PasswordsStayOffTheCommandLineAndAWrongOneIsToldOnce)
{
    enum From { File, Environment, Credential };
    const struct {
        From from;
        const char *password;
        bool accepted;
    } cases[] = {{Environment, kPassword, true}, {File, kPassword, true}, {Credential, kPassword, true},
                 {Environment, "wrong", false}};
    QTemporaryDir credentials;
    const QString file = credentials.filePath(QStringLiteral("mqtt-password"));
    ASSERT_TRUE(writeFile(file, QByteArray(kPassword) + '\n'));
    Subscriber sub(*broker, QStringLiteral("test/password/#"));
    const auto prefix = [](int n) { return QStringLiteral("test/password/%1").arg(n); };
    std::array<QProcess, std::size(cases)> runs;
    for (int n = 0; n < int(runs.size()); ++n) {
        const auto &c = cases[n];
        QStringList args = publishing(broker->url(prefix(n), true),
                                      {"--seconds", "2", "--mqtt-user", kUser, "--mqtt-wait", "1"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (c.from == File)
            args << QStringLiteral("--mqtt-password-file") << file;
        else if (c.from == Credential)
            env.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), credentials.path());
        else
            env.insert(QStringLiteral("BREEZON_MQTT_PASSWORD"), QString::fromLatin1(c.password));
        runs[n].setProcessEnvironment(env);
        runs[n].start(QStringLiteral(BREEZON_RECORD_PATH), args);
    }
    std::array<QByteArray, runs.size()> printed;
    for (int n = 0; n < int(runs.size()); ++n) {
        ASSERT_TRUE(runs[n].waitForStarted(10000) && waitForRows(runs[n], printed[n], 1)) << n;
        const QByteArray commandLine = readAll(QStringLiteral("/proc/%1/cmdline").arg(runs[n].processId()));
        EXPECT_TRUE(commandLine.contains("--mqtt-user")) << n;
        EXPECT_FALSE(commandLine.contains(cases[n].password)) << n;
    }
    for (int n = 0; n < int(runs.size()); ++n) {
        const auto &c = cases[n];
        QProcess &p = runs[n];
        ASSERT_TRUE(p.waitForFinished(30000));
        printed[n] += p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        const QList<QByteArray> rows = printedLines(printed[n]);
        EXPECT_GE(rows.size(), 3) << n; // recording went on either way
        if (c.accepted) {
            EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
            EXPECT_EQ(readings(sub.until(rows.last()), prefix(n)).size(), rows.size()) << n;
        } else {
            EXPECT_EQ(p.exitCode(), 4);
            // Told once while running (libmosquitto tried more than once), and
            // the rows it could not deliver at the end.
            EXPECT_EQ(err.count("check --mqtt-user and the password; the rows wait"), 1) << err.toStdString();
            EXPECT_TRUE(err.contains("rows wait in the outbox")) << err.toStdString();
        }
    }
}

// A good certificate delivers; an authority not trusted and a certificate
// for another name each say which check failed.
TEST_F(Mqtt, TlsSaysWhichCheckFailed)
{
    Certificates certs;
    ASSERT_TRUE(certs.make());
    const int goodPort = freePort(), wrongNamePort = freePort();
    QString listeners;
    for (const auto &[port, cert] :
         {std::pair{goodPort, QStringLiteral("good")}, {wrongNamePort, QStringLiteral("wrong-name")}})
        listeners += QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\ncertfile %2\nkeyfile %3\n")
                         .arg(port)
                         .arg(certs.path(cert + QStringLiteral(".pem")), certs.path(cert + QStringLiteral(".key")));
    Broker tls(listeners);
    ASSERT_TRUE(tls.start()) << tls.log().toStdString();
    const struct {
        int port;
        const char *ca;
        const char *says; // null: delivers
    } cases[] = {
        {goodPort, "ca.pem", nullptr},
        {goodPort, "other-ca.pem", "TLS: the broker's certificate (CN=127.0.0.1) is signed by an unknown authority "
                                   "(CN=breezon test CA), not one trusted by "},
        {wrongNamePort, "ca.pem", "TLS: the host name does not match: the broker's certificate is for broker.example, "
                                  "not for 127.0.0.1"},
    };
    Subscriber sub(tls, QStringLiteral("test/tls/#"));
    std::array<QProcess, std::size(cases)> runs;
    for (int n = 0; n < int(runs.size()); ++n)
        runs[n].start(QStringLiteral(BREEZON_RECORD_PATH),
                      publishing(QStringLiteral("mqtts://127.0.0.1:%1/test/tls/%2").arg(cases[n].port).arg(n),
                                 {"--rows", "3", "--mqtt-ca", certs.path(QString::fromLatin1(cases[n].ca)),
                                  "--mqtt-wait", "1"}));
    for (int n = 0; n < int(runs.size()); ++n) {
        const auto &c = cases[n];
        QProcess &p = runs[n];
        ASSERT_TRUE(p.waitForFinished(30000));
        const QByteArray err = p.readAllStandardError();
        const QList<QByteArray> rows = printedLines(p.readAllStandardOutput());
        ASSERT_EQ(rows.size(), 3) << err.toStdString();
        if (!c.says) {
            EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
            EXPECT_EQ(readings(sub.until(rows.last()), QStringLiteral("test/tls/%1").arg(n)), rows);
        } else {
            EXPECT_EQ(p.exitCode(), 4) << err.toStdString();
            EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
            EXPECT_EQ(err.count("; the rows wait in the recording"), 1) << err.toStdString(); // told once
        }
    }
}

TEST(MqttTls, EachRefusedCheckSaysWhichAndAboutWhat)
{
    CertificateCheck c;
    c.subject = "CN=broker.example";
    c.issuer = "CN=Site CA";
    c.names = "broker.example, 10.0.0.2";
    c.notAfter = "2025-01-31 12:00:00 UTC";
    c.notBefore = "2027-01-01 00:00:00 UTC";
    const struct {
        int error, depth;
        const char *says;
    } cases[] = {
        {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0,
         "the broker's certificate (CN=broker.example) is signed by an unknown authority (CN=Site CA), not one "
         "trusted by ca.pem"},
        {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, 1, "unknown authority"},
        {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, 0, "signs itself and is not trusted by ca.pem"},
        {X509_V_ERR_CERT_HAS_EXPIRED, 0, "the broker's certificate (CN=broker.example) expired on 2025-01-31"},
        {X509_V_ERR_CERT_HAS_EXPIRED, 1, "the authority CN=broker.example in the broker's chain expired"},
        {X509_V_ERR_CERT_NOT_YET_VALID, 0, "valid only from 2027-01-01"},
        {X509_V_ERR_HOSTNAME_MISMATCH, 0, "the host name does not match: the broker's certificate is for "
                                          "broker.example, 10.0.0.2, not for 127.0.0.1"},
        {X509_V_ERR_IP_ADDRESS_MISMATCH, 0, "not for 127.0.0.1"},
        {X509_V_ERR_CERT_REVOKED, 0, "was refused: certificate revoked"},
    };
    for (const auto &k : cases) {
        c.error = k.error;
        c.depth = k.depth;
        const std::string text = certificateProblem(c, "127.0.0.1", "ca.pem");
        EXPECT_NE(text.find(k.says), std::string::npos) << text;
    }
}

} // namespace
