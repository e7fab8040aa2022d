// SPDX-License-Identifier: GPL-3.0-or-later
// The machine-readable forms of a row and the MQTT output's pure parts: the
// JSON payload, the line protocol and its escaping, the instrument's name,
// the broker URL, Home Assistant's discovery and the TLS messages.
#include "HaDiscovery.h"
#include "InfluxRow.h"
#include "InstrumentName.h"
#include "JsonRow.h"
#include "MqttConfig.h"
#include "MqttTls.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/x509_vfy.h>

#include <gtest/gtest.h>

namespace {

RowFields fields(const char *mode, const char *value, const char *unit, const char *marker)
{
    RowFields f;
    f.seq = 41;
    f.unixMs = 1796729371512;
    f.time = QStringLiteral("2026-12-08T12:29:31.512+01:00");
    f.mode = QString::fromLatin1(mode);
    f.value = QString::fromLatin1(value);
    f.unit = QString::fromLatin1(unit);
    f.rh = QStringLiteral("50.9");
    f.temperature = QStringLiteral("-3.5");
    f.temperatureUnit = QStringLiteral("C");
    f.marker = QString::fromLatin1(marker);
    f.hold = QStringLiteral("max");
    f.speed = QStringLiteral("5.38");
    f.area = QStringLiteral("1.234");
    f.temperatureC = QStringLiteral("-3.5");
    f.flowM3h = f.mode == QLatin1String("flow") ? QStringLiteral("2097.5") : QString();
    f.frame = QStringLiteral("eb00000000000000000000000000000a");
    return f;
}

TEST(RowFormats, JsonAndLineProtocolWriteNumbersAsNumbersAndLeaveOutWhatIsNot)
{
    struct Case {
        RowFields row;
        const char *json, *influx;
    };
    const Case cases[] = {
        {fields("speed", "5.38", "m/s", "DP"),
         R"({"instrument":"duct 7","host":"pc","seq":41,"time":"2026-12-08T12:29:31.512+01:00",)"
         R"("unix_ms":1796729371512,"mode":"speed","value":5.38,"unit":"m/s","rh":50.9,"temperature":-3.5,)"
         R"("temperature_unit":"C","marker":"DP","hold":"max","speed":5.38,"area":1.234,"temperature_c":-3.5,)"
         R"("flow_m3_h":null,"frame":"eb00000000000000000000000000000a"})",
         "breezon,instrument=duct\\ 7,host=pc,mode=speed,unit=m/s,temperature_unit=C,marker=DP,hold=max "
         "speed=5.38,rh=50.9,temperature=-3.5,value=5.38,area=1.234,temperature_c=-3.5,seq=41i "
         "1796729371512000000"},
        {fields("flow", "1234.5", "CFM", ""),
         R"({"instrument":"duct 7","host":"pc","seq":41,"time":"2026-12-08T12:29:31.512+01:00",)"
         R"("unix_ms":1796729371512,"mode":"flow","value":1234.5,"unit":"CFM","rh":50.9,"temperature":-3.5,)"
         R"("temperature_unit":"C","marker":null,"hold":"max","speed":5.38,"area":1.234,"temperature_c":-3.5,)"
         R"("flow_m3_h":2097.5,"frame":"eb00000000000000000000000000000a"})",
         "breezon,instrument=duct\\ 7,host=pc,mode=flow,unit=CFM,temperature_unit=C,hold=max "
         "speed=5.38,rh=50.9,temperature=-3.5,value=1234.5,area=1.234,temperature_c=-3.5,flow_m3_h=2097.5,seq=41i "
         "1796729371512000000"},
        {fields("none", "", "", ""),
         R"({"instrument":"duct 7","host":"pc","seq":41,"time":"2026-12-08T12:29:31.512+01:00",)"
         R"("unix_ms":1796729371512,"mode":"none","value":null,"unit":null,"rh":50.9,"temperature":-3.5,)"
         R"("temperature_unit":"C","marker":null,"hold":"max","speed":5.38,"area":1.234,"temperature_c":-3.5,)"
         R"("flow_m3_h":null,"frame":"eb00000000000000000000000000000a"})",
         "breezon,instrument=duct\\ 7,host=pc,mode=none,temperature_unit=C,hold=max "
         "speed=5.38,rh=50.9,temperature=-3.5,area=1.234,temperature_c=-3.5,seq=41i 1796729371512000000"},
    };
    for (const Case &c : cases) {
        const QByteArray json = jsonRow(c.row, QStringLiteral("duct 7"), QStringLiteral("pc"));
        EXPECT_EQ(json.toStdString(), c.json);
        QJsonParseError error;
        QJsonDocument::fromJson(json, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(influxRow(c.row, QStringLiteral("duct 7"), QStringLiteral("pc")).toStdString(), c.influx);
    }
}

// Every character the line protocol escapes in a tag, and those it takes as
// they are; JSON carries each as itself.
TEST(RowFormats, NamesAreEscapedAsTheLineProtocolAndJsonWantThem)
{
    const struct {
        const char *name, *tag;
    } cases[] = {
        {"duct 7", "duct\\ 7"},
        {"a,b", "a\\,b"},
        {"a=b", "a\\=b"},
        {" =,", "\\ \\=\\,"},
        {"q\"uote", "q\"uote"},
        {"back\\slash", "back\\slash"},
        {"tab\there", "tab\there"},
        {"Kühlraum 3", "Kühlraum\\ 3"},
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(influxTag(name).toStdString(), c.tag) << c.name;
        const QJsonObject o =
            QJsonDocument::fromJson(jsonRow(fields("speed", "1", "m/s", ""), name, QStringLiteral("pc"))).object();
        EXPECT_EQ(o.value("instrument").toString(), name) << c.name;
    }
}

TEST(InstrumentName, ANameNoOutputCanCarryIsRefusedAndTheDefaultAlwaysWorks)
{
    const struct {
        const char *name;
        const char *problem; // a word of the reason; null when the name is fine
    } cases[] = {
        {"duct 7", nullptr},     {"a,b=c \"d\"", nullptr}, {"back\\slash", nullptr}, {"Kühlraum", nullptr},
        {"", "needs a name"},    {"two\nlines", "control character"}, {"tab\t", "control character"},
        {"end\\", "backslash"},  {"a\\ b", "backslash"},  {"a\\,b", "backslash"},   {"a\\=b", "backslash"},
    };
    for (const auto &c : cases) {
        const QString problem = nameProblem(QString::fromUtf8(c.name));
        if (c.problem)
            EXPECT_TRUE(problem.contains(QLatin1String(c.problem))) << c.name << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << problem.toStdString();
    }
    EXPECT_TRUE(nameProblem(QString(kMostNameBytes / 2 + 1, QChar(0xE4))).contains(QLatin1String("bytes")));

    EXPECT_EQ(defaultInstrumentName(QStringLiteral("board7"), QStringLiteral("/dev/ttyUSB0")),
              QStringLiteral("board7-ttyUSB0"));
    EXPECT_EQ(defaultInstrumentName(QString(), QStringLiteral("demo")), QStringLiteral("localhost-demo"));
    for (const char *port : {"/dev/serial/by-id/usb-FTDI\nx\\", "/tmp/a\\ b,c", "/dev/x\\"}) {
        const QString name = defaultInstrumentName(QStringLiteral("pc"), QString::fromUtf8(port));
        EXPECT_TRUE(nameProblem(name).isEmpty()) << port << " makes " << name.toStdString();
    }
    EXPECT_TRUE(nameProblem(defaultInstrumentName(QString(300, QLatin1Char('h')), QStringLiteral("p"))).isEmpty());
}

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

// Each config holds only keys Home Assistant's MQTT sensor documents, in
// units its device class accepts; no config depends on a row, so no mode
// or unit switch changes or deletes an entity.
TEST(HaDiscovery, FourSensorsOfOneDeviceWhateverTheInstrumentShows)
{
    const QStringList documented = {"name", "unique_id", "state_topic", "value_template", "unit_of_measurement",
                                    "device_class", "state_class", "expire_after", "availability",
                                    "availability_mode", "qos", "device", "origin"};
    const auto messages = haDiscovery({QStringLiteral("site/duct7"), QStringLiteral("duct 7"), 1000});
    ASSERT_EQ(messages.size(), 4u);
    QStringList objects;
    for (const DiscoveryMessage &m : messages) {
        ASSERT_FALSE(m.payload.isEmpty()) << m.topic.toStdString();
        EXPECT_TRUE(m.topic.startsWith(QLatin1String("homeassistant/sensor/breezon_site_duct7/")));
        const QJsonObject o = QJsonDocument::fromJson(m.payload).object();
        for (const QString &key : o.keys())
            EXPECT_TRUE(documented.contains(key)) << key.toStdString();
        EXPECT_EQ(o.value("state_topic").toString(), QStringLiteral("site/duct7/reading"));
        EXPECT_EQ(o.value("availability").toArray().first().toObject().value("topic").toString(),
                  QStringLiteral("site/duct7/status"));
        EXPECT_EQ(o.value("expire_after").toInt(), 60);
        EXPECT_EQ(o.value("device").toObject().value("name").toString(), QStringLiteral("duct 7"));
        EXPECT_EQ(o.value("origin").toObject().value("sw_version").toString(), QStringLiteral(BREEZON_VERSION));
        // Held and DP/WB rows leave the live value as it was.
        EXPECT_TRUE(o.value("value_template").toString().contains(QLatin1String("hold == 'current'")));
        objects << o.value("device_class").toString() + QLatin1Char(' ') + o.value("unit_of_measurement").toString() +
                       QLatin1Char(' ') + QString::number(o.value("availability").toArray().size());
    }
    EXPECT_EQ(objects, (QStringList{"wind_speed m/s 1", "volume_flow_rate m³/h 2", "temperature °C 1",
                                    "humidity % 1"}));
    EXPECT_EQ(haExpireAfterS(60000), 180);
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
