// Turns the style sheet's JSON into the look table: style class → style key → value. Texts starting with
// "#" become colours ("#clear" the transparent one), booleans become the numbers 1 and 0, other texts and
// numbers stay as they are, objects are converted alike at any depth, and arrays and nulls are dropped.
// Nothing is reported: a sheet that cannot be read gives an empty table.
#pragma once

#include <QJsonObject>
#include <QUrl>
#include <QVariantMap>

class XQVanoUIParser {
public:
    XQVanoUIParser() = delete;

    // The converted top-level object of the JSON file; empty when the file is missing, unreadable, not JSON
    // or not an object at the top.
    static QVariantMap parserJSONfileAtURL(const QUrl& url);
    // The object converted member by member; a "#" text no colour reads from leaves no entry.
    static QVariantMap parseDict(const QJsonObject& dict);
    // The table with the file's style classes merged in, one level deep: a class the table lacks is added
    // whatever its value; a class it has takes the file's keys when the file's value is an object, and stays
    // as it was otherwise. Nothing is removed; the table passed in is not changed.
    static QVariantMap overloadDictionaryWithJSONfileAtURL(const QVariantMap& dictionary, const QUrl& url);
};
