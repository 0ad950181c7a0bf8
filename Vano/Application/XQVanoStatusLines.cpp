/*
 * Turns a message kind and its key/value pairs into one line of text and writes it out.
 * printStatusLine has statusLine assemble the complete line, with keys and values passed through
 * jsonStringLiteral, and then hands it to writeStatusText in one piece. Because the text is
 * finished before the write, a single locked write is enough to keep it whole.
 */
#include "Vano/Application/XQVanoStatusLines.h"

#include <mutex>

namespace Vano {

QString jsonStringLiteral(const QString& text) {
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
            case u'"':
                literal += QStringLiteral("\\\"");
                break;
            case u'\\':
                literal += QStringLiteral("\\\\");
                break;
            case u'\n':
                literal += QStringLiteral("\\n");
                break;
            case u'\r':
                literal += QStringLiteral("\\r");
                break;
            case u'\t':
                literal += QStringLiteral("\\t");
                break;
            case u'\b':
                literal += QStringLiteral("\\b");
                break;
            case u'\f':
                literal += QStringLiteral("\\f");
                break;
            default:
                if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.unicode() == 0x2028 || c.unicode() == 0x2029) {
                    literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                } else {
                    literal += c;
                }
        }
    }
    literal += u'"';
    return literal;
}

// Fields keep their order and repeated keys are not merged; the kind goes in unescaped. No fields
// gives "{}".
QString statusLine(const QString& kind, const std::vector<StatusField>& fields, bool spaceBeforeBrace) {
    QString line = kind + QStringLiteral(": {");
    bool first = true;
    for (const auto& [key, value] : fields) {
        if (!first) line += QStringLiteral(", ");
        first = false;
        line += jsonStringLiteral(key) + QStringLiteral(": ") + jsonStringLiteral(value);
    }
    line += spaceBeforeBrace ? QStringLiteral(" }\n") : QStringLiteral("}\n");
    return line;
}

void writeStatusText(const QString& text, std::FILE* stream) {
    // One mutex serves every stream, and the flush happens under it, so a reader on a pipe gets
    // each text promptly.
    static std::mutex mutex;
    const QByteArray bytes = text.toUtf8();
    std::lock_guard lock(mutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void printStatusLine(const QString& kind, const std::vector<StatusField>& fields, bool spaceBeforeBrace) {
    writeStatusText(statusLine(kind, fields, spaceBeforeBrace));
}

}  // namespace Vano
