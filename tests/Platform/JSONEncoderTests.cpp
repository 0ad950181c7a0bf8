/*
 * Pins down the exact text that encodePrettyJSON and PrettyJSONWriter produce, down to spaces and
 * digits. Values go in as JSONValue, built by hand or converted from a QVariant, and the text is
 * compared with a literal or read back through Qt's own parser. The writer gets the same document
 * as a sequence of calls and has to give identical text. Input that JSON cannot carry must end in
 * JSONEncodingError.
 */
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
    // Numbers get just enough digits to read back at their own width: 29.97f made with single
    // gives 29.97, while widened to a double it would need more. Whole values lose the point
    // (25.0f gives 25) and negative zero loses its sign. Slashes are escaped, non-ASCII letters
    // are not.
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

// Long texts are escaped in pieces: every length around a piece's end reads back whole, with each escape intact.
TEST(JSONEncoder, LongTextsAreEscapedWhole) {
    // The literal is split because a hex escape takes in every hex digit that follows: \x01
    // directly before b would become the single character \x1b. Escaped, the six characters take
    // 1+2+2+6+1+2 = 14 bytes.
    const QString unit = QStringLiteral(
        "a/\"\x01"
        "b\\");  // two plain and four escaped characters
    for (int length : {1, 170, 171, 172, 204, 205, 206, 1023, 1024, 1025, 5000}) {
        QString text;
        for (int i = 0; i < length; ++i) text += unit.at(i % unit.size());
        const QByteArray encoded = encodePrettyJSON(JSONValue(text));
        // The brackets are needed because Qt's parser wants an array or object at the top level,
        // not a bare string.
        const QJsonDocument back = QJsonDocument::fromJson("[" + encoded + "]");
        ASSERT_TRUE(back.isArray()) << length;
        EXPECT_EQ(back.array().at(0).toString(), text) << length;
        EXPECT_FALSE(encoded.contains("\x01")) << length;
    }
}

// The writer's pieces make the same text as the encoder's values, empty containers included.
TEST(JSONEncoder, WriterMatchesTheEncoder) {
    const JSONValue value = JSONValue::Array{
        JSONValue::Object{{"a", JSONValue::Array{}}, {"b", JSONValue::Object{}}, {"c", "x/y"}},
        JSONValue::Array{JSONValue::Array{1, true}},
        JSONValue(),
    };
    PrettyJSONWriter writer;
    writer.beginArray();
    writer.beginObject();
    writer.key(u"a");
    writer.beginArray();
    // end takes no kind: it closes the container opened last, so these calls must nest exactly as
    // the brackets do.
    writer.end();
    writer.key(u"b");
    writer.beginObject();
    writer.end();
    writer.key(u"c");
    writer.string(u"x/y");
    writer.end();
    writer.beginArray();
    writer.beginArray();
    writer.literal("1");
    writer.literal("true");
    writer.end();
    writer.end();
    writer.literal("null");
    writer.end();
    EXPECT_EQ(writer.text(), encodePrettyJSON(value).toStdString());
}

TEST(JSONEncoder, PrettyLayoutKeepsMemberOrderAndReadsBack) {
    // A default JSONValue is null; the first insert turns it into an object, as the first append
    // below turns assets into an array.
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
    // QJsonObject sorts its members by key, so member order can only be checked in the text above.
    const QJsonObject back = QJsonDocument::fromJson(text).object();
    EXPECT_EQ(back.value("clipAssets").toArray().at(0).toObject().value("path").toString(), "/a/b.mov");
}

TEST(JSONEncoder, NonFiniteNumbersAndLoneSurrogatesAreRefused) {
    EXPECT_THROW(encodePrettyJSON(JSONValue::Object{{"rate", std::nan("")}}), JSONEncodingError);
    EXPECT_THROW(encodePrettyJSON(JSONValue::single(INFINITY)), JSONEncodingError);
    // Half of a surrogate pair, as a JSON escape ("\ud800") can bring it in, in a string or a key: written as
    // UTF-8 it would come back as another character.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_THROW(encodePrettyJSON(JSONValue::Object{{"name", lone}}), JSONEncodingError);
    EXPECT_THROW(encodePrettyJSON(JSONValue::Object{{lone, "text"}}), JSONEncodingError);
    PrettyJSONWriter writer;
    writer.beginArray();
    // The last two units of lone are the surrogate and b, so here the bad half opens the text.
    EXPECT_THROW(writer.string(QStringView(lone).right(2)), JSONEncodingError);
    // A whole pair is a character like any other.
    const QString clapper = QString::fromUtf8("\xF0\x9F\x8E\xAC");
    EXPECT_EQ(encodePrettyJSON(JSONValue(clapper)), QByteArray("\"\xF0\x9F\x8E\xAC\""));
}

TEST(JSONEncoder, VariantsKeepFloatWidth) {
    // QVariantMap iterates by key, so d is written before f although f is listed first. The float
    // must not be widened on the way, or f would print the longer digits of its double.
    const JSONValue value = JSONValue::fromVariant(QVariantMap{{"f", QVariant(0.033366665f)}, {"d", 0.5}, {"n", 7}});
    EXPECT_EQ(encodePrettyJSON(value).toStdString(), "{\n  \"d\" : 0.5,\n  \"f\" : 0.033366665,\n  \"n\" : 7\n}");
}
