// SPDX-License-Identifier: GPL-3.0-or-later
// The machine-readable forms of a row and the MQTT output's pure parts: the
// JSON payload, the line protocol, the broker URL, the bounded queue and
// Home Assistant's discovery.
#include "HaDiscovery.h"
#include "InfluxRow.h"
#include "JsonRow.h"
#include "MqttConfig.h"

#include <QJsonDocument>
#include <QJsonObject>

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
         R"({"seq":41,"time":"2026-12-08T12:29:31.512+01:00","unix_ms":1796729371512,"mode":"speed","value":5.38,)"
         R"("unit":"m/s","rh":50.9,"temperature":-3.5,"temperature_unit":"C","marker":"DP","hold":"max","speed":5.38,)"
         R"("area":1.234,"frame":"eb00000000000000000000000000000a"})",
         "breezon,instrument=duct\\ 7,mode=speed,unit=m/s,temperature_unit=C,marker=DP,hold=max "
         "speed=5.38,rh=50.9,temperature=-3.5,value=5.38,area=1.234,seq=41i 1796729371512000000"},
        {fields("none", "", "", ""),
         R"({"seq":41,"time":"2026-12-08T12:29:31.512+01:00","unix_ms":1796729371512,"mode":"none","value":null,)"
         R"("unit":null,"rh":50.9,"temperature":-3.5,"temperature_unit":"C","marker":null,"hold":"max","speed":5.38,)"
         R"("area":1.234,"frame":"eb00000000000000000000000000000a"})",
         "breezon,instrument=duct\\ 7,mode=none,temperature_unit=C,hold=max "
         "speed=5.38,rh=50.9,temperature=-3.5,area=1.234,seq=41i 1796729371512000000"},
    };
    for (const Case &c : cases) {
        const QByteArray json = jsonRow(c.row);
        EXPECT_EQ(json.toStdString(), c.json);
        QJsonParseError error;
        QJsonDocument::fromJson(json, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError);
        EXPECT_EQ(influxRow(c.row, QStringLiteral("duct 7")).toStdString(), c.influx);
    }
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
        {"mqtt://broker.local", true, false, "broker.local", 1883, "breezon/pc/ttyUSB0"},
        {"mqtts://broker.local/site/a/duct7/", true, true, "broker.local", 8883, "site/a/duct7"},
        {"mqtt://10.0.0.2:1884/x", true, false, "10.0.0.2", 1884, "x"},
        {"mqtt://[::1]:1885", true, false, "::1", 1885, "breezon/pc/ttyUSB0"},
        {"http://broker.local", false},
        {"mqtt://", false},
        {"mqtt://user:secret@broker.local", false}, // a password on the command line
        {"mqtt://broker.local/a/#", false},
        {"mqtt://broker.local/a//b", false},
        {"mqtt://broker.local:99999", false},
    };
    for (const Case &c : cases) {
        QString why;
        const auto config = parseMqttUrl(QString::fromLatin1(c.url), QStringLiteral("breezon/pc/ttyUSB0"), &why);
        ASSERT_EQ(config.has_value(), c.ok) << c.url;
        if (!c.ok) {
            EXPECT_FALSE(why.isEmpty()) << c.url;
            continue;
        }
        EXPECT_EQ(config->tls, c.tls) << c.url;
        EXPECT_EQ(config->host, c.host) << c.url;
        EXPECT_EQ(config->port, c.port) << c.url;
        EXPECT_EQ(config->prefix, c.prefix) << c.url;
    }
    EXPECT_EQ(defaultMqttPrefix(QStringLiteral("plant+1"), QStringLiteral("usb-FTDI#1")),
              QStringLiteral("breezon/plant_1/usb-FTDI_1"));
}

TEST(HaDiscovery, ASensorPerQuantityWithTheStatusAsAvailability)
{
    RowFields flow = fields("flow", "1234.5", "CFM", "");
    flow.temperatureUnit = QStringLiteral("F");
    const auto messages = haDiscovery(flow, QStringLiteral("site/duct7"), QStringLiteral("ttyUSB0"));
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].topic, QStringLiteral("homeassistant/sensor/breezon_site_duct7/speed/config"));
    EXPECT_TRUE(messages[0].payload.isEmpty()); // a speed sensor of an earlier mode goes
    const QJsonObject airFlow = QJsonDocument::fromJson(messages[1].payload).object();
    EXPECT_EQ(airFlow.value("unit_of_measurement").toString(), QStringLiteral("ft³/min"));
    EXPECT_EQ(airFlow.value("value_template").toString(), QStringLiteral("{{ value_json.value }}"));
    EXPECT_EQ(airFlow.value("state_topic").toString(), QStringLiteral("site/duct7/reading"));
    EXPECT_EQ(airFlow.value("availability_topic").toString(), QStringLiteral("site/duct7/status"));
    EXPECT_EQ(QJsonDocument::fromJson(messages[2].payload).object().value("unit_of_measurement").toString(),
              QStringLiteral("°F"));
    EXPECT_NE(discoveryKey(flow), discoveryKey(fields("speed", "5.38", "m/s", "")));
}

} // namespace
