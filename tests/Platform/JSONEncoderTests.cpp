#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "Platform/JSONEncoder.h"

using namespace Platform;

TEST(JSONEncoder, ScalarForms) {
    struct Case {
        JSONValue value;
        const char* expected;
    };
    const Case cases[] = {
        {JSONValue("a/b"), R"("a\/b")"},
        {JSONValue("/Volumes/Card/Clip.mov"), R"("\/Volumes\/Card\/Clip.mov")"},
        {JSONValue("quote\" back\\ tab\t nl\n bell\x07"), R"("quote\" back\\ tab\t nl\n bell\u0007")"},
        {JSONValue("Überspielung"), "\"Überspielung\""},
        // Escapes at both ends and between plain runs.
        {JSONValue("\x01/a\x1f\"\\b\f"), R"("\u0001\/a\u001f\"\\b\f")"},
        {JSONValue(""), R"("")"},
        {JSONValue::single(0.033366665f), "0.033366665"},
        {JSONValue::single(29.97f), "29.97"},
        {JSONValue::single(25.0f), "25"},
        {JSONValue(1.0 / 3.0), "0.3333333333333333"},
        {JSONValue(0.1), "0.1"},
        {JSONValue(-0.0), "0"},
        {JSONValue(1e-7), "1e-07"},
        {JSONValue(42), "42"},
        {JSONValue(true), "true"},
        {JSONValue(), "null"},
    };
    for (const Case& c : cases) EXPECT_EQ(encodePrettyJSON(c.value).toStdString(), c.expected);
}

TEST(JSONEncoder, PrettyLayoutKeepsMemberOrderAndReadsBack) {
    JSONValue clip;
    clip.insert("clipName", "A001");
    clip.insert("format", "mov");
    JSONValue assets;
    assets.append(JSONValue::Object{{"path", "/a/b.mov"}, {"type", "video"}});
    clip.insert("clipAssets", assets);
    clip.insert("empty", JSONValue::Array{});
    clip.insert("format", "mxf");  // replaces in place

    const QByteArray text = encodePrettyJSON(clip);
    EXPECT_EQ(text.toStdString(),
              "{\n"
              "  \"clipName\" : \"A001\",\n"
              "  \"format\" : \"mxf\",\n"
              "  \"clipAssets\" : [\n"
              "    {\n"
              "      \"path\" : \"\\/a\\/b.mov\",\n"
              "      \"type\" : \"video\"\n"
              "    }\n"
              "  ],\n"
              "  \"empty\" : []\n"
              "}");
    const QJsonObject back = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(back.value("clipAssets").toArray().at(0).toObject().value("path").toString(), "/a/b.mov");
}

TEST(JSONEncoder, NonFiniteNumbersAreRefused) {
    EXPECT_THROW(encodePrettyJSON(JSONValue::Object{{"rate", std::nan("")}}), JSONEncodingError);
    EXPECT_THROW(encodePrettyJSON(JSONValue::single(INFINITY)), JSONEncodingError);
}

TEST(JSONEncoder, VariantsKeepFloatWidth) {
    const JSONValue value = JSONValue::fromVariant(QVariantMap{{"f", QVariant(0.033366665f)}, {"d", 0.5}, {"n", 7}});
    EXPECT_EQ(encodePrettyJSON(value).toStdString(), "{\n  \"d\" : 0.5,\n  \"f\" : 0.033366665,\n  \"n\" : 7\n}");
}
