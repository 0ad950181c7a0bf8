// The command line's machine interface: one line per message on standard output, "STATUS:", "ERROR:" or
// "WARNING:" followed by a one-line JSON object whose values are properly escaped, so a file name with a
// quote, a backslash or a control character still gives one valid object per line.
#pragma once

#include <QString>
#include <cstdio>
#include <utility>
#include <vector>

namespace Vano {

using StatusField = std::pair<QString, QString>;

// The text as a JSON string literal, quotes included: quote, backslash and every control character escaped
// (U+2028 and U+2029 too, so the line is also valid where those end lines).
QString jsonStringLiteral(const QString& text);

// "<kind>: {"key": "value", ...}" plus a line feed; with spaceBeforeBrace a space precedes the closing brace.
QString statusLine(const QString& kind, const std::vector<StatusField>& fields, bool spaceBeforeBrace = false);

// Writes the text to the stream and flushes it, one writer at a time, so lines of different threads never mix.
void writeStatusText(const QString& text, std::FILE* stream = stdout);
// statusLine written to standard output.
void printStatusLine(const QString& kind, const std::vector<StatusField>& fields, bool spaceBeforeBrace = false);

}  // namespace Vano
